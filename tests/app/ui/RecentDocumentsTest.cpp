// The recent documents through the desktop's recently-used list, in a data
// folder of the test's own: kept across a restart, limited, cleared.
#include "app/launch/RecentDocuments.h"
#include "app/ui/RecentManagerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "support/MainContextPump.h"
#include "support/ProgramRun.h"
#include "support/TestEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glibmm/convert.h>
#include <gtkmm/init.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::app {
namespace {

namespace fs = std::filesystem;

// GTK's warnings and criticals so far, counted by the log writer main installs.
std::atomic<int> gtkWarnings{0};

GLogWriterOutput countingWriter(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
        for (gsize i = 0; i < count; ++i) {
            if (std::string_view(fields[i].key) == "GLIB_DOMAIN" && fields[i].length < 0 &&
                std::string_view(static_cast<const char*>(fields[i].value)) == "Gtk")
                ++gtkWarnings;
        }
    }
    return g_log_writer_default(level, fields, count, data);
}

sorvane::test::TempDir& dataHome() {
    static sorvane::test::TempDir folder("sorvane-recents");
    return folder;
}

// A new manager reads the list from disk as a new run of the program would.
Glib::RefPtr<Gtk::RecentManager> freshManager() { return Gtk::RecentManager::create(); }

// An entry of the shared list as another program adds it.
Gtk::RecentManager::Data otherEditorsEntry() {
    Gtk::RecentManager::Data other;
    other.app_name = "OtherEditor";
    other.app_exec = "other-editor %u";
    other.mime_type = "text/markdown";
    return other;
}

// Lets the manager write the list: it saves when it announces the change.
bool waitForSave(const Glib::RefPtr<Gtk::RecentManager>& manager, const std::function<void()>& change) {
    bool changed = false;
    auto connection = manager->signal_changed().connect([&] { changed = true; });
    change();
    const bool saved = sorvane::test::pumpUntil(nullptr, [&] { return changed; }, std::chrono::seconds(20),
                                                std::chrono::milliseconds(1));
    connection.disconnect();
    return saved;
}

class RecentDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::make_unique<sorvane::test::TempDir>();
        for (int i = 0; i < 12; ++i) files.push_back(folder->write("note" + std::to_string(i) + ".md", "# Note\n"));
    }

    std::unique_ptr<sorvane::test::TempDir> folder;
    std::vector<fs::path> files;
    std::shared_ptr<platform::UserDefaults> defaults = platform::makeInMemoryDefaults();
};

TEST_F(RecentDocumentsTest, SurviveARestartNewestFirstWithinTheLimit) {
    {
        auto manager = freshManager();
        RecentManagerStore store(manager, defaults);
        RecentDocuments recents(RecentDocuments::kDefaultLimit, &store);
        ASSERT_TRUE(waitForSave(manager, [&] {
            for (const auto& file : files) recents.noteNewRecentDocumentURL(file);
            // Opened again: it moves to the front instead of being listed twice.
            recents.noteNewRecentDocumentURL(files[3]);
        }));
    }
    fs::remove(files[11]);

    auto manager = freshManager();
    RecentManagerStore store(manager, defaults);
    RecentDocuments restarted(RecentDocuments::kDefaultLimit, &store);
    // A file that is gone is left out; the oldest drop beyond ten.
    const std::vector<fs::path> expected{files[3], files[10], files[9], files[8], files[7],
                                         files[6], files[5], files[4], files[2], files[1]};
    EXPECT_EQ(restarted.recentDocumentURLs(), expected);
}

TEST_F(RecentDocumentsTest, ADocumentOpenedRightBeforeTheEndIsKept) {
    // Like the program's shared manager, this one stays until the very end.
    auto running = freshManager();
    {
        // No main-loop turn between the open and the end: the manager's
        // own delayed write never runs.
        RecentManagerStore store(running, defaults);
        RecentDocuments(RecentDocuments::kDefaultLimit, &store).noteNewRecentDocumentURL(files[7]);
    }
    RecentManagerStore restarted(freshManager(), defaults);
    const auto recents = RecentDocuments(RecentDocuments::kDefaultLimit, &restarted).recentDocumentURLs();
    ASSERT_FALSE(recents.empty());
    EXPECT_EQ(recents.front(), files[7]);
}

