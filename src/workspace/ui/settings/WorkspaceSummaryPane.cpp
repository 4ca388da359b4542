/*
 * Edits how document summaries are made, tests the connection to the remote service and starts
 * summaries for the open library. Control handlers write through WorkspaceState, and refresh()
 * reads settings and state back into the widgets while refreshing_ mutes those handlers, so the
 * pane keeps no second copy of the configuration. The connection check is a coroutine on the main
 * loop. Its message and model list stay local to the pane, and a list with entries turns the typed
 * model field into a picker.
 */
#include "workspace/ui/settings/SettingsPanes.h"

#include "platform/concurrency/TaskHandle.h"
#include "workspace/library/WorkspaceCredentialKeys.h"
#include "workspace/ui/settings/SettingsPaneStyle.h"
#include "workspace/ui/settings/WorkspaceTokenRow.h"
#include "workspace/ui/settings/model/SummaryPaneTexts.h"

#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/switch.h>

#include <memory>

namespace sorvane::workspace {

namespace {

namespace style = settings_style;

// Handlers use the selected position as an index into the table behind the options, so the options
// must be passed in that table's order. A width of 0 keeps the natural width; the -1 leaves the
// height to GTK.
Gtk::DropDown* dropDown(const std::vector<Glib::ustring>& options, int width)
{
    auto* picker = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(options));
    if (width > 0) picker->set_size_request(width, -1);
    picker->set_valign(Gtk::Align::CENTER);
    return picker;
}

// The controls are built once and never replaced; only the list inside modelPicker_ is swapped.
// That is why refresh() may run straight from a control's own handler, with no detour through an
// idle call.
class WorkspaceSummaryPane final : public Gtk::Box {
public:
    explicit WorkspaceSummaryPane(WorkspaceState& state) : Gtk::Box(Gtk::Orientation::VERTICAL, 0), state_(state)
    {
        style::installStyle();
        add_css_class("workspace-pane");
        append(*style::paneTitle("文档概述", "为每份文件生成一句中文说明，帮助你决定是否打开阅读。\n"
                                             "文档内 frontmatter 的 summary: 或同名 .summary.txt 会自动优先导入，无需任何模型。"));

        auto* switches = style::group();
        switches->set_margin_bottom(18);
        auto* enableRow = style::settingRow(*switches, "启用概述", 110, false);
        enableSwitch_ = Gtk::make_managed<Gtk::Switch>();
        enableSwitch_->set_valign(Gtk::Align::CENTER);
        enableRow->append(*style::text("生成并显示概述", "size-13"));
        enableRow->append(*enableSwitch_);
        auto* providerRow = style::settingRow(*switches, "生成方式", 110, true);
        std::vector<Glib::ustring> providers;
        // Position i in the picker stands for kSummaryProviderOptions[i]; the handler and
        // refresh() both count on it.
        for (const auto& [choice, title] : kSummaryProviderOptions) providers.emplace_back(title);
        providerPicker_ = dropDown(providers, 240);
        providerRow->append(*providerPicker_);
        append(*switches);

        auto* remote = style::group();
        auto* addressRow = style::settingRow(*remote, "服务地址", 110, false);
        addressEntry_ = Gtk::make_managed<Gtk::Entry>();
        addressEntry_->set_placeholder_text("https://api.example.com/v1");
        addressEntry_->set_size_request(320, -1);
        addressRow->append(*addressEntry_);
        auto* keyRow = style::settingRow(*remote, "API Key", 110, false);
        // The pane asks the state only whether a key is stored and never reads the key back. The
        // callbacks capture the pane, so the row must stay inside it.
        tokenRow_ = Gtk::make_managed<WorkspaceTokenRow>(
            state_, TokenRowSecret{"输入 API Key", 220, [this] { return state_.hasSummaryAPIKey(); },
                                   [this](const std::string& entered) { return state_.saveSummaryAPIKey(entered); },
                                   [this] { return state_.deleteSummaryAPIKey(); }});
        keyRow->append(*tokenRow_);
        auto* modelRow = style::settingRow(*remote, "生成模型", 110, true);
        modelEntry_ = Gtk::make_managed<Gtk::Entry>();
        modelEntry_->set_placeholder_text("模型名，如 gpt-4o-mini");
        modelEntry_->set_size_request(180, -1);
        // Empty until a check has found models; refresh() shows modelEntry_ in its place until
        // then.
        modelPicker_ = dropDown({}, 200);
        checkButton_ = Gtk::make_managed<Gtk::Button>("检测连接");
        checkButton_->set_valign(Gtk::Align::CENTER);
        spinner_ = Gtk::make_managed<Gtk::Spinner>();
        modelRow->append(*modelEntry_);
        modelRow->append(*modelPicker_);
        modelRow->append(*checkButton_);
        modelRow->append(*spinner_);
        append(*remote);
        append(tokenRow_->errorRow());
        connectionMessage_ = style::note("", 12);
        connectionMessage_->set_margin_top(8);
        append(*connectionMessage_);
        auto* keyNote = style::note("密钥保存在系统密钥环（本机、不同步）；选择「仅本次会话保存」后只存在内存中，退出即消失。");
        keyNote->set_margin_top(14);
        keyNote->set_margin_bottom(18);
        append(*keyNote);

        auto* outbound = style::group();
        outbound->set_margin_bottom(18);
        auto* outboundRow = style::settingRow(*outbound, "内容外发授权", 110, true);
        auto* outboundColumn = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        auto* outboundLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        outboundSwitch_ = Gtk::make_managed<Gtk::Switch>();
        outboundSwitch_->set_valign(Gtk::Align::CENTER);
        outboundLine->append(*style::text("允许把待生成概述的文档内容发送到已配置的 API", "size-13"));
        outboundLine->append(*outboundSwitch_);
        outboundColumn->append(*outboundLine);
        outboundColumn->append(*style::note("未开启时不会发出任何请求；本地模型与导入不受影响。"));
        outboundColumn->set_margin_top(8);
        outboundColumn->set_margin_bottom(8);
        outboundRow->append(*outboundColumn);
        append(*outbound);

        auto* preferences = style::group();
        preferences->set_margin_bottom(20);
        auto* languageRow = style::settingRow(*preferences, "生成语言", 110, false);
        languagePicker_ = dropDown({kSummaryLanguages.begin(), kSummaryLanguages.end()}, 0);
        languageRow->append(*languagePicker_);
        auto* lengthRow = style::settingRow(*preferences, "概述长度", 110, true);
        lengthPicker_ = dropDown({kSummaryLengthOptions.begin(), kSummaryLengthOptions.end()}, 220);
        lengthRow->append(*lengthPicker_);
        append(*preferences);

        auto* actionRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
        libraryButton_ = Gtk::make_managed<Gtk::Button>("为当前文件夹生成概述");
        libraryButton_->add_css_class("suggested-action");
        activityLine_ = style::note("", 12);
        activityLine_->set_wrap(false);
        activityLine_->set_ellipsize(Pango::EllipsizeMode::END);
        activityLine_->set_valign(Gtk::Align::CENTER);
        actionRow->append(*libraryButton_);
        actionRow->append(*activityLine_);
        append(*actionRow);
        hint_ = style::note("", 12);
        hint_->set_margin_top(12);
        append(*hint_);
        demoNote_ = style::demoNote("当前查看的是示例资料；以上配置会应用到之后打开的真实资料库。");
        demoNote_->set_margin_top(25);
        append(*demoNote_);

        // Comes after all controls exist and before the first refresh(), whose changes the
        // handlers ignore through refreshing_.
        connectControls();
        for (auto* signal : {&state_.summaryEnabledUI.changed(), &state_.usingSample.changed(),
                             &state_.summaryLibraryProgress.changed(), &state_.summaryAvailability.changed()}) {
            // refresh() may run here while the handler that caused the change is still active:
            // enableSwitch_ calls setSummaryEnabled(), and a change of summaryEnabledUI leads back
            // here. Setting the switch to the value it already has does no harm.
            signal->connect(sigc::mem_fun(*this, &WorkspaceSummaryPane::refresh));
        }
        state_.libraryTree.changed().connect(sigc::mem_fun(*this, &WorkspaceSummaryPane::refresh));
        refresh();
    }

