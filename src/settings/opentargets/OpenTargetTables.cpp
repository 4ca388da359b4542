#include "settings/opentargets/OpenTargetTables.h"

#include <algorithm>

namespace sorvane::settings {

const std::vector<std::string>& OpenTargetTables::desktopIDsOf(std::string_view bundleID) const
{
    static const std::vector<std::string> none;
    for (const auto& [identifier, ids] : desktopIDs)
        if (identifier == bundleID) return ids;
    return none;
}

bool OpenTargetTables::matchesAny(std::string_view desktopID, const std::vector<std::string>& bundleIDs) const
{
    for (const std::string& bundleID : bundleIDs) {
        const auto& ids = desktopIDsOf(bundleID);
        if (std::find(ids.begin(), ids.end(), desktopID) != ids.end()) return true;
    }
    return false;
}

// Desktop-file ids as the applications' Linux packages install them: the
// makers' own .deb and .rpm packages first, then Flathub, then the Snap
// Store (whose ids are "<snap>_<app>.desktop"). The AI applications of the
// table, iA Writer, MacDown, Word, MindNode, Subtitle Burner, BBEdit, Nova,
// CotEditor, TextEdit, Xcode, TextMate and MacVim have no Linux build.
const OpenTargetTables& OpenTargetTables::standard()
{
    static const OpenTargetTables tables{
        {
            {"codex", "Codex", {"com.openai.codex"}, std::string(kCodexDesktopHandoff)},
            {"claude", "Claude", {"com.anthropic.claudefordesktop"}, std::string(kClaudeCodeDesktopHandoff)},
            {"chatgpt", "ChatGPT", {"com.openai.chat"}, std::string(kChatGPTDocumentOpenHandoff)},
        },
        {"pro.writer.mac", "pro.writer.mac-setapp", "abnerworks.Typora", "com.uranusjr.macdown", "md.obsidian"},
        {"com.microsoft.Word", "com.ideasoncanvas.mindnode.macos", "com.somac.subtitleburner"},
        {"com.microsoft.VSCode", "com.todesktop.230313mzl4w4u92", "dev.zed.Zed", "com.sublimetext.4",
         "com.sublimetext.3", "com.barebones.bbedit", "com.panic.Nova", "com.coteditor.CotEditor",
         "com.apple.TextEdit", "com.apple.dt.Xcode", "com.macromates.TextMate", "org.vim.MacVim"},
        {
            {"abnerworks.Typora", {"typora.desktop", "io.typora.Typora.desktop"}},
            {"md.obsidian", {"obsidian.desktop", "md.obsidian.Obsidian.desktop", "obsidian_obsidian.desktop"}},
            {"com.microsoft.VSCode", {"code.desktop", "com.visualstudio.code.desktop", "code_code.desktop"}},
            {"com.todesktop.230313mzl4w4u92", {"cursor.desktop"}},
            {"dev.zed.Zed", {"dev.zed.Zed.desktop", "zed.desktop"}},
            {"com.sublimetext.4", {"sublime_text.desktop", "com.sublimetext.three.desktop"}},
            {"com.sublimetext.3", {"sublime_text.desktop", "com.sublimetext.three.desktop"}},
        },
    };
    return tables;
}

}  // namespace sorvane::settings
