/*
 * Turns a ReadingMemory into JSON and back. Encoding builds each nested value with its own helper
 * and leaves out optional fields that are empty. Decoding mirrors those helpers through
 * StrictJSONField, which checks types and tracks the path of the value being read; the first
 * failing member ends it by throwing, so no half-filled memory is returned. Both directions must
 * keep the same member names, or documents already stored stop decoding.
 */
#include "workspace/library/ReadingMemory.h"

#include "workspace/library/detail/StrictJSON.h"

namespace sorvane::workspace {
namespace {

using detail::StrictJSONField;
using json = nlohmann::json;

json positionJSON(const ReadingPosition& position)
{
    // Every inner list is a pair that starts with a string, which is what makes nlohmann::json
    // build an object here instead of an array.
    return json{{"offset", position.offset}, {"maximum", position.maximum}};
}

json anchorJSON(const TextAnchor& anchor)
{
    return json{{"quote", anchor.quote}, {"prefix", anchor.prefix}, {"suffix", anchor.suffix},
                {"start", anchor.start}, {"end", anchor.end}};
}

json visitJSON(const ReadingVisit& visit)
{
    json out{{"id", visit.id}, {"fileID", visit.fileID}, {"date", visit.date}};
    // An absent position leaves the member out, and optionalMember() reads that back as no
    // position.
    if (visit.position) out["position"] = positionJSON(*visit.position);
    return out;
}

json annotationJSON(const ReadingAnnotation& annotation)
{
    json out{{"id", annotation.id},           {"fileID", annotation.fileID},   {"anchor", anchorJSON(annotation.anchor)},
             {"note", annotation.note},       {"created", annotation.created}, {"updated", annotation.updated}};
    if (annotation.sourceMissing) out["sourceMissing"] = *annotation.sourceMissing;
    return out;
}

ReadingPosition decodePosition(const StrictJSONField& field)
{
    // Filled by position: both fields are doubles, so swapping the two would still compile.
    return ReadingPosition{field.member("offset").number(), field.member("maximum").number()};
}

TextAnchor decodeAnchor(const StrictJSONField& field)
{
    return TextAnchor{field.member("quote").string(), field.member("prefix").string(), field.member("suffix").string(),
                      field.member("start").integer(), field.member("end").integer()};
}

ReadingVisit decodeVisit(const StrictJSONField& field)
{
    ReadingVisit visit;
    visit.id = field.member("id").string();
    visit.fileID = field.member("fileID").string();
    // Missing and null both leave the position empty; a member that is present but malformed fails
    // the whole document.
    if (const auto position = field.optionalMember("position")) visit.position = decodePosition(*position);
    visit.date = field.member("date").number();
    return visit;
}

ReadingAnnotation decodeAnnotation(const StrictJSONField& field)
{
    ReadingAnnotation annotation;
    annotation.id = field.member("id").string();
    annotation.fileID = field.member("fileID").string();
    annotation.anchor = decodeAnchor(field.member("anchor"));
    annotation.note = field.member("note").string();
    annotation.created = field.member("created").number();
    annotation.updated = field.member("updated").number();
    if (const auto flag = field.optionalMember("sourceMissing")) annotation.sourceMissing = flag->boolean();
    return annotation;
}

ReadingMemory decodeMemory(const json& document)
{
    const StrictJSONField root(document, {});
    ReadingMemory memory;
    const auto positions = root.member("positions");
    for (const auto& [fileID, value] : positions.object()) {
        // Going through value() puts the file ID into the error path: for "f1", a missing offset
        // is reported as "positions.f1.offset".
        memory.positions.emplace(fileID, decodePosition(positions.value(fileID)));
    }
    const auto visits = root.member("visits");
    for (std::size_t i = 0; i < visits.array().size(); ++i) memory.visits.push_back(decodeVisit(visits.element(i)));
    memory.cursor = root.member("cursor").integer();
    const auto annotations = root.member("annotations");
    for (std::size_t i = 0; i < annotations.array().size(); ++i) {
        memory.annotations.push_back(decodeAnnotation(annotations.element(i)));
    }
    return memory;
}

}  // namespace

json ReadingMemory::toJSON() const
{
    // Starts as an explicit empty object, since a default json is null and a memory without
    // positions would then be refused by object() on reading.
    json positionsJSON = json::object();
    for (const auto& [fileID, position] : positions) positionsJSON[fileID] = positionJSON(position);
    json visitsJSON = json::array();
    for (const auto& visit : visits) visitsJSON.push_back(visitJSON(visit));
    json annotationsJSON = json::array();
    for (const auto& annotation : annotations) annotationsJSON.push_back(annotationJSON(annotation));
    return json{{"positions", std::move(positionsJSON)},
                {"visits", std::move(visitsJSON)},
                {"cursor", cursor},
                {"annotations", std::move(annotationsJSON)}};
}

// Compact output on one line. Text that is not valid UTF-8 gets replacement characters, where the
// default handler would throw.
std::string ReadingMemory::toJSONText() const { return toJSON().dump(-1, ' ', false, json::error_handler_t::replace); }

StoredDocumentResult<ReadingMemory> ReadingMemory::fromJSON(const json& document)
{
    return detail::decodeStrictly([&] { return decodeMemory(document); });
}

StoredDocumentResult<ReadingMemory> ReadingMemory::fromJSONText(std::string_view text)
{
    return detail::decodeStrictlyFromText(text, [](const json& document) { return decodeMemory(document); });
}

}  // namespace sorvane::workspace
