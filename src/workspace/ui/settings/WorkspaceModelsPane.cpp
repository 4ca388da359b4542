/*
 * Builds the pane where local models are downloaded, paused and removed and where the media
 * indexing switches are set. A press on a card goes through ModelPaneActions, a flipped switch
 * goes straight to WorkspaceState, and neither handler touches the widgets itself. The view
 * follows the signals of the store and the state instead: they queue one idle refresh, which
 * rebuilds the cards and copies the other values into the fixed widgets. While that copying runs,
 * refreshing_ keeps the switch handlers from sending the same values back.
 */
#include "workspace/ui/settings/SettingsPanes.h"

#include "workspace/ui/settings/SettingsPaneStyle.h"
#include "workspace/ui/settings/model/ModelPaneActions.h"
#include "workspace/ui/settings/model/ModelPaneTexts.h"
#include "workspace/ui/settings/model/WorkspaceModelPaneServices.h"

#include <gio/gio.h>
#include <glibmm/miscutils.h>
#include <glibmm/convert.h>
#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/switch.h>

namespace sorvane::workspace {

namespace {

namespace style = settings_style;

// System symbol names as the desktop's icon theme spells them.
std::string iconName(const std::string& symbol)
{
    if (symbol == "magnifyingglass") return "system-search-symbolic";
    if (symbol == "text.alignleft") return "format-justify-left-symbolic";
    if (symbol == "eye") return "view-reveal-symbolic";
    if (symbol == "checkmark.shield") return "security-high-symbolic";
    // A symbol missing from this table gives an empty name, so a new symbol in the card texts
    // needs an entry here to get an icon.
    return "";
}

// A switch with its own label beside it.
Gtk::Box* labelledSwitch(const std::string& title, Gtk::Switch*& out)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // The switch comes back through `out` because the return value is the row to append; the
    // caller keeps the pointer to connect the switch and refresh it.
    out = Gtk::make_managed<Gtk::Switch>();
    out->set_valign(Gtk::Align::CENTER);
    box->append(*style::text(title, "size-13"));
    box->append(*out);
    return box;
}

// The model cards are thrown away and rebuilt on each refresh; the rest is built once in the
// constructor and then only updated. Members may therefore point to the fixed widgets, but a
// pointer to a card or its buttons must not be kept across a refresh.
class WorkspaceModelsPane final : public Gtk::Box {
public:
    // shared_from_this() needs `state` to be owned by a shared_ptr already; otherwise it throws
    // std::bad_weak_ptr and no pane is made.
    explicit WorkspaceModelsPane(WorkspaceState& state)
        : Gtk::Box(Gtk::Orientation::VERTICAL, 0), state_(state),
          actions_(state.mainLoop(), std::make_shared<WorkspaceModelPaneServices>(state.shared_from_this()))
    {
        style::installStyle();
        add_css_class("workspace-pane");
        append(*style::paneTitle("搜索与模型", "按需下载本机模型：中文语义搜索、一句话概述，以及可选的图片/视频视觉描述。"
                                               "下载后所有推理都在这台电脑上完成。"));
        // Holds nothing but the model cards, because refresh() empties this box completely. The
        // notes and switches below stay in place.
        cards_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
        append(*cards_);

        auto* storeNote = style::note("模型文件只保存在本机应用目录（不参与云端同步）；删除即彻底移除。"
                                      "首次下载若检测到本机已有的 HF 缓存会直接复用（只读种子，复制后完整校验）。");
        storeNote->set_margin_top(28);
        append(*storeNote);
        auto* folderRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
        folderRow->set_margin_top(10);
        folderRow->set_margin_bottom(10);
        auto* openFolder = style::link("打开模型目录");
        openFolder->signal_clicked().connect(sigc::mem_fun(*this, &WorkspaceModelsPane::openModelFolder));
        folderRow->append(*openFolder);
        folderRow->append(*style::spacer());
        append(*folderRow);

        auto* heading = style::text("资料索引", "size-17-semibold");
        heading->set_margin_top(15);
        heading->set_margin_bottom(14);
        append(*heading);
        auto* index = style::group();
        auto* statusRow = style::settingRow(*index, "文件浏览与关键词搜索", 190, false);
        statusRow->append(*style::spacer());
        indexStatus_ = style::text("", "size-13");
        statusRow->append(*indexStatus_);
        auto* ocrRow = style::settingRow(*index, "图片/视频文字识别（OCR）", 190, false);
        ocrRow->append(*style::spacer());
        ocrRow->append(*labelledSwitch("识别并纳入搜索", mediaSwitch_));
        auto* captionRow = style::settingRow(*index, "视觉描述（可选）", 190, true);
        captionRow->append(*style::spacer());
        captionRow->append(*labelledSwitch("生成并纳入搜索", captionSwitch_));
        append(*index);
        auto* captionNote = style::note("视觉描述由本地多模态模型生成中文文字后再进入文本索引——它是“看图说话”辅助检索，"
                                        "不是原生跨模态向量；需要先下载可选的视觉模型。");
        captionNote->set_margin_top(12);
        append(*captionNote);
        demoNote_ = style::demoNote("当前查看的是示例资料；以上配置会应用到之后打开的真实资料库。");
        demoNote_->set_margin_top(35);
        append(*demoNote_);

        // `active` also changes when refresh() calls set_active(). The guard in both handlers lets
        // only changes from outside refresh() reach the state; without it, showing a value would
        // also store it.
        mediaSwitch_->property_active().signal_changed().connect([this] {
            if (!refreshing_) state_.setMediaIndexingEnabled(mediaSwitch_->get_active());
        });
        captionSwitch_->property_active().signal_changed().connect([this] {
            if (!refreshing_) state_.setMediaCaptionEnabled(captionSwitch_->get_active());
        });

        // Widgets are sigc::trackable, so these mem_fun slots are dropped when the pane is
        // destroyed, although the state lives on.
        state_.modelStore->statesChanged().connect(sigc::mem_fun(*this, &WorkspaceModelsPane::scheduleRefresh));
        state_.searchState.changed().connect(sigc::mem_fun(*this, &WorkspaceModelsPane::scheduleRefresh));
        state_.usingSample.changed().connect(sigc::mem_fun(*this, &WorkspaceModelsPane::scheduleRefresh));
        state_.mediaIndexingEnabledUI.changed().connect(sigc::mem_fun(*this, &WorkspaceModelsPane::scheduleRefresh));
        state_.mediaCaptionEnabledUI.changed().connect(sigc::mem_fun(*this, &WorkspaceModelsPane::scheduleRefresh));
        // The signals only tell of later changes, so the first values are loaded here. A direct
        // call will do, as no card button exists yet that could be removed while pressed.
        refresh();
    }

private:
    // A role without an entry in the store's map counts as missing, so modelCard() can be built
    // for it like for the others.
    LocalModelState stateOf(LocalModelRole role) const
    {
        const auto& states = state_.modelStore->states();
        auto found = states.find(role);
        return found == states.end() ? LocalModelState::missing() : found->second;
    }

