#include "workspace/ui/adapters/GdkPasteboard.h"
#include "workspace/ui/adapters/GtkFolderPicker.h"

#include "support/MainContextPump.h"
#include "support/TempDir.h"
#include "support/WindowPicture.h"

#include <gdkmm/clipboard.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <gtest/gtest.h>

#include <chrono>

namespace sorvane::workspace {
namespace {

using sorvane::test::pumpUntil;
constexpr auto kWait = std::chrono::seconds(20);

// The chooser's own window: the one toplevel that is not `except`.
GtkWidget* chooserWindow(GtkWidget* except)
{
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, index));
        g_object_unref(window);
        if (window != except && gtk_widget_get_visible(window)) return window;
    }
    return nullptr;
}

TEST(WorkspaceStateGtkPorts, FolderChooserShowsItsTextsAndAnswersTheChosenFolder)
{
    sorvane::test::TempDir dir("folder-picker");
    Gtk::Window parent;
    parent.set_default_size(480, 320);
    parent.present();
    GtkFolderPicker picker(&parent);
    std::optional<std::optional<std::filesystem::path>> answer;
    const std::string message =
        "选择要阅读的资料文件夹。文件保留在原处；除云端同步与收藏导入外，应用只读取；概述与索引仅保存在本机应用目录。";
    picker.chooseFolder("打开文件夹", message, [&](std::optional<std::filesystem::path> folder) { answer = folder; });
    ASSERT_TRUE(picker.chooser());
    EXPECT_EQ(std::string(picker.chooser()->get_title()), message);
    EXPECT_EQ(std::string(picker.chooser()->get_accept_label()), "打开文件夹");
    EXPECT_EQ(picker.chooser()->get_action(), Gtk::FileChooser::Action::SELECT_FOLDER);
    EXPECT_FALSE(picker.chooser()->get_select_multiple());

    GtkWidget* window = nullptr;
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return (window = chooserWindow(GTK_WIDGET(parent.gobj()))) != nullptr; }, kWait));
    ASSERT_TRUE(pumpUntil(nullptr, [&] {
        GdkTexture* drawn = sorvane::test::drawWindow(window);
        if (drawn) g_object_unref(drawn);
        return drawn != nullptr;
    }, kWait));
    EXPECT_TRUE(sorvane::test::saveWindowPicture(window, "workspace-folder-chooser.png"));

    picker.chooser()->set_current_folder(Gio::File::create_for_path(dir.path().string()));
    ASSERT_TRUE(pumpUntil(nullptr, [&] {
        auto current = picker.chooser()->get_current_folder();
        return current && current->get_path() == dir.path().string();
    }, kWait));
    // As the dialog answers when its button is pressed.
    g_signal_emit_by_name(picker.chooser()->gobj(), "response", GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return answer.has_value(); }, kWait));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, dir.path());
    EXPECT_FALSE(picker.chooser());

    // Cancelling answers nothing.
    answer.reset();
    picker.chooseFolder("打开文件夹", message, [&](std::optional<std::filesystem::path> folder) { answer = folder; });
    g_signal_emit_by_name(picker.chooser()->gobj(), "response", GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return answer.has_value(); }, kWait));
    EXPECT_FALSE(answer->has_value());
}

TEST(WorkspaceStateGtkPorts, PasteboardPutsPlainTextOnTheClipboard)
{
    auto display = Gdk::Display::get_default();
    GdkPasteboard pasteboard(display);
    pasteboard.setPlainText("解决冲突：a.md");
    std::optional<std::string> read;
    display->get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        read = std::string(display->get_clipboard()->read_text_finish(result));
    });
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return read.has_value(); }, kWait));
    EXPECT_EQ(*read, "解决冲突：a.md");
}

}  // namespace
}  // namespace sorvane::workspace

int main(int argc, char** argv)
{
    gtk_init();
    Gtk::init_gtkmm_internals();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
