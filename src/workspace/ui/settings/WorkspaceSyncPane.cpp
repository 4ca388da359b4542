/*
 * Builds the settings pane for Git sync and keeps its widgets in step with the shared
 * WorkspaceState. The constructor lays out the rows, connects the controls, subscribes to the
 * state and then runs refresh() once. After that, an edit is handed to the state, and a change
 * signal from the state runs refresh(), which copies the state back into the widgets. The
 * refreshing_ flag breaks this circle, so that a value written by refresh() is not taken for an
 * edit. The access token goes its own way, through callbacks given to a WorkspaceTokenRow.
 */
#include "workspace/ui/settings/SettingsPanes.h"

#include "workspace/library/WorkspaceCredentialKeys.h"
#include "workspace/ui/settings/SettingsPaneStyle.h"
#include "workspace/ui/settings/WorkspaceTokenRow.h"
#include "workspace/ui/settings/model/SyncPaneTexts.h"

#include <gtkmm/entry.h>
#include <gtkmm/separator.h>
#include <gtkmm/switch.h>

namespace sorvane::workspace {

namespace {

namespace style = settings_style;

// The child widgets are managed by gtkmm and go away with their parents. The raw pointers kept in
// the members just borrow them.
class WorkspaceSyncPane final : public Gtk::Box {
public:
    explicit WorkspaceSyncPane(WorkspaceState& state) : Gtk::Box(Gtk::Orientation::VERTICAL, 0), state_(state)
    {
        style::installStyle();
        add_css_class("workspace-pane");
        append(*style::paneTitle("云端同步", "把资料备份到你自己的 Git 远端，也能在另一台电脑继续使用。\n"
                                             "仅在你明确开启后才会执行提交、拉取或推送；未开启时只读取状态。"));

        auto* repository = style::group();
        repository->set_margin_bottom(16);
        auto* enableRow = style::settingRow(*repository, "启用同步", 110, false);
        enableSwitch_ = Gtk::make_managed<Gtk::Switch>();
        enableSwitch_->set_valign(Gtk::Align::CENTER);
        enableRow->append(*style::text("允许此应用执行 Git 同步", "size-13"));
        enableRow->append(*enableSwitch_);
        auto* folderRow = style::settingRow(*repository, "本机文件夹", 110, false);
        folderText_ = style::note("", 13);
        folderRow->append(*folderText_);
        folderRow->append(*style::spacer());
        auto* showFolder = style::link("查看位置");
        // This opens no file manager: it asks the state to show the folders pane of the settings
        // instead.
        showFolder->signal_clicked().connect([this] { state_.settingsPane.set(WorkspaceSettingsPane::folders); });
        folderRow->append(*showFolder);
        auto* remoteRow = style::settingRow(*repository, "远端仓库", 110, true);
        remoteEntry_ = entry("https://github.com/用户/仓库.git", 320);
        remoteRow->append(*remoteEntry_);
        append(*repository);

        auto* identity = style::group();
        identity->set_margin_bottom(16);
        // The assignment inside the argument keeps the pointer for storeFields() and refresh()
        // while the same widget goes into the row.
        style::settingRow(*identity, "提交署名", 110, false)->append(*(nameEntry_ = entry("名字", 140)));
        style::settingRow(*identity, "邮箱", 110, true)->append(*(emailEntry_ = entry("you@example.com", 220)));
        append(*identity);

        auto* token = style::group();
        // The row is not told which secret it edits. The callbacks answer whether a token exists,
        // save one and delete it; the last two return an error text, or nullopt on success.
        tokenRow_ = Gtk::make_managed<WorkspaceTokenRow>(
            state_, TokenRowSecret{"个人访问令牌（PAT，可选）", 220, [this] { return state_.hasSyncToken(); },
                                   [this](const std::string& entered) { return state_.saveSyncToken(entered); },
                                   [this] { return removeToken(); }});
        style::settingRow(*token, "HTTPS 令牌", 110, true)->append(*tokenRow_);
        append(*token);
        // The token row creates this widget but does not place it, so the pane has to append it,
        // here below the group.
        append(tokenRow_->errorRow());
        auto* tokenNote = style::note("令牌只保存在系统密钥环，仅用于本仓库的拉取与推送；不使用则沿用系统已有凭据（SSH 等）。");
        tokenNote->set_margin_top(12);
        tokenNote->set_margin_bottom(18);
        append(*tokenNote);

        auto* actionRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 24);
        actionRow->set_margin_top(20);
        actionRow->set_margin_bottom(20);
        auto* statusColumn = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        statusTitle_ = style::text("", "size-16-semibold");
        statusColumn->append(*statusTitle_);
        statusColumn->append(*style::note("同步前会先安全快照本地修改；出现冲突立即暂停，交给你或 Agent 处理，绝不丢弃内容。", 13));
        statusColumn->set_hexpand(true);
        actionRow->append(*statusColumn);
        syncButton_ = Gtk::make_managed<Gtk::Button>("立即同步");
        syncButton_->add_css_class("suggested-action");
        syncButton_->set_valign(Gtk::Align::CENTER);
        cancelButton_ = Gtk::make_managed<Gtk::Button>("取消");
        cancelButton_->set_has_frame(false);
        cancelButton_->set_valign(Gtk::Align::CENTER);
        actionRow->append(*syncButton_);
        actionRow->append(*cancelButton_);
        append(*actionRow);
        append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

