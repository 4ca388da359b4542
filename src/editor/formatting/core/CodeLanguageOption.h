#pragma once

#include "platform/defaults/UserDefaults.h"

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::editor::formatting {

/// One language a fenced code block can be given from the formatting bar.
/// Names and badges are shown as they are, never translated.
struct CodeLanguageOption {
    std::string id;       ///< the block's info string and the key of the recent list
    std::string name;     ///< display name
    std::string glyph;    ///< badge of one to three characters; may be empty
    std::string aliases;  ///< further search words, separated by single blanks

    bool operator==(const CodeLanguageOption&) const = default;

    /// The built-in table of 22 languages sorted by name as a file manager
    /// sorts (case-insensitive, digits as numbers). Built once per process,
    /// safe from any thread.
    static const std::vector<CodeLanguageOption>& all();

    /// The options whose "name id aliases" contains the query trimmed of
    /// white space, ignoring case and accents, in the order of all(); all()
    /// for a query of white space only.
    static std::vector<CodeLanguageOption> matching(std::string_view query);

    /// The options of `ids` in their order; unknown ids and repeats are
    /// skipped (ids compare exactly).
    static std::vector<CodeLanguageOption> optionsFor(const std::vector<std::string>& ids);

    /// The recently chosen languages stored in `defaults`, newest first, at
    /// most five; unknown or repeated ids and a value of another type are
    /// ignored. Main thread.
    static std::vector<CodeLanguageOption> recent(const platform::UserDefaults& defaults);

    /// Puts `id` first in the stored recent list, keeping five entries; an id
    /// that names no language is not stored and changes nothing. Main thread.
    static void recordRecent(std::string_view id, platform::UserDefaults& defaults);
};

/// The user-defaults key of the recent list: an array of language ids.
inline constexpr std::string_view kRecentCodeLanguagesKey = "editor.recentCodeLanguages";

}  // namespace sorvane::editor::formatting
