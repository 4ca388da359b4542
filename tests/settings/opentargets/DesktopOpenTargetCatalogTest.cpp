// The open-target catalog over fixture desktop entries: GIO reads them from
// private XDG data folders set before its first use.
#include "settings/opentargets/DesktopOpenTargetCatalog.h"
#include "settings/opentargets/DesktopEntryEditing.h"

#include "support/TempDir.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace sorvane::settings {
namespace {

// Points to a local of main, which sets it before any test runs. The path helpers and the test
// class read it without checking, so it must be set by then.
test::TempDir* fixture = nullptr;

// The user's data folder and the system-wide one. The names have to match those that main fills
// and puts into the environment.
std::filesystem::path home() { return fixture->path() / "home"; }
std::filesystem::path system() { return fixture->path() / "system"; }

// Without mimeTypes the entry gets no MimeType key at all, which is not the same as an empty one.
// The program is given alone, since the placeholder for the file is added here.
void writeEntry(const std::filesystem::path& folder, const std::string& id, const std::string& name,
                const std::optional<std::string>& mimeTypes, const std::string& exec = "true")
{
    std::filesystem::create_directories(folder / "applications");
    std::ofstream entry(folder / "applications" / id);
    entry << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << " %f\nIcon=text-editor\n";
    if (mimeTypes) entry << "MimeType=" << *mimeTypes << "\n";
}

// Fixture ids stand for the applications of the tables.
const OpenTargetTables& fixtureTables()
{
    // Static, because a catalog gets a pointer to the tables and not a copy. The last group
    // translates application ids into the fixture files that stand for them. The fourth is an
    // order of preference: com.microsoft.VSCode precedes com.apple.TextEdit, which makes
    // fixture-code.desktop the default when nothing is stored.
    static const OpenTargetTables tables{
        {
            {"codex", "Codex", {"com.openai.codex"}, "codexDesktop"},
            {"claude", "Claude", {"com.anthropic.claudefordesktop"}, "claudeCodeDesktop"},
        },
        {"md.obsidian"},
        {"com.microsoft.Word"},
        {"com.microsoft.VSCode", "com.apple.TextEdit"},
        {
            {"com.openai.codex", {"fixture-codex.desktop"}},
            {"com.anthropic.claudefordesktop", {"fixture-claude.desktop"}},
            {"md.obsidian", {"fixture-obsidian.desktop"}},
            {"com.microsoft.Word", {"fixture-word.desktop"}},
            {"com.microsoft.VSCode", {"fixture-code.desktop"}},
            {"com.apple.TextEdit", {"fixture-textedit.desktop"}},
        },
    };
    return tables;
}

class DesktopOpenTargetCatalogTest : public testing::Test {
protected:
    std::shared_ptr<platform::UserDefaults> defaults = platform::makeInMemoryDefaults();
    // Must follow defaults, which its initialiser reads. Each test gets a new object and so an
    // empty store. The path is that of the program main creates, by which an entry that starts it
    // can be recognised as our own.
    DesktopOpenTargetCatalog catalog{{defaults, &fixtureTables(), fixture->path() / "bin" / "sorvane"}};

