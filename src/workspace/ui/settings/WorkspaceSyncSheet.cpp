/*
 * Provides two sheets on a common scrolling base: one clones a remote into a local folder, the
 * other explains a paused sync and offers a task text to copy. The base catches Escape, Return and
 * the window's close request and passes them to the virtual escape() and enter(). The restore face
 * keeps its widgets and updates them in refresh(), while the conflict face throws its content away
 * and builds it anew when the sync state changes. Both leave through close(), which clears the
 * sheet in the state and then tells onSheet.
 */
#include "workspace/ui/settings/SettingsPanes.h"

#include "workspace/ui/settings/SettingsPaneStyle.h"
#include "workspace/ui/settings/model/SyncSheetTexts.h"
#include "workspace/ui/style/SheetReturnKey.h"

#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <memory>

namespace sorvane::workspace {

namespace {

namespace style = settings_style;

// Folder name put into the task text that the demo shows.
constexpr const char* kSampleFolderName = "vesk-markdowns";

// The frame both faces share: a vertical scroll view over one column.
class WorkspaceSyncSheet : public Gtk::ScrolledWindow {
protected:
    // The inset is the left and right margin of the column, the one measure in which the two faces
    // differ.
    WorkspaceSyncSheet(WorkspaceState& state, int inset) : state_(state)
    {
        style::installStyle();
        // With no horizontal scrolling, long texts have to wrap or be shortened to fit the width.
        set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        add_css_class("workspace-sheet");
        column_.set_margin_start(inset);
        column_.set_margin_end(inset);
        column_.set_margin_top(42);
        column_.set_margin_bottom(30);
        set_child(column_);
        // Escape and Return reach the face wherever the focus is in its window.
        auto keys = Gtk::EventControllerKey::create();
        // The capture phase runs from the window down to the focused widget, so the sheet sees a
        // key before an entry or button can use it.
        keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        keys->signal_key_pressed().connect(sigc::mem_fun(*this, &WorkspaceSyncSheet::keyPressed), false);
        // Closing the window is Escape: the state forgets the sheet, so a later
        // pause opens the conflict face again and a running clone stops.
        signal_realize().connect([this, keys] {
            if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) {
                window->add_controller(keys);
                windowKeys_ = keys;
                windowClose_ = window->signal_close_request().connect(
                    [this] {
                        // Returning true stops GTK from closing the window by itself. The closing
                        // goes through escape() and onSheet instead, so the state and the screen
                        // agree.
                        escape();
                        return true;
                    },
                    false);
            }
        });
        // Undoes the realize step. The window can outlive the face, and a controller or close
        // handler left on it would call into a destroyed object.
        signal_unrealize().connect([this] {
            if (auto* window = dynamic_cast<Gtk::Window*>(get_root()); window && windowKeys_) {
                window->remove_controller(windowKeys_);
            }
            windowKeys_.reset();
            windowClose_.disconnect();
        });
    }

    // Runs for the Escape key and for the window's close request, so it has to leave the sheet in
    // either case.
    virtual void escape() = 0;
    // Returns whether Return was used up. With false the key travels on to the focused widget.
    virtual bool enter() { return false; }

    // The state is cleared before the callback, so onSheet already finds no sheet set. The
    // callback may take the face down, so callers do their work on the face before this call.
    void close()
    {
        state_.sheet.set(std::nullopt);
        if (state_.onSheet) state_.onSheet(std::nullopt);
    }

    Gtk::Label* caption(const std::string& text)
    {
        auto* label = style::note(text, 13);
        label->set_margin_bottom(14);
        return label;
    }

    WorkspaceState& state_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 0};

private:
    // True consumes the key and false passes it on. Modifiers are ignored, so Shift with Escape
    // acts like Escape alone.
    bool keyPressed(guint key, guint, Gdk::ModifierType)
    {
        if (key == GDK_KEY_Escape) {
            escape();
            return true;
        }
        // The keypad's Enter has a key value of its own and has to be tested beside Return.
        if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter) return false;
        // A focused button (Cancel, the folder link) is pressed by Return itself.
        auto* window = dynamic_cast<Gtk::Window*>(get_root());
        if (window && !ui::returnConfirmsSheet(*window)) return false;
        return enter();
    }

    // Set while the controller is attached to a window; empty otherwise.
    Glib::RefPtr<Gtk::EventControllerKey> windowKeys_;
    sigc::connection windowClose_;
};

