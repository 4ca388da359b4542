/*
 * Writes collections and a library's organization as JSON and reads them back strictly. The decode
 * helpers return plain values and report a bad field through the field itself; the public
 * functions run them inside decodeStrictly, which makes the result. The keys read here must stay
 * the same as those toJSON writes, since a missing one rejects the document.
 */
#include "workspace/library/organization/LibraryOrganization.h"
#include "workspace/library/organization/SmartCollection.h"

#include "workspace/library/detail/StrictJSON.h"

namespace sorvane::workspace {
namespace {

using detail::StrictJSONField;
using json = nlohmann::json;

// Each field replaces its default, the fresh random id included. Kind and status are taken as any
// text, so a value that is not a known one still loads.
SmartCollection decodeCollection(const StrictJSONField& field)
{
    SmartCollection collection;
    collection.id = field.member("id").string();
    collection.name = field.member("name").string();
    collection.keyword = field.member("keyword").string();
    collection.folder = field.member("folder").string();
    collection.tag = field.member("tag").string();
    collection.kind = field.member("kind").string();
    collection.status = field.member("status").string();
    collection.recentDays = field.member("recentDays").integer();
    collection.newestFirst = field.member("newestFirst").boolean();
    return collection;
}

LibraryOrganization decodeOrganization(const json& document)
{
    const StrictJSONField root(document, {});
    LibraryOrganization organization;
    const auto collections = root.member("collections");
    for (std::size_t i = 0; i < collections.array().size(); ++i) {
        organization.collections.push_back(decodeCollection(collections.element(i)));
    }
    const auto statuses = root.member("readingStatus");
    for (const auto& [fileID, value] : statuses.object()) {
        const auto field = statuses.value(fileID);
        const auto status = readingStatusFromRaw(field.string());
        // The next line dereferences the status, so decoding must end here for an unknown value.
        if (!status) field.fail(StoredDocumentError::Reason::unknownValue);
        organization.readingStatus.emplace(fileID, *status);
    }
    return organization;
}

}  // namespace

json SmartCollection::toJSON() const
{
    return json{{"id", id},     {"name", name},     {"keyword", keyword},       {"folder", folder},
                {"tag", tag},   {"kind", kind},     {"status", status},         {"recentDays", recentDays},
                {"newestFirst", newestFirst}};
}

StoredDocumentResult<SmartCollection> SmartCollection::fromJSON(const json& document)
{
    return detail::decodeStrictly([&] { return decodeCollection(StrictJSONField(document, {})); });
}

json LibraryOrganization::toJSON() const
{
    // Starting from an explicit array, and below an explicit object, writes empty containers as []
    // and {}. A default json value would be written as null, which decoding does not accept.
    json collectionsJSON = json::array();
    for (const auto& collection : collections) collectionsJSON.push_back(collection.toJSON());
    json statusJSON = json::object();
    for (const auto& [fileID, status] : readingStatus) statusJSON[fileID] = std::string(rawValue(status));
    return json{{"collections", std::move(collectionsJSON)}, {"readingStatus", std::move(statusJSON)}};
}

std::string LibraryOrganization::toJSONText() const
{
    // An indent of -1 gives one line, and false leaves characters such as "待读" unescaped. The
    // library's default error handler would throw on invalid UTF-8.
    return toJSON().dump(-1, ' ', false, json::error_handler_t::replace);
}

StoredDocumentResult<LibraryOrganization> LibraryOrganization::fromJSON(const json& document)
{
    return detail::decodeStrictly([&] { return decodeOrganization(document); });
}

StoredDocumentResult<LibraryOrganization> LibraryOrganization::fromJSONText(std::string_view text)
{
    return detail::decodeStrictlyFromText(text, [](const json& document) { return decodeOrganization(document); });
}

ReadingStatus LibraryOrganization::effectiveStatus(std::string_view fileID, const LibraryNoteMap& notes) const
{
    // The map's transparent comparator finds a string_view without making a string of it.
    if (const auto set = readingStatus.find(fileID); set != readingStatus.end()) return set->second;
    if (const auto note = notes.find(fileID); note != notes.end()) return note->second.status;
    return ReadingStatus::unread;
}

}  // namespace sorvane::workspace