    // A press can change the store at once, and the rebuild must not remove
    // the button that is still being pressed: rebuild on the next turn.
    void scheduleRefresh()
    {
        // A burst of signals ends in one rebuild: while the idle call waits, further requests
        // return here, and the rebuild reads the newest state when it runs. Five progress reports
        // before the loop is idle build the cards once.
        if (pendingRefresh_.connected()) return;
        pendingRefresh_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &WorkspaceModelsPane::refreshOnIdle));
    }

    bool refreshOnIdle()
    {
        refresh();
        // False removes the idle source, after which pendingRefresh_ reads as disconnected and the
        // next signal can queue a rebuild. True would run refresh() again and again.
        return false;
    }

    void refresh()
    {
        // Must be reset at the end: an early return added in between would leave both switches
        // unable to change the state.
        refreshing_ = true;
        while (auto* child = cards_->get_first_child()) cards_->remove(*child);
        for (LocalModelRole role : allLocalModelRoles) cards_->append(*modelCard(role));

        const auto status = searchIndexStatusText(state_.searchState.get());
        indexStatus_->set_text(status.text);
        // Each branch also removes the other's class, since the label is reused and would
        // otherwise carry the earlier look beside the new one.
        if (status.accent) {
            indexStatus_->add_css_class("workspace-accent");
            indexStatus_->remove_css_class("dimmed");
        } else {
            indexStatus_->add_css_class("dimmed");
            indexStatus_->remove_css_class("workspace-accent");
        }
        mediaSwitch_->set_active(state_.mediaIndexingEnabledUI.get());
        captionSwitch_->set_active(state_.mediaCaptionEnabledUI.get());
        // The switch can be moved only while the vision model is Ready. In the other states it
        // still shows the stored value, and nothing here turns that value off.
        captionSwitch_->set_sensitive(stateOf(LocalModelRole::mediaCaption).is<LocalModelState::Ready>());
        demoNote_->set_visible(state_.usingSample.get());
        refreshing_ = false;
    }

    Gtk::Widget* modelCard(LocalModelRole role)
    {
        // What depends on the model's state (control, badge, lower part) is decided in these
        // texts; this method only lays them out. A refresh calls it once for each role.
        const ModelCardTexts card = modelCardTexts(role, stateOf(role), state_.modelStore->descriptors());
        auto* group = style::group();
        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
        header->set_margin_top(20);
        header->set_margin_bottom(16);
        auto* tile = Gtk::make_managed<Gtk::Image>();
        tile->set_from_icon_name(iconName(card.symbol));
        tile->set_pixel_size(21);
        tile->add_css_class("workspace-symbol-tile");
        tile->set_valign(Gtk::Align::CENTER);
        header->append(*tile);

        auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        auto* titleLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        titleLine->append(*style::text(card.title, "size-16-semibold"));
        if (card.optionalBadge) {
            auto* badge = style::text("可选", "workspace-badge");
            badge->set_valign(Gtk::Align::CENTER);
            titleLine->append(*badge);
        }
        titles->append(*titleLine);
        auto* label = style::note(card.label, 12);
        titles->append(*label);
        titles->set_valign(Gtk::Align::CENTER);
        header->append(*titles);
        header->append(*style::spacer());
        header->append(*control(role, card));
        group->append(*header);

        // The byte line takes precedence over the detail text, so a card shows one or the other.
        // The label prints `percent` as a whole number, while the bar wants a fraction from 0 to
        // 1: a half-filled bar needs progress 0.5 beside a percent of 50.
        if (card.bytesLine) {
            auto* detail = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
            detail->set_margin_bottom(16);
            auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
            line->append(*style::note(*card.bytesLine, 12));
            line->append(*style::spacer());
            auto* percent = style::note(std::to_string(card.percent.value_or(0)) + "%", 12);
            percent->add_css_class("numeric");
            line->append(*percent);
            detail->append(*line);
            auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
            bar->set_fraction(card.progress.value_or(0));
            bar->add_css_class("workspace-accent-bar");
            detail->append(*bar);
            group->append(*detail);
        } else if (card.detail) {
            auto* detail = style::note(*card.detail, 12);
            detail->set_margin_bottom(16);
            group->append(*detail);
        }
        return group;
    }

    Gtk::Widget* control(LocalModelRole role, const ModelCardTexts& card)
    {
        // The action is a pointer to member, so one helper serves the different buttons. Role and
        // action are captured by value because the click comes long after control() has returned.
        auto button = [this, role](const char* title, void (ModelPaneActions::*action)(LocalModelRole)) {
            auto* widget = Gtk::make_managed<Gtk::Button>(title);
            widget->set_valign(Gtk::Align::CENTER);
            widget->signal_clicked().connect([this, role, action] { (actions_.*action)(role); });
            return widget;
        };
        switch (card.control) {
        case ModelCardControl::download: {
            auto* download = button("下载", &ModelPaneActions::installModel);
            download->add_css_class("suggested-action");
            return download;
        }
        case ModelCardControl::pauseOrCancel: {
            auto* both = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
            both->append(*button("暂停", &ModelPaneActions::pauseModel));
            both->append(*button("取消", &ModelPaneActions::cancelModel));
            return both;
        }
        // Download, resume and retry all call installModel with nothing but the role. Only the
        // caption differs, so telling a fresh start from a continued one is left to the code
        // behind that call.
        case ModelCardControl::resume: return button("继续下载", &ModelPaneActions::installModel);
        // No button is offered here, so a running verification cannot be paused or cancelled from
        // the card.
        case ModelCardControl::verifying: {
            auto* verifying = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            auto* icon = Gtk::make_managed<Gtk::Image>();
            icon->set_from_icon_name(iconName("checkmark.shield"));
            verifying->append(*icon);
            verifying->append(*style::note("校验中…", 12));
            verifying->set_valign(Gtk::Align::CENTER);
            return verifying;
        }
        case ModelCardControl::remove: return button("删除", &ModelPaneActions::removeModel);
        case ModelCardControl::retry: return button("重试", &ModelPaneActions::installModel);
        }
        // Reached for a control value without a case above. The empty box can be dereferenced by
        // modelCard(), which a null pointer could not.
        return Gtk::make_managed<Gtk::Box>();
    }

    void openModelFolder()
    {
        // Nothing to show before the first download made the folder; the
        // desktop's answer is of no use to the pane either way.
        const std::string uri = Glib::filename_to_uri(state_.modelStore->root().string());
        g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
    }

    WorkspaceState& state_;
    ModelPaneActions actions_;
    // The widget pointers below do not own anything; the widget tree does. They are set once in
    // the constructor.
    Gtk::Box* cards_ = nullptr;
    Gtk::Label* indexStatus_ = nullptr;
    Gtk::Switch* mediaSwitch_ = nullptr;
    Gtk::Switch* captionSwitch_ = nullptr;
    Gtk::Label* demoNote_ = nullptr;
    bool refreshing_ = false;
    // Connected from the first queued request until refreshOnIdle() returns; this is what limits
    // the pane to one waiting refresh.
    sigc::connection pendingRefresh_;
};

}  // namespace

Gtk::Widget* makeModelsPane(WorkspaceState& state) { return Gtk::make_managed<WorkspaceModelsPane>(state); }

}  // namespace sorvane::workspace
