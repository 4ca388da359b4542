#pragma once

#include "WorkspaceStateHarness.h"

#include "support/MainContextPump.h"
#include "support/ProgramRun.h"
#include "support/WindowPicture.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::workspace::test {

/// Every widget below `root` (itself included) that is mapped, in tree order.
inline void mappedWidgets(Gtk::Widget& root, std::vector<Gtk::Widget*>& out)
{
    if (!root.get_mapped()) return;
    out.push_back(&root);
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) mappedWidgets(*child, out);
}

/// The shown button whose label (or whose label child) reads `title`.
inline Gtk::Button* findButton(Gtk::Widget& root, const std::string& title)
{
    std::vector<Gtk::Widget*> widgets;
    mappedWidgets(root, widgets);
    for (auto* widget : widgets) {
        auto* button = dynamic_cast<Gtk::Button*>(widget);
        if (!button) continue;
        if (button->get_label().raw() == title) return button;
        std::vector<Gtk::Widget*> inner;
        mappedWidgets(*button, inner);
        for (auto* part : inner) {
            if (auto* label = dynamic_cast<Gtk::Label*>(part); label && label->get_text().raw() == title) return button;
        }
    }
    return nullptr;
}

/// Presses `button` as a click does.
inline void click(Gtk::Button* button)
{
    ASSERT_TRUE(button);
    g_signal_emit_by_name(button->gobj(), "clicked");
}

/// The shown label whose text starts with `prefix`.
inline Gtk::Label* findLabel(Gtk::Widget& root, const std::string& prefix)
{
    std::vector<Gtk::Widget*> widgets;
    mappedWidgets(root, widgets);
    for (auto* widget : widgets) {
        auto* label = dynamic_cast<Gtk::Label*>(widget);
        if (label && std::string(label->get_text()).rfind(prefix, 0) == 0) return label;
    }
    return nullptr;
}

template <class Widget>
Widget* findFirst(Gtk::Widget& root)
{
    std::vector<Gtk::Widget*> widgets;
    mappedWidgets(root, widgets);
    for (auto* widget : widgets) {
        if (auto* found = dynamic_cast<Widget*>(widget)) return found;
    }
    return nullptr;
}

/// A workspace state on its hand-pumped loop and a plain window showing one
/// pane or sheet face; settle() runs both loops.
class SettingsPaneFixture {
public:
    SettingsPaneFixture()
    {
        window.set_default_size(900, 1100);
        window.set_child(scroller);
    }
    ~SettingsPaneFixture()
    {
        window.unset_child();
        window.destroy();
        settle([] { return false; }, std::chrono::milliseconds(50));
    }

    void show(Gtk::Widget* content)
    {
        scroller.set_child(*content);
        window.present();
        settle([&] { return content->get_mapped(); });
    }

    /// Runs the state's loop and GTK's until `done` holds; false after `limit`.
    bool settle(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            const bool ran = harness.main.runUntilIdle() > 0;
            bool gtk = false;
            while (g_main_context_iteration(nullptr, FALSE)) gtk = true;
            if (!ran && !gtk) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    /// Saves the window as `name` once what both loops have ready has run
    /// and the window has drawn two more frames.
    bool screenshot(const std::string& name)
    {
        harness.main.runUntilIdle();
        sorvane::test::drainMainContext();
        return sorvane::test::saveScreenshot(GTK_WIDGET(window.gobj()), name);
    }

    WorkspaceStateHarness harness;
    Gtk::Window window;
    Gtk::ScrolledWindow scroller;
};

/// git with the given arguments; the run's status and output.
inline sorvane::test::ProgramRun git(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"/usr/bin/git"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto environment = sorvane::test::environmentWithout({"GIT_DIR", "GIT_WORK_TREE"});
    environment.push_back("GIT_AUTHOR_NAME=Test");
    environment.push_back("GIT_AUTHOR_EMAIL=test@example.com");
    environment.push_back("GIT_COMMITTER_NAME=Test");
    environment.push_back("GIT_COMMITTER_EMAIL=test@example.com");
    return sorvane::test::runProgram(argv, environment);
}

}  // namespace sorvane::workspace::test