// Asks for a remote address and a target folder, then leaves the cloning to the state and follows
// isCloning to show progress.
class RestoreFace final : public WorkspaceSyncSheet {
public:
    explicit RestoreFace(WorkspaceState& state) : WorkspaceSyncSheet(state, 100)
    {
        column_.append(*caption("另一台电脑 · 第一次打开"));
        column_.append(*style::paneTitle("把云端资料带到这台电脑", "填入你同步使用的 Git 远端，再选一个本地保存位置。\n"
                                                                 "以后阅读、搜索和用 Agent 修改的，都是这里的本地文件。"));
        auto* rows = style::group();
        rows->set_margin_top(10);
        urlEntry_.set_placeholder_text("https://github.com/用户/仓库.git");
        urlEntry_.set_hexpand(true);
        style::settingRow(*rows, "远端仓库", 110, false)->append(urlEntry_);
        auto* destinationRow = style::settingRow(*rows, "保存到本机", 110, true);
        destinationText_ = style::note("", 13);
        // Keeps a long path on one line and cuts it in the middle, so its start and its last
        // folder stay readable.
        destinationText_->set_wrap(false);
        destinationText_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        destinationText_->set_hexpand(true);
        destinationRow->append(*destinationText_);
        chooseLink_ = style::link("");
        chooseLink_->signal_clicked().connect(sigc::mem_fun(*this, &RestoreFace::chooseDestination));
        destinationRow->append(*chooseLink_);
        column_.append(*rows);
        auto* hint = style::note("目标文件夹必须为空或不存在；克隆只下载远端内容，不会覆盖任何已有文件。\n"
                                 "需要 HTTPS 认证时使用设置中保存的令牌，或在「云端同步」设置里先保存。",
                                 13);
        hint->set_margin_top(28);
        column_.append(*hint);

        auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        buttons->set_margin_top(30);
        buttons->append(*style::spacer());
        cancelButton_.set_label("取消");
        buttons->append(cancelButton_);
        downloadButton_.add_css_class("suggested-action");
        auto* downloadFace = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        downloadFace->append(spinner_);
        downloadFace->append(downloadLabel_);
        // The button gets a box as its child so that the spinner and the label can stand side by
        // side.
        downloadButton_.set_child(*downloadFace);
        buttons->append(downloadButton_);
        column_.append(*buttons);

        urlEntry_.signal_changed().connect(sigc::mem_fun(*this, &RestoreFace::refresh));
        // Reached when the base has let Return through to the entry. A Return that enter() has
        // already used is consumed in the capture phase and never arrives here, so one key press
        // does not start two clones.
        urlEntry_.signal_activate().connect([this] { enter(); });
        cancelButton_.signal_clicked().connect(sigc::mem_fun(*this, &RestoreFace::escape));
        downloadButton_.signal_clicked().connect(sigc::mem_fun(*this, &RestoreFace::startClone));
        state_.isCloning.changed().connect(sigc::mem_fun(*this, &RestoreFace::refresh));
        refresh();
    }

    void escape() override
    {
        // The cloner removes what it made once git has stopped; a new clone
        // waits for that.
        state_.cloneTask.cancel();
        // The flag is cleared while the face still exists, since its change signal runs refresh();
        // close() comes last.
        state_.isCloning.set(false);
        close();
    }

    // The button's sensitivity, set in refresh(), serves as the test, so the keyboard can start a
    // clone just when the pointer could. This also stops a second start while one is running.
    bool enter() override
    {
        if (!downloadButton_.get_sensitive()) return false;
        startClone();
        return true;
    }

private:
    void startClone()
    {
        // No folder has been chosen yet, and reading the empty optional would be undefined
        // behaviour.
        if (!destination_) return;
        state_.cloneRemote(urlEntry_.get_text(), *destination_);
    }