    // Tells a check that is still waiting for the service not to touch the pane any more;
    // runCheck() reads this flag before each call to finishCheck().
    ~WorkspaceSummaryPane() override { *alive_ = false; }

private:
    // The fallback counts only when the key has no value; a stored empty string comes back empty.
    std::string stored(const char* key, const std::string& fallback = {}) const
    {
        return state_.settings.defaults()->stringValue(key).value_or(fallback);
    }

    void connectControls()
    {
        enableSwitch_->property_active().signal_changed().connect([this] {
            if (!refreshing_) state_.setSummaryEnabled(enableSwitch_->get_active());
        });
        providerPicker_->property_selected().signal_changed().connect([this] {
            // With nothing selected the position is GTK_INVALID_LIST_POSITION, the largest guint,
            // so the bound test filters out that case as well.
            const auto index = providerPicker_->get_selected();
            if (!refreshing_ && index < kSummaryProviderOptions.size()) {
                state_.setSummaryProvider(kSummaryProviderOptions[index].first);
            }
        });
        addressEntry_->signal_changed().connect([this] {
            if (refreshing_) return;
            // Address and model are saved by one call, so the half that is not being edited is
            // read from the settings and passed along. The model handlers do the same with the
            // address.
            state_.saveSummaryEndpoint(addressEntry_->get_text(), stored("Workspace.summary.remoteModel"));
            // Whether the check button can be pressed depends on the address, and no signal
            // connected here reports a new address.
            refresh();
        });
        // Needs no refresh(): only the model field and the picker show the model, and the field
        // already holds the typed text.
        modelEntry_->signal_changed().connect([this] {
            if (refreshing_) return;
            state_.saveSummaryEndpoint(stored("Workspace.summary.remoteBaseURL"), modelEntry_->get_text());
        });
        modelPicker_->property_selected().signal_changed().connect([this] {
            // The position is valid only for the list the picker shows now, so remoteModels_ and
            // that list must change together, as they do in setRemoteModels().
            const auto index = modelPicker_->get_selected();
            if (refreshing_ || index >= remoteModels_.size()) return;
            state_.saveSummaryEndpoint(stored("Workspace.summary.remoteBaseURL"), remoteModels_[index]);
        });
        checkButton_->signal_clicked().connect(sigc::mem_fun(*this, &WorkspaceSummaryPane::checkConnection));
        outboundSwitch_->property_active().signal_changed().connect([this] {
            if (!refreshing_) state_.setOutboundAuthorized(outboundSwitch_->get_active());
        });
        languagePicker_->property_selected().signal_changed().connect([this] {
            const auto index = languagePicker_->get_selected();
            if (refreshing_ || index >= kSummaryLanguages.size()) return;
            // Language and length are saved as a set: a new language takes the current bounds
            // along, and a new length takes the current language along.
            state_.saveSummaryPreferences(kSummaryLanguages[index], state_.settings.summaryLengthLower(),
                                          state_.settings.summaryLengthUpper());
        });
        lengthPicker_->property_selected().signal_changed().connect([this] {
            const auto index = lengthPicker_->get_selected();
            // Only positions 0 and 1 are choices. The test also stops GTK_INVALID_LIST_POSITION
            // before it is cast to int.
            if (refreshing_ || index > 1) return;
            const auto [lower, upper] = summaryLengthBounds(static_cast<int>(index));
            state_.saveSummaryPreferences(stored("Workspace.summary.language", "简体中文"), lower, upper);
        });
        libraryButton_->signal_clicked().connect([this] { state_.summarizeLibrary(); });
    }