        auto* automaticRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        automaticRow->set_margin_top(20);
        automaticRow->set_margin_bottom(20);
        auto* automaticColumn = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 7);
        automaticColumn->set_hexpand(true);
        automaticColumn->append(*style::text("自动同步", "size-14"));
        automaticColumn->append(*style::note("开启后每 5 分钟自动同步一次（仍遵守上面的安全规则）。", 13));
        automaticSwitch_ = Gtk::make_managed<Gtk::Switch>();
        automaticSwitch_->set_valign(Gtk::Align::CENTER);
        automaticRow->append(*automaticColumn);
        automaticRow->append(*automaticSwitch_);
        append(*automaticRow);
        append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

        auto* restore = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
        restore->set_margin_top(20);
        restore->append(*style::text("在另一台电脑继续使用", "size-15-semibold"));
        restore->append(*style::note("在新电脑的欢迎页选择「从云端打开」，填入远端地址并选择保存位置即可。", 13));
        auto* restoreLink = style::link("从云端打开已有资料…");
        restoreLink->set_halign(Gtk::Align::START);
        restoreLink->signal_clicked().connect([this] {
            // The value is set before the callback runs, so onSheet finds the state already naming
            // the restore sheet. The callback may be unset, hence the test.
            state_.sheet.set(WorkspaceSheet::restore);
            if (state_.onSheet) state_.onSheet(WorkspaceSheet::restore);
        });
        restore->append(*restoreLink);
        append(*restore);
        demoNote_ = style::demoNote("当前查看的是示例资料；同步只作用于之后打开的真实 Git 仓库文件夹。");
        demoNote_->set_margin_top(24);
        append(*demoNote_);

        // The property signal fires for set_active() as well as for a click; the flag tells the
        // two apart.
        enableSwitch_->property_active().signal_changed().connect([this] {
            if (!refreshing_) state_.setSyncEnabled(enableSwitch_->get_active());
        });
        // A change in one field saves all three together, once per edit, because they share one
        // handler.
        for (auto* field : {remoteEntry_, nameEntry_, emailEntry_}) {
            field->signal_changed().connect(sigc::mem_fun(*this, &WorkspaceSyncPane::storeFields));
        }
        syncButton_->signal_clicked().connect([this] { state_.syncNow(); });
        cancelButton_->signal_clicked().connect([this] { state_.cancelSync(); });
        // The setting is stored first, then announced, and the schedule is updated last, when both
        // places hold the new value. If the announcement runs refresh(), the switch is set to the
        // value it already has, so no second change signal follows.
        automaticSwitch_->property_active().signal_changed().connect([this] {
            if (refreshing_) return;
            const bool on = automaticSwitch_->get_active();
            state_.settings.defaults()->setBool("Workspace.sync.automatic", on);
            state_.syncAutomaticUI.set(on);
            state_.scheduleAutomaticSync();
        });
        for (auto* signal : {&state_.syncEnabledUI.changed(), &state_.syncAutomaticUI.changed(),
                             &state_.usingSample.changed()}) {
            signal->connect(sigc::mem_fun(*this, &WorkspaceSyncPane::refresh));
        }
        state_.syncUI.changed().connect(sigc::mem_fun(*this, &WorkspaceSyncPane::refresh));
        state_.folderName.changed().connect(sigc::mem_fun(*this, &WorkspaceSyncPane::refresh));
        // The folder text and the sync button both depend on hasLibrarySnapshot(), so a change of
        // the tree has to run refresh() as well.
        state_.libraryTree.changed().connect(sigc::mem_fun(*this, &WorkspaceSyncPane::refresh));
        refresh();
    }

private:
    // The entry is managed, so it needs a parent to own it. The width is a minimum, and -1 leaves
    // the height to GTK.
    static Gtk::Entry* entry(const std::string& placeholder, int width)
    {
        auto* field = Gtk::make_managed<Gtk::Entry>();
        field->set_placeholder_text(placeholder);
        field->set_size_request(width, -1);
        field->set_valign(Gtk::Align::CENTER);
        return field;
    }