TEST_F(RecentDocumentsTest, ClearingForgetsThemAcrossARestartAndLeavesOtherProgramsEntries) {
    auto manager = freshManager();
    RecentManagerStore store(manager, defaults);
    RecentDocuments recents(RecentDocuments::kDefaultLimit, &store);
    const Gtk::RecentManager::Data other = otherEditorsEntry();
    ASSERT_TRUE(waitForSave(manager, [&] {
        recents.noteNewRecentDocumentURL(files[0]);
        recents.noteNewRecentDocumentURL(files[1]);
        manager->add_item(Glib::filename_to_uri(files[1].string()), other);
    }));
    ASSERT_TRUE(waitForSave(manager, [&] { recents.clear(); }));
    EXPECT_TRUE(recents.recentDocumentURLs().empty());

    auto afterRestart = freshManager();
    RecentManagerStore restartedStore(afterRestart, defaults);
    EXPECT_TRUE(RecentDocuments(RecentDocuments::kDefaultLimit, &restartedStore).recentDocumentURLs().empty());
    // Only this program's own entry went from the shared list.
    EXPECT_FALSE(afterRestart->has_item(Glib::filename_to_uri(files[0].string())));
    EXPECT_TRUE(afterRestart->has_item(Glib::filename_to_uri(files[1].string())));
}

// The shared list holds what other programs (and GTK's own dialogs) opened:
// those entries are passed over quietly, not with a warning for each.
TEST_F(RecentDocumentsTest, OtherProgramsEntriesAreLeftOutWithoutWarnings) {
    auto manager = freshManager();
    RecentManagerStore store(manager, defaults);
    RecentDocuments recents(RecentDocuments::kDefaultLimit, &store);
    const Gtk::RecentManager::Data other = otherEditorsEntry();
    ASSERT_TRUE(waitForSave(manager, [&] {
        recents.noteNewRecentDocumentURL(files[0]);
        manager->add_item(Glib::filename_to_uri(files[4].string()), other);
        manager->add_item(Glib::filename_to_uri(files[5].string()), other);
    }));

    const int warningsBefore = gtkWarnings;
    RecentManagerStore restarted(freshManager(), defaults);
    const auto urls = RecentDocuments(RecentDocuments::kDefaultLimit, &restarted).recentDocumentURLs();
    EXPECT_EQ(urls, std::vector<fs::path>{files[0]});
    EXPECT_EQ(gtkWarnings - warningsBefore, 0);
}

// The real program opens a file and is asked to quit; a later run finds the
// file among its recent documents.
TEST_F(RecentDocumentsTest, TheProgramKeepsWhatItOpenedForItsNextRun) {
    sorvane::test::TempDir home("sorvane-recents-home");
    auto environment = sorvane::test::environmentWithout({"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "ASAN_OPTIONS"});
    environment.push_back("HOME=" + home.path().string());
    environment.push_back("SORVANE_REPORT_LAUNCH_EVENTS=1");
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    environment.push_back("GTK_A11Y=none");
    std::vector<std::string> argv{(sorvane::test::binaryDirectory() / "src/app/program/sorvane").string(),
                                  files[5].string()};
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    GPid pid = -1;
    int out = -1;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async_with_pipes(folder->path().c_str(), args.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD,
                                         nullptr, nullptr, &pid, nullptr, &out, nullptr, &error))
        << error->message;

    // Its launch events, until the file was opened or the output ends.
    std::string output;
    const std::string opened = "opened " + files[5].string() + "\n";
    while (output.find(opened) == std::string::npos) {
        pollfd ready{out, POLLIN, 0};
        if (::poll(&ready, 1, 30000) <= 0) break;
        char buffer[512];
        const ssize_t count = ::read(out, buffer, sizeof buffer);
        if (count <= 0) break;
        output.append(buffer, std::size_t(count));
    }
    EXPECT_NE(output.find(opened), std::string::npos) << output;
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    auto manager = freshManager();
    RecentManagerStore store(manager, defaults);
    const auto recents = RecentDocuments(RecentDocuments::kDefaultLimit, &store).recentDocumentURLs();
    ASSERT_FALSE(recents.empty());
    EXPECT_EQ(recents.front(), files[5]);
}

}  // namespace
}  // namespace sorvane::app

int main(int argc, char** argv) {
    // Before GTK or GLib read the data folder: it is fixed at the first look.
    ::setenv("XDG_DATA_HOME", sorvane::app::dataHome().path().c_str(), 1);
    g_log_set_writer_func(sorvane::app::countingWriter, nullptr, nullptr);
    gtk_init();
    Gtk::init_gtkmm_internals();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