    // The answer arrives through a callback, possibly after the sheet is gone. The callback
    // therefore holds a weak pointer to alive_ and checks it before it touches any member.
    void chooseDestination()
    {
        auto picker = state_.dependencies().folderPicker;
        if (!picker) return;
        picker->chooseFolder("选择保存位置", "选择保存位置",
                             [this, alive = std::weak_ptr<bool>(alive_)](std::optional<std::filesystem::path> folder) {
                                 if (alive.expired()) return;
                                 // An empty answer means no folder was picked; an earlier choice
                                 // then stays in place.
                                 if (folder) destination_ = std::move(folder);
                                 refresh();
                                 // Brings the sheet's window to the front again after the picker.
                                 if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) window->present();
                             });
    }

    // Derives the whole look from three inputs: the chosen folder, the address and isCloning. Run
    // it after a change to any of them; the folder has no signal, so chooseDestination() calls it
    // directly.
    void refresh()
    {
        destinationText_->set_text(restoreDestinationText(destination_));
        chooseLink_->set_label(restoreChooseLinkTitle(destination_));
        const bool cloning = state_.isCloning.get();
        spinner_.set_visible(cloning);
        spinner_.set_spinning(cloning);
        downloadLabel_.set_text(cloning ? "正在克隆…" : "下载并打开");
        downloadButton_.set_sensitive(canStartRestore(cloning, urlEntry_.get_text(), destination_));
    }

    // Its value is never read. It exists to expire with the face, which tells a late picker
    // callback that the captured this is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<std::filesystem::path> destination_;
    Gtk::Entry urlEntry_;
    Gtk::Label* destinationText_ = nullptr;
    Gtk::Button* chooseLink_ = nullptr;
    Gtk::Button cancelButton_;
    Gtk::Button downloadButton_;
    Gtk::Spinner spinner_;
    Gtk::Label downloadLabel_;
};

// Shows the current pause, or a staged one while the sample library is open.
class ConflictFace final : public WorkspaceSyncSheet {
public:
    explicit ConflictFace(WorkspaceState& state) : WorkspaceSyncSheet(state, 80)
    {
        state_.syncUI.changed().connect(sigc::mem_fun(*this, &ConflictFace::scheduleRebuild));
        state_.usingSample.changed().connect(sigc::mem_fun(*this, &ConflictFace::scheduleRebuild));
        rebuild();
    }