    // A candidate without an id becomes a question mark, so it still shows in the list instead of
    // being dropped.
    static std::vector<std::string> ids(const std::vector<EditorCandidate>& candidates)
    {
        std::vector<std::string> result;
        for (const auto& candidate : candidates) result.push_back(candidate.bundleID.value_or("?"));
        return result;
    }
};

TEST(CanEditMarkdown, FollowsTheMimeTypeKey)
{
    using Types = std::optional<std::vector<std::string>>;
    // One fitting type among others is enough. A missing list says nothing against editing and
    // counts as yes, while a list that is there but empty counts as no.
    const std::pair<Types, bool> cases[] = {
        {Types{{"text/plain"}}, true},
        {Types{{"image/png", "image/jpeg"}}, false},
        {Types{{"image/png", "text/markdown"}}, true},
        {Types{{"text/x-markdown"}}, true},
        {std::nullopt, true},
        {Types{std::vector<std::string>{}}, false},
    };
    for (const auto& [types, expected] : cases) EXPECT_EQ(canEditMarkdown(types), expected);
}

TEST_F(DesktopOpenTargetCatalogTest, EditorsLeaveOutOwnCopiesExcludedAndDuplicateEntries)
{
    auto editors = ids(catalog.markdownEditorCandidates());
    // The home folder's copy of an entry hides the system one of the same id.
    EXPECT_EQ(std::count(editors.begin(), editors.end(), "fixture-code.desktop"), 1);
    // Four reasons to be left out: this entry has our own id, fixture-word.desktop is in the table
    // of exclusions, fixture-viewer.desktop only takes images, and fixture-ours.desktop starts our
    // program under a different id.
    EXPECT_EQ(std::count(editors.begin(), editors.end(), "app.sorvane.Sorvane.desktop"), 0);
    EXPECT_EQ(std::count(editors.begin(), editors.end(), "fixture-word.desktop"), 0);
    EXPECT_EQ(std::count(editors.begin(), editors.end(), "fixture-viewer.desktop"), 0);
    EXPECT_EQ(std::count(editors.begin(), editors.end(), "fixture-ours.desktop"), 0);
    EXPECT_EQ(std::count(editors.begin(), editors.end(), "fixture-textedit.desktop"), 1);
    // The path tells which of the two copies was taken. It is compared in canonical form, since
    // the temporary folder may itself be reached through a link.
    for (const auto& candidate : catalog.markdownEditorCandidates())
        if (candidate.bundleID == "fixture-code.desktop")
            EXPECT_EQ(candidate.url, std::filesystem::canonical(home() / "applications" / "fixture-code.desktop"));
}

TEST_F(DesktopOpenTargetCatalogTest, DefaultEditorFollowsStoredThenPreferredOrder)
{
    auto editors = catalog.markdownEditorCandidates();
    ASSERT_FALSE(editors.empty());
    // Nothing stored: the earlier preferred application wins over list order.
    EXPECT_EQ(catalog.defaultEditorCandidate(editors)->bundleID, "fixture-code.desktop");

    // A stored editor that cannot open the file is still the default.
    defaults->setString(kDefaultEditorBundleIDKey, "fixture-image-editor.desktop");
    // The image editor is not among the candidates passed in, so the stored id has to be looked up
    // on its own.
    auto chosen = catalog.defaultEditorCandidate(editors);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->bundleID, "fixture-image-editor.desktop");

    // Our own id is never the default; a stored path is matched instead.
    defaults->setString(kDefaultEditorBundleIDKey, std::string(kOwnDesktopID));
    defaults->setString(kDefaultEditorURLKey, (system() / "applications" / "fixture-textedit.desktop").string());
    EXPECT_EQ(catalog.defaultEditorCandidate(editors)->bundleID, "fixture-textedit.desktop");

    // The path stored above still names an installed entry, yet without candidates there is no
    // default: a stored path counts only when it matches one of them.
    EXPECT_EQ(catalog.defaultEditorCandidate({}), std::nullopt);
}

TEST_F(DesktopOpenTargetCatalogTest, SavingAnEditorStoresItsIdPathAndKind)
{
    // Nothing exists at this path, so saving has to write the values as given without looking at
    // the file.
    catalog.saveDefaultEditor({"/x/fixture-textedit.desktop", "fixture-textedit.desktop"});
    EXPECT_EQ(defaults->stringValue(kDefaultEditorBundleIDKey), "fixture-textedit.desktop");
    EXPECT_EQ(defaults->stringValue(kDefaultEditorURLKey), "/x/fixture-textedit.desktop");
    EXPECT_EQ(defaults->stringValue(kDefaultOpenActionKindKey), "editor");
    // A candidate without an id must also clear the id saved before. If it stayed, the previous
    // editor would be found by it and win over the new path.
    catalog.saveDefaultEditor({"/x/other.desktop", std::nullopt});
    EXPECT_EQ(defaults->stringValue(kDefaultEditorBundleIDKey), std::nullopt);
}

TEST_F(DesktopOpenTargetCatalogTest, AIApplicationsInTableOrderAndAVanishedDefaultGivesWay)
{
    auto apps = catalog.installedLLMCandidates();
    ASSERT_EQ(apps.size(), 1u);  // Claude's entry is not installed
    EXPECT_EQ(apps[0].target.id, "codex");
    // The stored target is in the tables but not installed, so the choice falls to the one
    // candidate there is.
    defaults->setString(kDefaultLLMTargetIDKey, "claude");
    EXPECT_EQ(catalog.defaultLLMCandidate(apps)->target.id, "codex");
    catalog.saveDefaultLLMCandidate(apps[0]);
    EXPECT_EQ(defaults->stringValue(kDefaultLLMTargetIDKey), "codex");
    EXPECT_EQ(defaults->stringValue(kDefaultOpenActionKindKey), "llm");
    EXPECT_EQ(catalog.defaultLLMCandidate({}), std::nullopt);
}

