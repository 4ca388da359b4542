/*
 * Words the errors of rejected documents and implements the strict field reader that raises them.
 * A StrictJSONField pairs a JSON value with its path from the root; stepping to a child extends
 * the path, and a typed read either returns the value or throws StrictJSONFailure with that path.
 */
#include "workspace/library/StoredDocumentError.h"
#include "workspace/library/detail/StrictJSON.h"

#include <cmath>
#include <limits>

namespace sorvane::workspace {

std::string StoredDocumentError::message() const
{
    const std::string name = key.empty() ? std::string("the document") : "“" + key + "”";
    switch (reason) {
    case Reason::malformed: return name + " is not valid JSON";
    case Reason::missing: return name + " is missing";
    case Reason::wrongType: return name + " has a value of the wrong type";
    case Reason::unknownValue: return name + " has a value that is not allowed";
    }
    // Reached only by a reason outside the enum.
    return name + " could not be read";
}

namespace detail {

using Reason = StoredDocumentError::Reason;

void StrictJSONField::fail(Reason reason) const { throw StrictJSONFailure{StoredDocumentError{reason, path_}}; }

const nlohmann::json::object_t& StrictJSONField::object() const
{
    if (!value_->is_object()) fail(Reason::wrongType);
    return value_->get_ref<const nlohmann::json::object_t&>();
}

const nlohmann::json::array_t& StrictJSONField::array() const
{
    if (!value_->is_array()) fail(Reason::wrongType);
    return value_->get_ref<const nlohmann::json::array_t&>();
}

// The index is not checked here: callers first get the size from array(), which also proves the
// type.
StrictJSONField StrictJSONField::element(std::size_t index) const
{
    return StrictJSONField((*value_)[index], path_ + "[" + std::to_string(index) + "]");
}

// For keys taken from object(); an absent key makes at() throw the JSON library's own exception,
// not StrictJSONFailure.
StrictJSONField StrictJSONField::value(const std::string& key) const
{
    return StrictJSONField(value_->at(key), path_.empty() ? key : path_ + "." + key);
}

StrictJSONField StrictJSONField::member(std::string_view key) const
{
    const auto& members = object();
    const std::string name(key);
    const std::string path = path_.empty() ? name : path_ + "." + name;
    const auto found = members.find(name);
    // Names the absent child rather than this field, e.g. "visits[2].date"; when this value is no
    // object, object() has already failed with its own path.
    if (found == members.end()) throw StrictJSONFailure{StoredDocumentError{Reason::missing, path}};
    return StrictJSONField(found->second, path);
}

std::optional<StrictJSONField> StrictJSONField::optionalMember(std::string_view key) const
{
    const auto& members = object();
    const std::string name(key);
    const auto found = members.find(name);
    // An explicit null counts as absent, while member() would hand it on and let the typed read
    // fail.
    if (found == members.end() || found->second.is_null()) return std::nullopt;
    return StrictJSONField(found->second, path_.empty() ? name : path_ + "." + name);
}

std::string StrictJSONField::string() const
{
    if (!value_->is_string()) fail(Reason::wrongType);
    return value_->get<std::string>();
}

std::int64_t StrictJSONField::integer() const
{
    if (value_->is_number_unsigned()) {
        const auto unsignedValue = value_->get<std::uint64_t>();
        // 9223372036854775808 is one past the signed maximum and would turn negative in the cast.
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) fail(Reason::wrongType);
        return static_cast<std::int64_t>(unsignedValue);
    }
    // A float is refused even when whole, such as 3.0.
    if (!value_->is_number_integer()) fail(Reason::wrongType);
    return value_->get<std::int64_t>();
}

double StrictJSONField::number() const
{
    if (!value_->is_number()) fail(Reason::wrongType);
    const double number = value_->get<double>();
    // A number beyond the double range parses as infinity, which could never
    // be written back.
    if (!std::isfinite(number)) fail(Reason::wrongType);
    return number;
}

bool StrictJSONField::boolean() const
{
    if (!value_->is_boolean()) fail(Reason::wrongType);
    return value_->get<bool>();
}

}  // namespace detail
}  // namespace sorvane::workspace
