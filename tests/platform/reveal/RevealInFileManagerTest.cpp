#include "platform/reveal/RevealInFileManager.h"

#include "support/FakeFileManager.h"
#include "support/MainContextPump.h"
#include "support/TempDir.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sorvane::platform::RevealOutcome;
using sorvane::platform::revealInFileManager;
using sorvane::test::pumpUntil;

TEST(RevealInFileManager, AskedFileManagerGetsOneShowItemsCallWithTheFileURI) {
    sorvane::test::TempDir dir;
    // A name that needs escaping in a URI, and would break a shell command.
    const auto file = dir.write("My Notes/a b;$(x)&.md", "# A");
    sorvane::test::FakeFileManager manager;
    ASSERT_TRUE(manager.owned());

    std::optional<RevealOutcome> outcome;
    revealInFileManager(file, [&](RevealOutcome o) { outcome = o; });
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, RevealOutcome::shownInFileManager);
    gchar* expected = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    ASSERT_EQ(manager.calls().size(), 1u);
    EXPECT_EQ(manager.calls()[0], (std::vector<std::string>{expected}));
    gchar* back = g_filename_from_uri(manager.calls()[0][0].c_str(), nullptr, nullptr);
    EXPECT_STREQ(back, file.c_str());
    g_free(back);
    g_free(expected);
}

// Without a file manager on the bus the folder opens with its default
// handler: here a desktop entry of the test's own that records its argument.
TEST(RevealInFileManager, WithoutAFileManagerTheFolderOpensThroughItsDefaultHandler) {
    sorvane::test::TempDir dir;
    const auto file = dir.write("docs/a.md", "# A");
    const auto record = dir / "opened.txt";
    const auto script = dir.write("bin/record", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + record.string() + ".part\" && mv \"" +
                                                    record.string() + ".part\" \"" + record.string() + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    dir.write("data/applications/record-folder.desktop",
              "[Desktop Entry]\nType=Application\nName=Record\nExec=" + script.string() +
                  " %u\nMimeType=inode/directory;\n");
    dir.write("config/mimeapps.list", "[Default Applications]\ninode/directory=record-folder.desktop\n");
    // GIO reads these on its first look-up of handlers, which comes after this.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

    std::optional<RevealOutcome> outcome;
    revealInFileManager(file, [&](RevealOutcome o) { outcome = o; });
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, RevealOutcome::folderOpened);
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return std::filesystem::exists(record); }, std::chrono::seconds(20)));
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    // GIO hands a local folder to the handler as a path.
    EXPECT_EQ(text.str(), (dir / "docs").string());
}

}  // namespace
