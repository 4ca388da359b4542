#pragma once

#include "workspace/library/LibraryFile.h"
#include "workspace/library/StoredDocumentError.h"
#include "workspace/library/discovery/LibraryNote.h"
#include "workspace/library/discovery/ReadingStatus.h"

#include "platform/crypto/RandomUUID.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// A saved filter over the discovered notes of a library. A
/// default-constructed collection is a new one: a fresh id, the name
/// "新集合", no filter, newest first. Filters are texts, not enumerations: a
/// `kind` or `status` that is none of the raw values matches nothing. A plain
/// value, identified by `id`.
struct SmartCollection {
    /// Upper-case random UUID text.
    std::string id = platform::randomUUIDString();
    std::string name = "新集合";
    /// Text the note's path, summary, tags or source must contain; empty
    /// (after trimming) for none.
    std::string keyword;
    /// Relative folder the file must lie in, at any depth; empty for any.
    std::string folder;
    /// Tag the note must carry ("#" allowed); empty for any.
    std::string tag;
    /// "document", "image" or "video"; empty for any.
    std::string kind;
    /// "待读", "在读" or "已读"; empty for any.
    std::string status;
    /// Above 0: the file must have been modified within this many days.
    std::int64_t recentDays = 0;
    bool newestFirst = true;

    /// True when `note` belongs to the collection, given the document's
    /// summary text (empty when it has none) and its effective status. The
    /// filters that are set all hold: kind and status exactly; folder as an
    /// id prefix; tag without regard to case in the user's locale; the
    /// modification date no earlier than `now` minus recentDays days; the
    /// keyword within the file id, summary, tags and source, ignoring case
    /// and diacritics in the user's locale. Never fails; any thread.
    bool matches(const LibraryNote& note, std::string_view summary, ReadingStatus effectiveStatus,
                 LibraryDate now) const;

    /// The files of matching notes in list order: newest first with equal
    /// dates by id, or by id only, ids in a file manager's order; a stable sort.
    std::vector<LibraryFile> listOrder(std::vector<LibraryFile> files) const;

    /// The JSON object with all nine keys.
    nlohmann::json toJSON() const;
    /// Decodes a collection object: all nine keys with their JSON types are
    /// required, unknown keys are ignored.
    static StoredDocumentResult<SmartCollection> fromJSON(const nlohmann::json& json);

    bool operator==(const SmartCollection&) const = default;
};

}  // namespace sorvane::workspace