    void refresh()
    {
        // Setting a widget fires its handler, which would store the value just read. The flag has
        // to be reset at the end; a return in between would leave those handlers muted.
        refreshing_ = true;
        enableSwitch_->set_active(state_.summaryEnabledUI.get());
        for (guint index = 0; index < kSummaryProviderOptions.size(); ++index) {
            // A provider that is not in the table leaves the picker where it was.
            if (kSummaryProviderOptions[index].first == state_.settings.summaryProvider()) providerPicker_->set_selected(index);
        }
        const std::string address = stored("Workspace.summary.remoteBaseURL");
        // Text is set only on a real difference, as set_text() moves the cursor and this also runs
        // after each key typed into the address. raw() compares bytes, whereas ustring's own
        // comparison follows the locale.
        if (addressEntry_->get_text().raw() != address) addressEntry_->set_text(address);
        const std::string model = stored("Workspace.summary.remoteModel");
        // Either the entry or the picker is visible, never both, and the hidden one is not
        // updated.
        const bool picking = !remoteModels_.empty();
        modelEntry_->set_visible(!picking);
        modelPicker_->set_visible(picking);
        if (!picking && modelEntry_->get_text().raw() != model) modelEntry_->set_text(model);
        if (picking) {
            // Starts as "nothing selected", so a stored model the service does not list is not
            // replaced by another on display. With the list a, b, c, a stored "b" selects 1 and a
            // stored "x" selects nothing. If an id occurs twice, the last one wins.
            guint selected = GTK_INVALID_LIST_POSITION;
            for (guint index = 0; index < remoteModels_.size(); ++index) {
                if (remoteModels_[index] == model) selected = index;
            }
            modelPicker_->set_selected(selected);
        }
        // checkConnection() has no test of its own for a running check, so this button state is
        // the place where checking_ is taken into account.
        checkButton_->set_sensitive(canCheckSummaryConnection(checking_, address));
        spinner_->set_visible(checking_);
        spinner_->set_spinning(checking_);
        connectionMessage_->set_visible(connectionText_.has_value());
        if (connectionText_) connectionMessage_->set_text(*connectionText_);
        outboundSwitch_->set_active(state_.settings.summaryOutboundAuthorized());
        const std::string language = stored("Workspace.summary.language", "简体中文");
        for (guint index = 0; index < kSummaryLanguages.size(); ++index) {
            if (language == kSummaryLanguages[index]) languagePicker_->set_selected(index);
        }
        // The settings hold bounds, not a choice, so the position is worked back from the upper
        // bound alone.
        lengthPicker_->set_selected(static_cast<guint>(summaryLengthChoice(state_.settings.summaryLengthUpper())));
        libraryButton_->set_sensitive(state_.hasLibrarySnapshot() && state_.summaryEnabledUI.get());
        const auto activity =
            summaryActivityLine(state_.summaryLibraryProgress.get(), state_.summaryAvailability.get());
        activityLine_->set_visible(activity.has_value());
        if (activity) activityLine_->set_text(*activity);
        hint_->set_text(summaryHint(state_.summaryEnabledUI.get()));
        demoNote_->set_visible(state_.usingSample.get());
        tokenRow_->refresh();
        refreshing_ = false;
    }

