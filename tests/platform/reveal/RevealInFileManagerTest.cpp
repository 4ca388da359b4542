#include "platform/reveal/RevealInFileManager.h"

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

constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startupId" direction="in"/>
    </method>
  </interface>
</node>)";

// Owns org.freedesktop.FileManager1 on the test's private session bus and
// records every ShowItems call.
class FakeFileManager {
public:
    FakeFileManager() {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        node_ = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        static const GDBusInterfaceVTable vtable{&FakeFileManager::methodCall, nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1", node_->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
        owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              &FakeFileManager::acquired, nullptr, this, nullptr);
        pumpUntil(nullptr, [this] { return owned_; });
    }
    ~FakeFileManager() {
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(bus_, object_);
        g_dbus_node_info_unref(node_);
        g_object_unref(bus_);
    }

    bool owned() const { return owned_; }
    std::vector<std::vector<std::string>> calls;

private:
    static void acquired(GDBusConnection*, const char*, gpointer self) { static_cast<FakeFileManager*>(self)->owned_ = true; }
    static void methodCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeFileManager*>(data);
        if (std::string(method) == "ShowItems") {
            GVariantIter* iter = nullptr;
            const char* startup = nullptr;
            g_variant_get(parameters, "(as&s)", &iter, &startup);
            std::vector<std::string> uris;
            const char* uri = nullptr;
            while (g_variant_iter_next(iter, "&s", &uri)) uris.emplace_back(uri);
            g_variant_iter_free(iter);
            self->calls.push_back(std::move(uris));
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint object_ = 0;
    guint owner_ = 0;
    bool owned_ = false;
};

TEST(RevealInFileManager, AskedFileManagerGetsOneShowItemsCallWithTheFileURI) {
    sorvane::test::TempDir dir;
    // A name that needs escaping in a URI, and would break a shell command.
    const auto file = dir.write("My Notes/a b;$(x)&.md", "# A");
    FakeFileManager manager;
    ASSERT_TRUE(manager.owned());

    std::optional<RevealOutcome> outcome;
    revealInFileManager(file, [&](RevealOutcome o) { outcome = o; });
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, RevealOutcome::shownInFileManager);
    gchar* expected = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    ASSERT_EQ(manager.calls.size(), 1u);
    EXPECT_EQ(manager.calls[0], (std::vector<std::string>{expected}));
    gchar* back = g_filename_from_uri(manager.calls[0][0].c_str(), nullptr, nullptr);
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