    void escape() override { close(); }

private:
    // Rebuilding destroys the buttons, and the state can change from within a button's own click
    // handler, so the work waits for the idle loop. Further changes before that turn add nothing:
    // three changes in a row lead to one rebuild, which reads the latest state.
    void scheduleRebuild()
    {
        if (pending_.connected()) return;
        pending_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &ConflictFace::rebuildOnIdle));
    }

    bool rebuildOnIdle()
    {
        rebuild();
        // False removes the idle source, so pending_ no longer counts as connected and the next
        // change can schedule again.
        return false;
    }

    static Gtk::Widget* fileEntry(const std::string& path)
    {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name("text-x-generic-symbolic");
        line->append(*icon);
        // Paths come from the repository: shown as text, never as markup.
        auto* label = style::note(path, 13);
        label->set_use_markup(false);
        line->append(*label);
        return line;
    }

    static Gtk::Widget* taskCard(const std::string& task)
    {
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
        card->add_css_class("workspace-task-card");
        card->append(*style::text("给 Agent 的任务", "size-14-semibold"));
        auto* text = Gtk::make_managed<Gtk::Label>();
        text->set_use_markup(false);
        text->set_text(task);
        text->set_selectable(true);
        // Selectable by the pointer without taking the focus, which would
        // select the whole task when the sheet opens.
        text->set_focusable(false);
        text->set_wrap(true);
        // Breaks inside a word when needed, since a path in the task may have no spaces and the
        // sheet cannot scroll sideways.
        text->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        text->set_xalign(0);
        text->add_css_class("workspace-monospace");
        text->set_name("agent-task");
        card->append(*text);
        return card;
    }

    // The caller supplies the copy and recheck actions, which differ between live and demo
    // content; postponing is the same for both and just closes the sheet.
    Gtk::Box* buttonRow(std::function<void()> copy, std::function<void()> recheck)
    {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        row->set_margin_top(28);
        auto* copyButton = Gtk::make_managed<Gtk::Button>("复制给 Agent 的任务");
        copyButton->add_css_class("suggested-action");
        copyButton->signal_clicked().connect(std::move(copy));
        auto* recheckButton = Gtk::make_managed<Gtk::Button>("重新检查");
        recheckButton->signal_clicked().connect(std::move(recheck));
        auto* later = Gtk::make_managed<Gtk::Button>("稍后处理");
        later->set_has_frame(false);
        later->add_css_class("dimmed");
        later->signal_clicked().connect(sigc::mem_fun(*this, &ConflictFace::escape));
        row->append(*copyButton);
        row->append(*recheckButton);
        row->append(*style::spacer());
        row->append(*later);
        return row;
    }

    // Starts from an empty column each time. The removed children are managed and not referenced
    // elsewhere, so they are freed here; keep no pointer to them across a rebuild.
    void rebuild()
    {
        while (auto* child = column_.get_first_child()) column_.remove(*child);
        column_.append(*caption("云端同步已暂停 · 本地阅读仍可使用"));
        if (state_.usingSample.get()) {
            demoContent();
        } else {
            liveContent();
        }
    }

    // Reads the pause once and builds everything from that value. There may be none, for example
    // when it was resolved while the sheet was open, and the code after the early return relies on
    // having one.
    void liveContent()
    {
        const auto pause = state_.syncPause();
        column_.append(*style::paneTitle(pauseTitle(pause), "同步在下面这些文件上停了下来。把任务交给你常用的 Agent，\n"
                                                            "处理好后回来重新检查，就能继续同步。应用不会替你选择或丢弃任何内容。"));
        if (!pause) {
            auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
            empty->set_margin_top(30);
            empty->set_margin_bottom(30);
            auto* icon = Gtk::make_managed<Gtk::Image>();
            icon->set_from_icon_name("object-select-symbolic");
            icon->set_pixel_size(32);
            empty->append(*icon);
            auto* title = style::text("没有需要处理的暂停", "size-16-semibold");
            title->set_halign(Gtk::Align::CENTER);
            empty->append(*title);
            auto* description = style::note("当前没有同步暂停事项。", 13);
            description->set_halign(Gtk::Align::CENTER);
            empty->append(*description);
            column_.append(*empty);
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
            row->append(*style::spacer());
            auto* closeButton = Gtk::make_managed<Gtk::Button>("关闭");
            closeButton->signal_clicked().connect(sigc::mem_fun(*this, &ConflictFace::escape));
            row->append(*closeButton);
            column_.append(*row);
            return;
        }
        // Skipping an empty list also avoids the blank margin its box would leave.
        if (!pause->affectedPaths.empty()) {
            auto* files = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
            files->set_margin_bottom(24);
            for (const auto& path : pause->affectedPaths) files->append(*fileEntry(path));
            column_.append(*files);
        }
        column_.append(*taskCard(pause->agentPrompt));
        auto* hint = style::note("在 Codex 等工具中打开该文件夹，粘贴任务即可。复制内容来自真实的仓库状态。", 13);
        hint->set_margin_top(20);
        column_.append(*hint);
        // The copy action asks the state at the time of the click and does not use the text shown
        // on the card.
        column_.append(*buttonRow([this] { state_.copySyncAgentTask(); },
                                  [this] {
                                      // The sheet is closed before the sync starts. In the other
                                      // order, a new pause reported at once could open this sheet,
                                      // and close() would dismiss it again.
                                      close();
                                      state_.syncNow();
                                  }));
    }

    // Fixed content for the sample library. Its recheck button starts no sync: it closes the sheet
    // and sets a status text.
    void demoContent()
    {
        column_.append(*style::paneTitle("两台电脑修改了同一份资料", "有一处内容需要判断如何合并。把下面的任务交给你常用的 Agent，\n"
                                                                   "处理好后回来重新检查，就能继续同步。"));
        auto* file = fileEntry("内容与营销 / README.md");
        file->set_margin_bottom(24);
        column_.append(*file);
        column_.append(*taskCard(demoConflictTaskText(kSampleFolderName)));
        auto* hint = style::note("在 Codex 等工具中打开该文件夹，粘贴复制的任务即可。\n复制内容会附带文件夹路径和当前冲突状态。", 13);
        hint->set_margin_top(20);
        column_.append(*hint);
        column_.append(*buttonRow([this] { state_.copyDemoSyncAgentTask(); },
                                  [this] {
                                      close();
                                      state_.syncStatus.set("冲突已解决（演示）");
                                  }));
        auto* note = style::demoNote("冲突场景演示 · 未执行 Git pull，也未检查真实文件夹状态");
        note->set_margin_top(26);
        column_.append(*note);
    }

    // The scheduled rebuild, connected from the first change until the idle handler has run.
    sigc::connection pending_;
};

}  // namespace

// Both factories return managed widgets, so the caller has to give them a parent, and the state
// must outlive them.
Gtk::Widget* makeRestoreFromRemoteSheet(WorkspaceState& state) { return Gtk::make_managed<RestoreFace>(state); }

Gtk::Widget* makeSyncConflictSheet(WorkspaceState& state) { return Gtk::make_managed<ConflictFace>(state); }

}  // namespace sorvane::workspace
