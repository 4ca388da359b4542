/*
 * Collects a GitHub user name, a target folder and an optional token, starts or cancels the import
 * of starred projects, and shows how the run is going. User name and run live in WorkspaceState,
 * while a folder picked here is held by the pane and handed over when the import starts. State
 * signals queue one idle refresh, which updates the fields and redraws the status box. The folder
 * dialog answers later and refreshes directly, once it has checked that the pane still exists.
 */
#include "workspace/ui/settings/SettingsPanes.h"

#include "workspace/library/WorkspaceCredentialKeys.h"
#include "workspace/ui/settings/SettingsPaneStyle.h"
#include "workspace/ui/settings/WorkspaceTokenRow.h"
#include "workspace/ui/settings/model/StarsPaneTexts.h"

#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/spinner.h>

namespace sorvane::workspace {

namespace {

namespace style = settings_style;

class WorkspaceStarsPane final : public Gtk::Box {
public:
    explicit WorkspaceStarsPane(WorkspaceState& state) : Gtk::Box(Gtk::Orientation::VERTICAL, 0), state_(state)
    {
        style::installStyle();
        add_css_class("workspace-pane");
        append(*style::paneTitle("找回你收藏过的项目", "忘了项目叫什么？把 GitHub 收藏导入本地，\n"
                                                       "以后就像搜文档一样，找回当时收藏的工具。"));
        auto* steps = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
        steps->set_margin_bottom(24);
        auto* first = style::text("1　输入用户名", "size-13");
        first->add_css_class("workspace-accent");
        steps->append(*first);
        // The arrow goes in before each later step, so none is left at the end of the row. The
        // accent on the first step is fixed and does not follow the run.
        for (const char* step : {"2　导入项目介绍", "3　搜索收藏"}) {
            auto* arrow = style::text("→", "size-13");
            arrow->add_css_class("workspace-tertiary");
            steps->append(*arrow);
            steps->append(*style::text(step, "size-13"));
        }
        append(*steps);

        auto* rows = style::group();
        usernameEntry_ = Gtk::make_managed<Gtk::Entry>();
        usernameEntry_->set_placeholder_text("用户名");
        usernameEntry_->set_hexpand(true);
        style::settingRow(*rows, "GitHub 用户名", 110, false)->append(*usernameEntry_);
        auto* destinationRow = style::settingRow(*rows, "保存到本机", 110, false);
        destinationText_ = style::text("", "size-13");
        destinationText_->set_wrap(true);
        destinationText_->set_lines(2);
        destinationText_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        destinationRow->append(*destinationText_);
        destinationRow->append(*style::spacer());
        chooseLink_ = style::link("选择…");
        chooseLink_->signal_clicked().connect(sigc::mem_fun(*this, &WorkspaceStarsPane::chooseDestination));
        destinationRow->append(*chooseLink_);
        // The row learns through these callbacks whether a token is stored and how to save or
        // remove it. They capture the pane, so the row must stay inside it.
        tokenRow_ = Gtk::make_managed<WorkspaceTokenRow>(
            state_, TokenRowSecret{"提高限额，可选", 200, [this] { return state_.hasStarsToken(); },
                                   [this](const std::string& entered) { return state_.saveStarsToken(entered); },
                                   [this] { return removeToken(); }});
        style::settingRow(*rows, "访问令牌（可选）", 110, false)->append(*tokenRow_);
        auto* contents = style::note("项目名称、介绍、README 与 GitHub 链接", 13);
        style::settingRow(*rows, "导入哪些内容", 110, true)->append(*contents);
        append(*rows);
        append(tokenRow_->errorRow());

        status_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        status_->set_margin_top(22);
        append(*status_);
        auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
        buttons->set_margin_top(20);
        importButton_ = Gtk::make_managed<Gtk::Button>("导入 GitHub 收藏");
        importButton_->add_css_class("suggested-action");
        cancelButton_ = Gtk::make_managed<Gtk::Button>("取消");
        cancelButton_->set_has_frame(false);
        buttons->append(*importButton_);
        buttons->append(*cancelButton_);
        append(*buttons);
        auto* limits = style::note("导入会真实访问 GitHub（未认证每小时 60 次请求；保存令牌可到 5000 次）。"
                                   "限流时显示等待秒数并自动重试；超出等待上限会停下，稍后重新运行将从已完成的进度继续。");
        limits->set_margin_top(12);
        append(*limits);
        demoNote_ = style::demoNote("当前查看的是示例资料；导入产物是普通 Markdown 文件，打开的资料库与搜索会自然纳入它们。");
        demoNote_->set_margin_top(22);
        append(*demoNote_);

        // refresh() also fires this signal when it sets the text; the guard keeps that from being
        // stored as an edit.
        usernameEntry_->signal_changed().connect([this] {
            if (!refreshing_) state_.setStarsUsername(usernameEntry_->get_text());
        });
        importButton_->signal_clicked().connect([this] {
            // The name comes from the state, not the entry: the handler above has already passed
            // each edit on. refresh() judges the button by the same two values.
            state_.startStarsImport(state_.starsUsername.get(), destinationFolder());
        });
        cancelButton_->signal_clicked().connect([this] { state_.cancelStarsImport(false); });
        // Edits in the entry come back through this signal too. The refresh they queue finds entry
        // and state equal and leaves the text alone.
        state_.starsUsername.changed().connect(sigc::mem_fun(*this, &WorkspaceStarsPane::scheduleRefresh));
        state_.starsRun.changed().connect(sigc::mem_fun(*this, &WorkspaceStarsPane::scheduleRefresh));
        state_.usingSample.changed().connect(sigc::mem_fun(*this, &WorkspaceStarsPane::scheduleRefresh));
        // The default destination is worked out from the library root, so opening another library
        // can change the label and whether an import is possible.
        state_.libraryTree.changed().connect(sigc::mem_fun(*this, &WorkspaceStarsPane::scheduleRefresh));
        refresh();
    }

private:
    // Without an open library the result is nullopt rather than an empty path, so the two cases
    // stay distinct for the default destination.
    std::optional<std::filesystem::path> libraryRoot() const
    {
        const auto& tree = state_.libraryTree.get();
        if (!tree) return std::nullopt;
        return tree->root;
    }