    void setRemoteModels(std::vector<std::string> models)
    {
        remoteModels_ = std::move(models);
        std::vector<Glib::ustring> titles(remoteModels_.begin(), remoteModels_.end());
        // A new list can move the selection, usually to its first item, and the handler would save
        // that as the user's choice. With "b" stored and a, b, c arriving, the flag keeps "a" from
        // being written; the refresh() in finishCheck() then selects "b".
        refreshing_ = true;
        modelPicker_->set_model(Gtk::StringList::create(titles));
        refreshing_ = false;
    }

    // Static, with its arguments by value, because the pane may be destroyed while the coroutine
    // waits. The service is kept alive by its shared_ptr in the coroutine frame, and the raw
    // `pane` may be used only after `alive` has been locked and found true.
    static asio::awaitable<void> runCheck(std::shared_ptr<SummaryService> service, std::weak_ptr<bool> alive,
                                          WorkspaceSummaryPane* pane)
    {
        auto check = co_await service->checkRemoteConnection();
        if (!check) {
            // A failed check passes nullopt, which keeps the models found by an earlier check.
            if (auto living = alive.lock(); living && *living) pane->finishCheck(connectionFailedText(remoteSummaryErrorText(check.error())), std::nullopt);
            co_return;
        }
        const std::int64_t count = check->modelCount;
        auto listed = co_await service->remoteModelIDs();
        std::vector<std::string> models;
        // A failed listing does not turn the result into a failure: the list just stays empty. If
        // the check counted 12 models but the listing fails, the message still reports success
        // with 12, and the model is typed by hand.
        if (listed) models = std::move(listed.value());
        if (auto living = alive.lock(); living && *living) pane->finishCheck(connectionSucceededText(count), std::move(models));
    }

