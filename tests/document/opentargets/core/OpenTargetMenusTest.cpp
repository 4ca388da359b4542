// The open-target menus, item states and the external-editor menu as data.
#include "document/opentargets/core/ExternalEditorMenu.h"
#include "document/opentargets/core/OpenTargetItemStates.h"
#include "document/opentargets/core/OpenTargetMenus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace sorvane::document {
namespace {

using settings::EditorCandidate;
using settings::LLMCandidate;
using Kind = OpenTargetMenuRow::Kind;

// The first string comes back as a row's targetID and the second as its title; the path after the
// inner braces is the appURL that the item states carry.
const LLMCandidate codex{{"codex", "Codex", {"com.openai.codex"}, "codexDesktop"}, "/apps/codex.desktop"};
const LLMCandidate claude{{"claude", "Claude", {"com.anthropic.claudefordesktop"}, "claudeCodeDesktop"},
                          "/apps/claude.desktop"};
// One editor has an id and the other none, so when a menu ticks writer it has nothing but the path
// to go by.
const EditorCandidate code{"/apps/code.desktop", "code.desktop"};
const EditorCandidate writer{"/apps/writer.desktop", std::nullopt};

// Takes the place of the display-name lookup that the menu builders are given as a parameter, so
// no desktop file has to exist.
std::string namer(const std::filesystem::path& application)
{
    // The expected titles read "Visual Studio Code", so the code that builds them has to drop the
    // ".app" ending given here.
    if (application.stem() == "code") return "Visual Studio Code.app";
    return application.stem().string();
}

// A menu as one line per row: "#" header, "-" empty state, "|" separator,
// "*" a ticked pick, "+" an unticked one.
std::vector<std::string> shape(const OpenTargetMenu& menu)
{
    std::vector<std::string> lines;
    for (const auto& row : menu) {
        switch (row.kind) {
        case Kind::header: lines.push_back("# " + row.title); break;
        case Kind::emptyState: lines.push_back("- " + row.title); break;
        case Kind::separator: lines.push_back("|"); break;
        default: lines.push_back((row.checked ? "* " : "+ ") + row.title); break;
        }
        // Checked here so that each menu passed through shape() also proves its headers,
        // separators and empty states cannot be picked. A failure is recorded without stopping, so
        // the lines are still compared.
        EXPECT_EQ(row.isEnabled(), row.kind == Kind::aiApp || row.kind == Kind::editor);
    }
    return lines;
}

using Lines = std::vector<std::string>;

// AI apps come before editors, an empty section loses its header too, and the separator appears
// when both have rows. A missing document outranks the lists: the first case has an editor and an
// app and still gives one empty-state row.
TEST(OpenTargetMenus, OpenMenuSectionsAndEmptyStates)
{
    struct Case {
        const char* name;
        bool hasFile;
        std::vector<EditorCandidate> editors;
        std::vector<LLMCandidate> apps;
        // Holds an editor or an AI app, so at most one row over both sections is ticked: in the
        // case "both" code is selected and Codex stays unticked.
        std::optional<settings::OpenActionSelection> selection;
        Lines expected;
    };
    const Case cases[] = {
        {"no file", false, {code}, {codex}, codex, {"- No document open"}},
        {"nothing installed", true, {}, {}, std::nullopt, {"- No apps available"}},
        {"AI apps only: no separator", true, {}, {codex, claude}, claude, {"# AI Apps", "+ Codex", "* Claude"}},
        {"editors only", true, {code, writer}, {}, writer, {"# Editors", "+ Visual Studio Code", "* writer"}},
        {"both", true, {code}, {codex}, code,
         {"# AI Apps", "+ Codex", "|", "# Editors", "* Visual Studio Code"}},
        {"no selection", true, {code}, {codex}, std::nullopt, {"# AI Apps", "+ Codex", "|", "# Editors",
                                                                 "+ Visual Studio Code"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape(makeOpenActionsMenu(c.hasFile, c.editors, c.apps, c.selection, namer)), c.expected) << c.name;
}

TEST(OpenTargetMenus, OpenWithAndOpenInLLMMenus)
{
    EXPECT_EQ(shape(makeOpenInLLMMenu(false, {codex}, codex)), Lines{"- No document open"});
    EXPECT_EQ(shape(makeOpenInLLMMenu(true, {}, std::nullopt)), Lines{"- No LLM apps available"});
    EXPECT_EQ(shape(makeOpenInLLMMenu(true, {codex, claude}, claude)), (Lines{"# Open in LLM…", "+ Codex", "* Claude"}));
    EXPECT_EQ(shape(makeOpenWithMenu(false, {code}, code, namer)), Lines{"- No document open"});
    EXPECT_EQ(shape(makeOpenWithMenu(true, {}, std::nullopt, namer)), Lines{"- No editors available"});
    EXPECT_EQ(shape(makeOpenWithMenu(true, {code, writer}, code, namer)),
              (Lines{"# Open with…", "* Visual Studio Code", "+ writer"}));

    // Row 0 is the header, so the first pick is at index 1. An editor row carries the whole
    // candidate and its path, an AI row the id of its target.
    const auto menu = makeOpenWithMenu(true, {code}, std::nullopt, namer);
    EXPECT_EQ(menu[1].editor, code);
    EXPECT_EQ(menu[1].application, code.url);
    EXPECT_EQ(makeOpenInLLMMenu(true, {codex}, std::nullopt)[1].targetID, "codex");
}

// When both sides have an id, the ids alone decide: different paths with one id are the same
// editor, and one path with two ids is not.
TEST(OpenTargetMenus, EditorsMatchByIdOrByResolvedFile)
{
    EXPECT_TRUE(sameEditor({"/a/code.desktop", "code.desktop"}, {"/b/other.desktop", "code.desktop"}));
    EXPECT_FALSE(sameEditor({"/a/code.desktop", "code.desktop"}, {"/a/code.desktop", "codium.desktop"}));
    // Without an id on either side the files decide, links resolved.
    const auto folder = std::filesystem::temp_directory_path() / ("open-targets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto real = folder / "editor.desktop";
    std::ofstream(real) << "[Desktop Entry]\n";
    std::filesystem::create_symlink(real, folder / "link.desktop");
    // One side lacks an id, so the id on the other is no help and the link has to be followed to
    // the real file.
    EXPECT_TRUE(sameEditor({folder / "link.desktop", std::nullopt}, {real, "editor.desktop"}));
    // other.desktop was not created, so this also shows that a path with no file behind it gives a
    // plain no.
    EXPECT_FALSE(sameEditor({folder / "other.desktop", std::nullopt}, {real, std::nullopt}));
    std::filesystem::remove_all(folder);
}

// The kind picks a side, and the other side is the fallback when that one has no candidate. Just
// the exact word "editor" prefers the editor: "Editor", "vim" and no kind at all go the same way
// as "llm". So "vim" with an editor and no app looks for an app first, finds none, and gives code.
TEST(OpenTargetMenus, PreferredOpenAction)
{
    using Selection = std::optional<settings::OpenActionSelection>;
    struct Case {
        std::optional<std::string> kind;
        std::optional<EditorCandidate> editor;
        std::optional<LLMCandidate> app;
        Selection expected;
    };
    const Case cases[] = {
        {"editor", code, codex, code},
        {"editor", std::nullopt, codex, codex},
        {"editor", std::nullopt, std::nullopt, std::nullopt},
        {"llm", code, codex, codex},
        {"llm", code, std::nullopt, code},
        {std::nullopt, code, codex, codex},
        {"Editor", code, codex, codex},
        {"vim", code, std::nullopt, code},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preferredOpenAction(c.kind, c.editor, c.app), c.expected) << c.kind.value_or("(none)");
}

// A state is made of the label, the tooltip, the path of the application and the icon name to fall
// back on. Without a target the path is empty and the tooltip becomes a general one.
TEST(OpenTargetItemStates, LabelsTooltipsAndImages)
{
    EXPECT_EQ(openWithItemState(code, namer),
              (OpenTargetItemState{"Open in Visual Studio Code", "Open in Visual Studio Code", code.url,
                                   kEditorFallbackIconName}));
    EXPECT_EQ(openWithItemState(std::nullopt, namer),
              (OpenTargetItemState{"Open With", "Open in another editor", std::nullopt, kEditorFallbackIconName}));
    EXPECT_EQ(openInLLMItemState(claude),
              (OpenTargetItemState{"Open in Claude", "Open in Claude", claude.appURL, kAIAppFallbackIconName}));
    EXPECT_EQ(openInLLMItemState(std::nullopt), (OpenTargetItemState{"Open in LLM", "Open document in an LLM app",
                                                                     std::nullopt, kAIAppFallbackIconName}));
    // The Open item keeps its label and names its target in the tooltip.
    EXPECT_EQ(openActionsItemState(codex, namer),
              (OpenTargetItemState{"Open", "Open in Codex", codex.appURL, kAIAppFallbackIconName}));
    EXPECT_EQ(openActionsItemState(code, namer).tooltip, "Open in Visual Studio Code");
    EXPECT_EQ(openActionsItemState(std::nullopt, namer),
              (OpenTargetItemState{"Open", "Open document in another app", std::nullopt, kEditorFallbackIconName}));
    EXPECT_STREQ(openTargetItemIdentifier(OpenTargetItemKind::openInLLM), "OpenInLLM");
}

// A payload joins the file with the application to open it in; an item without one is disabled.
// The default editor serves twice, as the target of the direct item and as the ticked row of the
// submenu.
TEST(ExternalEditorMenu, PairWithDefaultTickedAndDisabledWithoutOne)
{
    const std::filesystem::path file = "/notes/a.md";
    const auto menu = makeExternalEditorMenu(file, {code, writer}, writer, namer);
    EXPECT_EQ(menu.openWithExternalEditor.title, "Open with External Editor");
    EXPECT_EQ(menu.openWithExternalEditor.payload, (ContextOpenPayload{file, writer.url}));
    EXPECT_EQ(menu.openWithExternalEditor.tooltip, "Open in writer");
    EXPECT_EQ(menu.openAsTitle, "Open As");
    ASSERT_EQ(menu.openAs.size(), 2u);
    EXPECT_EQ(menu.openAs[0].title, "Visual Studio Code");
    EXPECT_FALSE(menu.openAs[0].checked);
    EXPECT_EQ(menu.openAs[0].payload, (ContextOpenPayload{file, code.url}));
    EXPECT_TRUE(menu.openAs[1].checked);

    // With no editors the submenu still gets one row, a message without a payload, and the direct
    // item loses its tooltip along with its payload.
    const auto none = makeExternalEditorMenu(file, {}, std::nullopt, namer);
    EXPECT_FALSE(none.openWithExternalEditor.payload);
    EXPECT_EQ(none.openWithExternalEditor.tooltip, "");
    ASSERT_EQ(none.openAs.size(), 1u);
    EXPECT_EQ(none.openAs[0].title, "No editors available");
    EXPECT_FALSE(none.openAs[0].payload);
}

}  // namespace
}  // namespace sorvane::document