    // A folder picked in this pane wins. Otherwise the default is worked out from the library root
    // and the stored setting, with an empty string standing for a setting that has no value.
    std::string destinationText() const
    {
        if (destination_) return destination_->string();
        return defaultStarsDestinationText(
            libraryRoot(), state_.settings.defaults()->stringValue("Workspace.stars.destination").value_or(""));
    }

    // Falls back to the very text the label shows, so the import goes where the label says.
    std::filesystem::path destinationFolder() const { return destination_.value_or(destinationText()); }

    void chooseDestination()
    {
        auto picker = state_.dependencies().folderPicker;
        // Without a folder picker among the dependencies a press does nothing.
        if (!picker) return;
        picker->chooseFolder("选择保存位置", "选择 GitHub 收藏的保存位置",
                             [this, alive = std::weak_ptr<bool>(alive_)](std::optional<std::filesystem::path> folder) {
                                 // The dialog can outlive the pane, so this test must come before
                                 // any member is touched. A dialog closed without a folder keeps
                                 // the earlier choice.
                                 if (!folder || alive.expired()) return;
                                 destination_ = std::move(folder);
                                 // No signal reports a change of destination_, so the label and
                                 // the import button are brought up to date by hand.
                                 refresh();
                             });
    }

    // Gives the token row an error text, or nullopt when the removal worked.
    std::optional<std::string> removeToken()
    {
        const auto key = starsTokenCredential();
        auto status = state_.credentials->remove(key.service, key.account);
        // Runs before the result is looked at, so that the stored presence is read again after a
        // failed removal as well.
        state_.refreshCredentialPresence();
        if (!status) return status.error().description();
        return std::nullopt;
    }