    void checkConnection()
    {
        // The old message goes and the spinner appears before the coroutine starts, so
        // finishCheck() has the last word even if the answer is quick.
        checking_ = true;
        connectionText_.reset();
        refresh();
        // The coroutine runs on the main loop's executor, where the widgets live, so the pane
        // cannot be destroyed between the test of `alive` and the call to finishCheck(). The
        // completion handler is empty because the result has already been delivered by then.
        concurrency::spawnTask(state_.mainLoop().executor(), runCheck(state_.summaries, alive_, this),
                               [](concurrency::TaskOutcome<void>) {});
    }

    void finishCheck(std::string message, std::optional<std::vector<std::string>> models)
    {
        // Comes before refresh(), which needs the new list to choose between entry and picker. It
        // must not move inside refresh(), since setRemoteModels() clears refreshing_ itself. An
        // empty vector brings the typed field back, while nullopt leaves the list as it was.
        if (models) setRemoteModels(std::move(*models));
        connectionText_ = std::move(message);
        checking_ = false;
        refresh();
    }

    WorkspaceState& state_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Text of the last check; without a value, as before the first check and while one is running,
    // the message line is hidden.
    std::optional<std::string> connectionText_;
    // Model ids in the picker's order; empty means the model is typed by hand.
    std::vector<std::string> remoteModels_;
    // True from the press on the check button until finishCheck().
    bool checking_ = false;
    bool refreshing_ = false;
    Gtk::Switch* enableSwitch_ = nullptr;
    Gtk::DropDown* providerPicker_ = nullptr;
    Gtk::Entry* addressEntry_ = nullptr;
    WorkspaceTokenRow* tokenRow_ = nullptr;
    Gtk::Entry* modelEntry_ = nullptr;
    Gtk::DropDown* modelPicker_ = nullptr;
    Gtk::Button* checkButton_ = nullptr;
    Gtk::Spinner* spinner_ = nullptr;
    Gtk::Label* connectionMessage_ = nullptr;
    Gtk::Switch* outboundSwitch_ = nullptr;
    Gtk::DropDown* languagePicker_ = nullptr;
    Gtk::DropDown* lengthPicker_ = nullptr;
    Gtk::Button* libraryButton_ = nullptr;
    Gtk::Label* activityLine_ = nullptr;
    Gtk::Label* hint_ = nullptr;
    Gtk::Label* demoNote_ = nullptr;
};

}  // namespace

Gtk::Widget* makeSummaryPane(WorkspaceState& state) { return Gtk::make_managed<WorkspaceSummaryPane>(state); }

}  // namespace sorvane::workspace
