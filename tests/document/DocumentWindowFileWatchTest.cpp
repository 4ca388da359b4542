// What the document window tells the user about the watch of its file.
#include "DocumentWindowFixture.h"

#include <gtk/gtk.h>

#include <fstream>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sorvane::document::test {
namespace {

// Makes the kernel refuse to watch files this thread may not read: root
// gives up, on this thread and until the end of the scope, the override of
// file permissions that would let it watch any file.
class FileAccessAsOwner {
public:
    FileAccessAsOwner() {
        if (::geteuid() != 0) {
            active_ = true;
            return;
        }
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
        restore_ = active_;
    }
    ~FileAccessAsOwner() {
        if (restore_) ::syscall(SYS_capset, &header_, saved_);
    }
    FileAccessAsOwner(const FileAccessAsOwner&) = delete;
    FileAccessAsOwner& operator=(const FileAccessAsOwner&) = delete;
    bool active() const { return active_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
    bool restore_ = false;
};

using DocumentWindowFileWatchTest = DocumentWindowFixture;

// A file that can no longer be watched (here another program saved it by
// renaming a file over it that the kernel refuses to watch, as it does at
// the system's watch limit) is told once, in a warning that leaves the
// window usable; watching the same file again, as reloads and saves do,
// says nothing more.
TEST_F(DocumentWindowFileWatchTest, AFileThatCannotBeWatchedIsToldOnce) {
    auto window = openShown("Watched.md", "# Watched\n");
    ASSERT_TRUE(window);
    FileAccessAsOwner owner;
    if (!owner.active()) GTEST_SKIP() << "cannot give up the override of file permissions";

    const auto saved = dir.path() / ".Watched.md.tmp";
    std::ofstream(saved) << "# Saved elsewhere\n";
    ASSERT_EQ(::chmod(saved.c_str(), 0), 0);
    std::filesystem::rename(saved, file);
    ASSERT_TRUE(waitUntil([&] { return !window->alerts().empty(); }, 10000)) << "not told";

    auto& alert = *window->alerts().front();
    const std::string text = alert.property_text().get_value();
    EXPECT_NE(text.find("Changes to “Watched.md” on disk will not be noticed"), std::string::npos) << text;
    EXPECT_EQ(alert.property_message_type().get_value(), Gtk::MessageType::WARNING);
    EXPECT_FALSE(alert.get_modal());
    EXPECT_EQ(alert.get_transient_for(), &window->window());
    EXPECT_TRUE(settledScreenshot(alert, "document-window-watch-problem.png"));

    for (int again = 0; again < 2; ++again) window->startFileWatcher(file);
    drainMainContext();
    EXPECT_EQ(window->alerts().size(), 1u);
    alert.response(Gtk::ResponseType::OK);
    ASSERT_TRUE(waitUntil([&] { return window->alerts().empty(); }));
    window->startFileWatcher(file);
    drainMainContext();
    EXPECT_TRUE(window->alerts().empty());
    window->window().close();
}

}  // namespace
}  // namespace sorvane::document::test