    void scheduleRefresh()
    {
        // A request made while one is waiting can be dropped, as the waiting refresh reads the
        // latest values anyway. Ten progress updates in one turn cost one redraw.
        if (pendingRefresh_.connected()) return;
        pendingRefresh_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &WorkspaceStarsPane::refreshOnIdle));
    }

    bool refreshOnIdle()
    {
        refresh();
        // False ends the idle source, so the next signal can queue a refresh again.
        return false;
    }

    void refresh()
    {
        refreshing_ = true;
        // set_text() moves the cursor, so it is called only on a real difference; otherwise
        // someone typing in the middle of a name would lose their place after each key.
        if (usernameEntry_->get_text().raw() != state_.starsUsername.get()) usernameEntry_->set_text(state_.starsUsername.get());
        destinationText_->set_text(destinationText());
        chooseLink_->set_label(destination_ ? "更改…" : "选择…");

        while (auto* child = status_->get_first_child()) status_->remove(*child);
        // The box was emptied above and one branch fills it, so nothing of the former phase
        // remains. A value that is neither running, finished nor failed gets the idle text.
        const auto& run = state_.starsRun.get().value;
        if (const auto* running = std::get_if<StarsRunState::Running>(&run)) {
            auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
            auto* spinner = Gtk::make_managed<Gtk::Spinner>();
            spinner->start();
            line->append(*spinner);
            line->append(*style::note(starsProgressText(running->progress), 13));
            status_->append(*line);
        } else if (const auto* finished = std::get_if<StarsRunState::Finished>(&run)) {
            // Of three summary lines, the first is drawn as normal text and the other two as
            // smaller notes. Without lines the box stays empty.
            bool first = true;
            for (const auto& text : starsSummaryLines(finished->summary)) {
                status_->append(*(first ? style::text(text, "size-13") : style::note(text, 12)));
                first = false;
            }
        } else if (const auto* failed = std::get_if<StarsRunState::Failed>(&run)) {
            auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            auto* icon = Gtk::make_managed<Gtk::Image>();
            icon->set_from_icon_name("dialog-warning-symbolic");
            line->append(*icon);
            line->append(*style::note(failed->message, 13));
            status_->append(*line);
        } else {
            status_->append(*style::note(kStarsIdleText, 13));
        }
        // Uses the name and folder a click would send, so the button cannot be judged by other
        // values than the import gets.
        importButton_->set_sensitive(canImportStars(state_.starsUsername.get(), state_.starsRun.get(), destinationFolder()));
        cancelButton_->set_visible(std::holds_alternative<StarsRunState::Running>(run));
        demoNote_->set_visible(state_.usingSample.get());
        // No signal connected in this pane reports the token, so its row is refreshed along with
        // the rest.
        tokenRow_->refresh();
        refreshing_ = false;
    }

    WorkspaceState& state_;
    // Only weak copies leave the pane, so they expire when the pane's members are destroyed.
    // chooseDestination() relies on that.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Empty until a folder is picked, and empty again in a new pane; nothing here writes it to the
    // settings.
    std::optional<std::filesystem::path> destination_;
    bool refreshing_ = false;
    sigc::connection pendingRefresh_;
    Gtk::Entry* usernameEntry_ = nullptr;
    Gtk::Label* destinationText_ = nullptr;
    Gtk::Button* chooseLink_ = nullptr;
    WorkspaceTokenRow* tokenRow_ = nullptr;
    Gtk::Box* status_ = nullptr;
    Gtk::Button* importButton_ = nullptr;
    Gtk::Button* cancelButton_ = nullptr;
    Gtk::Label* demoNote_ = nullptr;
};

}  // namespace

Gtk::Widget* makeStarsPane(WorkspaceState& state) { return Gtk::make_managed<WorkspaceStarsPane>(state); }

}  // namespace sorvane::workspace
