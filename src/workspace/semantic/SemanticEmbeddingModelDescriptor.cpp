/*
 * Gives a model descriptor its text label, validity check, JSON form and hash.
 */
#include "workspace/semantic/SemanticEmbeddingModelDescriptor.h"

#include "workspace/semantic/detail/SemanticText.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace sorvane::workspace {

std::string SemanticEmbeddingModelDescriptor::summary() const
{
    return modelID + " @ " + revision + " dim=" + std::to_string(dimension);
}

bool SemanticEmbeddingModelDescriptor::isValid() const
{
    // Text made only of spaces fails too, as it trims to nothing; maxTokensPerText is not checked.
    return !detail::trimmedWhitespace(modelID).empty() && !detail::trimmedWhitespace(revision).empty() && dimension > 0;
}

void to_json(nlohmann::json& json, const SemanticEmbeddingModelDescriptor& descriptor)
{
    json = nlohmann::json{{"modelID", descriptor.modelID}, {"revision", descriptor.revision}, {"dimension", descriptor.dimension}};
    // An absent optional leaves its key out instead of writing null.
    if (descriptor.maxTokensPerText) json["maxTokensPerText"] = *descriptor.maxTokensPerText;
    if (descriptor.notes) json["notes"] = *descriptor.notes;
}

void from_json(const nlohmann::json& json, SemanticEmbeddingModelDescriptor& descriptor)
{
    // A missing key or a wrong type throws, with the fields read before it already overwritten.
    descriptor.modelID = json.at("modelID").get<std::string>();
    descriptor.revision = json.at("revision").get<std::string>();
    descriptor.dimension = json.at("dimension").get<std::int64_t>();
    // Cleared first, since the target may hold old values and a missing or null key assigns
    // nothing.
    descriptor.maxTokensPerText.reset();
    descriptor.notes.reset();
    if (auto it = json.find("maxTokensPerText"); it != json.end() && !it->is_null())
        descriptor.maxTokensPerText = it->get<std::int64_t>();
    if (auto it = json.find("notes"); it != json.end() && !it->is_null()) descriptor.notes = it->get<std::string>();
}

}  // namespace sorvane::workspace

std::size_t std::hash<sorvane::workspace::SemanticEmbeddingModelDescriptor>::operator()(
    const sorvane::workspace::SemanticEmbeddingModelDescriptor& d) const noexcept
{
    std::size_t seed = std::hash<std::string>{}(d.modelID);
    // The mix depends on order, so swapping id and revision normally gives another hash.
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string>{}(d.revision));
    mix(std::hash<std::int64_t>{}(d.dimension));
    // An absent value mixes in a fixed number; a present one that hashes alike merely collides,
    // and equality still tells them apart.
    mix(d.maxTokensPerText ? std::hash<std::int64_t>{}(*d.maxTokensPerText) : 0x51u);
    mix(d.notes ? std::hash<std::string>{}(*d.notes) : 0x52u);
    return seed;
}
