#pragma once

#include "workspace/library/StoredDocumentError.h"
#include "workspace/library/discovery/LibraryNote.h"
#include "workspace/library/discovery/ReadingStatus.h"
#include "workspace/library/organization/SmartCollection.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// What the user made of a library besides its files: the smart
/// collections in the user's order and reading statuses set by hand, by
/// file id. Stored per library as one JSON document. A plain value.
struct LibraryOrganization {
    std::vector<SmartCollection> collections;
    /// Overrides the status a note's front matter gives.
    std::map<std::string, ReadingStatus, std::less<>> readingStatus;

    /// The status set by hand for `fileID`, else its note's status in
    /// `notes`, else unread.
    ReadingStatus effectiveStatus(std::string_view fileID, const LibraryNoteMap& notes) const;

    /// {"collections": [...], "readingStatus": {id: raw status}}.
    nlohmann::json toJSON() const;
    /// toJSON() as compact UTF-8 text; bytes that are not UTF-8 in ids or
    /// filters are written as U+FFFD rather than failing the whole save.
    std::string toJSONText() const;
    /// Decodes the stored document: both keys and, in every collection, all
    /// nine keys are required with their JSON types, and every status must
    /// be one of the three raw values; the first failure rejects the whole
    /// document and names its key. Unknown keys are ignored.
    static StoredDocumentResult<LibraryOrganization> fromJSON(const nlohmann::json& json);
    /// The same from UTF-8 JSON text; text that is not JSON is `malformed`.
    static StoredDocumentResult<LibraryOrganization> fromJSONText(std::string_view text);

    bool operator==(const LibraryOrganization&) const = default;
};

}  // namespace sorvane::workspace