TEST_F(DesktopOpenTargetCatalogTest, AStoredPathIsReadNeverRun)
{
    // The script would create this file if anything started it, so its absence at the end proves
    // that looking up default, name and icon ran nothing.
    const auto marker = fixture->path() / "ran";
    const auto script = fixture->path() / "editor.sh";
    // Writing a path to a stream puts it in double quotes, which the shell accepts, so a space in
    // the folder name does no harm. The unnamed stream closes at the end of the statement, so the
    // script is complete before it is made executable.
    std::ofstream(script) << "#!/bin/sh\ntouch " << marker << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    defaults->setString(kDefaultEditorURLKey, script.string());
    EXPECT_EQ(catalog.defaultEditorCandidate({}), std::nullopt);
    // The script is no desktop entry: the name falls back to the file name without its extension,
    // and the icon stays empty.
    EXPECT_EQ(catalog.displayName(script), "editor");
    EXPECT_EQ(catalog.iconName(script), "");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(DesktopOpenTargetCatalogTest, NamesAndIconsComeFromTheEntry)
{
    const auto entry = system() / "applications" / "fixture-textedit.desktop";
    EXPECT_EQ(catalog.displayName(entry), "Text Editor");
    EXPECT_EQ(catalog.iconName(entry), "text-editor");
}

}  // namespace
}  // namespace sorvane::settings

// Replaces the main function of the test library, because the order matters: entries first, then
// their MIME index, then the environment, and only then the tests, whose first use of GIO reads
// all of it. The folder is a local here and so lasts until the run is over.
int main(int argc, char** argv)
{
    sorvane::test::TempDir root;
    sorvane::settings::fixture = &root;
    using sorvane::settings::writeEntry;
    const auto home = root.path() / "home";
    const auto system = root.path() / "system";
    // The same id goes into both folders under different names, so that the tests can tell whether
    // the user's copy hides this one.
    writeEntry(system, "fixture-code.desktop", "Code (system)", "text/plain;");
    writeEntry(home, "fixture-code.desktop", "Code", "text/plain;text/markdown;");
    writeEntry(system, "fixture-textedit.desktop", "Text Editor", "text/plain;");
    writeEntry(system, "fixture-word.desktop", "Word", "text/markdown;");
    writeEntry(system, "fixture-viewer.desktop", "Viewer", "image/png;");
    writeEntry(system, "fixture-image-editor.desktop", "Pictures", "image/png;");
    writeEntry(system, "app.sorvane.Sorvane.desktop", "Sorvane", "text/markdown;");
    // GIO rejects an entry whose program cannot be found. Without a real executable here,
    // fixture-ours.desktop would be missing from the list for the wrong reason, and the check on
    // our own copies would prove nothing.
    std::filesystem::create_directories(root.path() / "bin");
    const auto ownProgram = root.path() / "bin" / "sorvane";
    std::ofstream(ownProgram) << "#!/bin/sh\n";
    std::filesystem::permissions(ownProgram, std::filesystem::perms::owner_all);
    writeEntry(system, "fixture-ours.desktop", "Sorvane copy", "text/markdown;", ownProgram.string());
    // Has no types, because the AI applications are found by the id in the tables and not by what
    // they can open.
    writeEntry(system, "fixture-codex.desktop", "Codex", std::nullopt);
    // GIO finds an entry's types through each folder's MIME index; the
    // machine's own folder follows for the MIME database itself.
    for (const auto& folder : {home, system}) {
        const std::string command = "update-desktop-database '" + (folder / "applications").string() + "'";
        // Stops the whole run when the tool is absent or fails, since without an index the editor
        // tests would fail with no hint of the cause.
        if (std::system(command.c_str()) != 0) return 1;
    }
    // The last argument overwrites inherited values, so applications installed for the developer
    // stay out. The user's folder ranks above the system ones, which is what lets its copy of an
    // entry win.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_DATA_DIRS", (system.string() + ":/usr/share").c_str(), 1);
    // Keeps the user's own file associations from adding candidates or taking some away.
    setenv("XDG_CONFIG_HOME", (root.path() / "config").c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
