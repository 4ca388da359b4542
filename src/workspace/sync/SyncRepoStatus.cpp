/*
 * Parses git's porcelain v2 status and answers which entries are unmerged or staged. The output is
 * first cut at NUL bytes into pieces, then the pieces are read in order, a rename or copy record
 * using up two of them. Status codes are stored with spaces for unchanged columns, and both
 * filters depend on that form.
 */
#include "workspace/sync/SyncRepoStatus.h"

#include "platform/text/Utf8.h"

#include <algorithm>
#include <array>

namespace sorvane::workspace {

namespace {

/// Splits at single spaces into at most `limit` parts; the last keeps spaces.
std::vector<std::string> splitFields(const std::string& text, std::size_t limit) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Stopping one part short of the limit keeps a path with spaces whole: in a type 1 record
    // split into 9, the path "a b.txt" is the last part.
    while (parts.size() + 1 < limit) {
        auto space = text.find(' ', start);
        if (space == std::string::npos) break;
        parts.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Porcelain v2 marks an unchanged column with a dot, so ".M" becomes " M".
std::string statusCodeOf(std::string code) {
    std::replace(code.begin(), code.end(), '.', ' ');
    return code;
}

}  // namespace

bool isUnmergedStatusCode(std::string_view code) {
    // DD and AA have no U, so looking for that letter would not find each conflict.
    constexpr std::array<std::string_view, 7> codes = {"DD", "AU", "UD", "UA", "DU", "AA", "UU"};
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

ParsedPorcelainStatus SyncRepoStatus::parsePorcelain(std::string_view output) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The test is <= so that the empty piece after a final NUL is kept too; the rename case below
    // checks for it.
    while (start <= output.size()) {
        auto nul = output.find('\0', start);
        auto end = nul == std::string_view::npos ? output.size() : nul;
        pieces.push_back(platform::sanitizeUtf8(output.substr(start, end - start)));
        if (nul == std::string_view::npos) break;
        start = nul + 1;
    }

    ParsedPorcelainStatus status;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        if (piece.empty()) continue;
        if (piece.starts_with("# branch.")) {
            auto parts = splitFields(piece, 3);
            if (parts.size() < 2) continue;
            const auto value = parts.size() > 2 ? parts[2] : std::string();
            if (parts[1] == "branch.head") {
                if (value == "(detached)") {
                    // The branch stays unset here, so "(detached)" is never taken for a branch
                    // name.
                    status.isDetached = true;
                } else {
                    status.branch = value;
                }
            } else if (parts[1] == "branch.oid" && parts.size() > 2 && value == "(initial)") {
                status.isUnborn = true;
            }
            continue;
        }
        switch (piece.front()) {
        case '1': {
            // The limit is the record's field count, with the path last: 9 here, 11 for unmerged
            // entries, 10 for renames and copies. Fewer parts mean a malformed record.
            auto parts = splitFields(piece, 9);
            if (parts.size() == 9) status.changes.push_back({statusCodeOf(parts[1]), parts[8], std::nullopt});
            break;
        }
        case 'u': {
            auto parts = splitFields(piece, 11);
            if (parts.size() == 11) status.changes.push_back({statusCodeOf(parts[1]), parts[10], std::nullopt});
            break;
        }
        case '2': {
            auto parts = splitFields(piece, 10);
            std::optional<std::string> origin;
            // The old path is a piece of its own. Advancing i uses it up even if the record is
            // then dropped; otherwise the loop would read the path as a record.
            if (i + 1 < pieces.size()) origin = pieces[++i];
            // git's -z output ends with a NUL, which leaves an empty last
            // piece: a record cut off there has no origin.
            if (origin && origin->empty() && i + 1 == pieces.size()) origin.reset();
            if (parts.size() == 10) status.changes.push_back({statusCodeOf(parts[1]), parts[9], origin});
            break;
        }
        case '?': {
            // Drops the "? " in front of the path.
            auto path = piece.size() > 2 ? piece.substr(2) : std::string();
            if (!path.empty()) status.changes.push_back({"??", path, std::nullopt});
            break;
        }
        default: break;
        }
    }
    return status;
}

std::vector<SyncFileChange> SyncRepoStatus::unmergedChanges() const {
    std::vector<SyncFileChange> out;
    for (const auto& change : changes) {
        if (isUnmergedStatusCode(change.statusCode)) out.push_back(change);
    }
    return out;
}

std::vector<SyncFileChange> SyncRepoStatus::stagedChanges() const {
    std::vector<SyncFileChange> out;
    for (const auto& change : changes) {
        if (isUnmergedStatusCode(change.statusCode) || change.statusCode == "??") continue;
        // Looks at the index column alone: "M " and "MM" are staged, " M" is changed only in the
        // work tree.
        if (!change.statusCode.empty() && change.statusCode.front() != ' ') out.push_back(change);
    }
    return out;
}

}  // namespace sorvane::workspace