    // A setting that was never written reads as an empty string, which matches an empty field in
    // refresh().
    std::string stored(const char* key) const { return state_.settings.defaults()->stringValue(key).value_or(""); }

    // Must do nothing during refresh(), which fills the fields one after another. Without the
    // test, setting the remote first would save it together with a name and an email that are
    // still blank, and wipe the stored ones.
    void storeFields()
    {
        if (refreshing_) return;
        state_.saveSyncSettings(remoteEntry_->get_text(), nameEntry_->get_text(), emailEntry_->get_text());
    }

    // The presence of the token is read again even when the removal fails, so the row shows what
    // is really stored. The error text goes back to the token row, which displays it.
    std::optional<std::string> removeToken()
    {
        const auto key = syncTokenCredential();
        auto status = state_.credentials->remove(key.service, key.account);
        state_.refreshCredentialPresence();
        if (!status) return status.error().description();
        return std::nullopt;
    }

    void refresh()
    {
        // From here to the end of the method the change handlers of the switches and fields return
        // at once.
        refreshing_ = true;
        enableSwitch_->set_active(state_.syncEnabledUI.get());
        folderText_->set_text(syncFolderText(state_.hasLibrarySnapshot(), state_.folderName.get()));
        const std::pair<Gtk::Entry*, const char*> fields[] = {{remoteEntry_, "Workspace.sync.remoteURL"},
                                                              {nameEntry_, "Workspace.sync.identityName"},
                                                              {emailEntry_, "Workspace.sync.identityEmail"}};
        for (const auto& [field, key] : fields) {
            // The state may store another text than the one typed (a remote
            // without its password): the field keeps what the user is typing.
            const bool typing = (field->get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN;
            // The comparison avoids a needless set_text(), which would move the cursor.
            // FOCUS_WITHIN is tested because the keyboard focus of a GTK 4 entry sits on its inner
            // text widget, not on the entry itself.
            if (!typing && field->get_text().raw() != stored(key)) field->set_text(stored(key));
        }
        statusTitle_->set_text(syncStatusTitle(state_.syncUI.get()));
        // Sync and cancel share one place: exactly one of them is visible, chosen by the current
        // sync state.
        const bool running = syncOffersCancel(state_.syncUI.get());
        cancelButton_->set_visible(running);
        syncButton_->set_visible(!running);
        syncButton_->set_sensitive(canSyncNow(state_.settings.syncEnabled(), state_.hasLibrarySnapshot()));
        automaticSwitch_->set_active(state_.syncAutomaticUI.get());
        demoNote_->set_visible(state_.usingSample.get());
        tokenRow_->refresh();
        refreshing_ = false;
    }

    WorkspaceState& state_;
    // This is a plain flag and not a counter, so a refresh() nested in another would clear it too
    // early. The guarded handlers return before they touch the state, which keeps their signals
    // from causing that.
    bool refreshing_ = false;
    Gtk::Switch* enableSwitch_ = nullptr;
    Gtk::Label* folderText_ = nullptr;
    Gtk::Entry* remoteEntry_ = nullptr;
    Gtk::Entry* nameEntry_ = nullptr;
    Gtk::Entry* emailEntry_ = nullptr;
    WorkspaceTokenRow* tokenRow_ = nullptr;
    Gtk::Label* statusTitle_ = nullptr;
    Gtk::Button* syncButton_ = nullptr;
    Gtk::Button* cancelButton_ = nullptr;
    Gtk::Switch* automaticSwitch_ = nullptr;
    Gtk::Label* demoNote_ = nullptr;
};

}  // namespace

// The widget is managed: the caller has to put it into a parent, which then owns it. The state
// must outlive the pane, which keeps a reference.
Gtk::Widget* makeSyncPane(WorkspaceState& state) { return Gtk::make_managed<WorkspaceSyncPane>(state); }

}  // namespace sorvane::workspace
