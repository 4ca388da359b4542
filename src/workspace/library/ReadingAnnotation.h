#pragma once

#include "workspace/library/TextAnchor.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace sorvane::workspace {

/// Renamed file ids (old to new), removed file ids and ids of files that are
/// in the library again (added by a rescan, or there when it opens).
using FileRenames = std::map<std::string, std::string, std::less<>>;
using FileRemovals = std::set<std::string, std::less<>>;
using FileReturns = std::set<std::string, std::less<>>;

/// A highlighted passage of a document with the user's note. A plain value,
/// identified by `id`.
struct ReadingAnnotation {
    /// Upper-case random UUID text.
    std::string id;
    std::string fileID;
    TextAnchor anchor;
    std::string note;
    /// Seconds since 2001 (ReferenceDate.h).
    double created = 0;
    double updated = 0;
    /// Absent until the annotated file leaves the library, then true; absent
    /// again once a file of that id is back.
    std::optional<bool> sourceMissing;

    /// A new annotation of `anchor` in `fileID`: a fresh id, created and
    /// updated at `now`. The caller checks anchor.isValid() first.
    static ReadingAnnotation make(std::string fileID, TextAnchor anchor, std::string note, double now);

    /// Follows a rescan: a renamed file moves the annotation to its new id
    /// (the flag stays as it was); otherwise a removed file marks it
    /// `sourceMissing`, and a file back under its id (returned, or renamed
    /// onto it) clears the mark. The annotation is never dropped.
    void applyLibraryChanges(const FileRenames& renamed, const FileRemovals& removed, const FileReturns& returned = {});

    bool operator==(const ReadingAnnotation&) const = default;
};

}  // namespace sorvane::workspace
