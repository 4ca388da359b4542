/*
 * Builds the settings window and keeps its sidebar, pane stack, title and back and forward buttons
 * in step. A row selection runs through the rowSelected_ handler into paneChanged, which shows the
 * pane through showPane and paneView, records the visit and refreshes the buttons. goBackOrForward
 * takes its pane from the history instead, moves the sidebar with that handler blocked and calls
 * paneChanged without recording. The stored frame is read once in the constructor and written
 * again whenever the window is unmapped.
 */
#include "settings/ui/SettingsWindow.h"

#include "platform/l10n/Localization.h"
#include "platform/windowlevel/WindowLevel.h"
#include "settings/ui/AboutSettingsView.h"
#include "settings/ui/GeneralSettingsView.h"
#include "settings/ui/PrivacySettingsView.h"
#include "settings/ui/SettingsPaneIcon.h"
#include "settings/ui/ReadingSettingsView.h"
#include "settings/ui/SettingsStyle.h"
#include "settings/ui/ThemeSettingsView.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <cmath>

namespace sorvane::settings::ui {
namespace {

// The same number picks the slot in panes_ and the sidebar row, so the enum values must run from 0
// in the order of kAllSettingsPanes and stay below the size of panes_.
std::size_t indexOf(SettingsPane pane) { return static_cast<std::size_t>(pane); }

// The widest or tallest an X11 window can be.
constexpr double kLargestSide = 32767;

// One side of the stored frame in whole pixels; anything no window could
// have (another type, or a number past the largest side) gives the fallback.
int storedLength(const nlohmann::json& frame, const char* key, int fallback)
{
    const auto stored = frame.find(key);
    if (stored == frame.end() || !stored->is_number()) return fallback;
    const double length = stored->get<double>();
    // The negated test also catches NaN, for which every comparison is false. 40000 gives the
    // fallback, while -300 passes and is left to the caller's minimum.
    if (!(std::abs(length) <= kLargestSide)) return fallback;
    // The range check above keeps this conversion defined; 812.7 becomes 812.
    return static_cast<int>(length);
}

}  // namespace

SettingsWindow::SettingsWindow(const SettingsPaneEnvironment& environment) : env_(environment)
{
    installSettingsStyle();
    set_title(title(SettingsPane::general));
    set_hide_on_close(true);
    set_size_request(720, 500);
    int width = 800, height = 580;
    bool maximized = false;
    if (env_.standard) {
        if (auto frame = env_.standard->object(kFrameKey); frame && frame->is_object()) {
            // A stored size below the window's minimum is raised to it: a width of 300 becomes
            // 720, while a missing width becomes 800.
            width = std::max(720, storedLength(*frame, "width", 800));
            height = std::max(500, storedLength(*frame, "height", 580));
            const auto stored = frame->find("maximized");
            // The type is tested before get<bool>(), which throws on a value that is not a
            // boolean.
            maximized = stored != frame->end() && stored->is_boolean() && stored->get<bool>();
        }
    }
    set_default_size(width, height);
    if (maximized) maximize();

    back_.set_icon_name("go-previous-symbolic");
    forward_.set_icon_name("go-next-symbolic");
    setAccessibleLabel(back_, SV_L10N("Back", "Settings navigation"));
    setAccessibleLabel(forward_, SV_L10N("Forward", "Settings navigation"));
    back_.set_tooltip_text(SV_L10N("Back", "Settings navigation"));
    forward_.set_tooltip_text(SV_L10N("Forward", "Settings navigation"));
    for (auto* button : {&back_, &forward_}) {
        button->set_size_request(24, -1);
        button->set_sensitive(false);
    }
    back_.signal_clicked().connect([this] { goBackOrForward(false); });
    forward_.signal_clicked().connect([this] { goBackOrForward(true); });
    navigation_.add_css_class("linked");
    navigation_.append(back_);
    navigation_.append(forward_);
    header_.pack_start(navigation_);
    set_titlebar(header_);

    sidebar_.add_css_class("navigation-sidebar");
    for (auto pane : kAllSettingsPanes) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row->set_margin_start(4);
        row->append(*Gtk::make_managed<SettingsPaneIcon>(pane));
        row->append(*Gtk::make_managed<Gtk::Label>(title(pane)));
        sidebar_.append(*row);
    }
    // Central path for a user's choice. The row's index is looked up in kAllSettingsPanes, so rows
    // must stay in the order they were appended above. A null row means that the selection was
    // cleared, and the current pane stays.
    rowSelected_ = sidebar_.signal_row_selected().connect([this](Gtk::ListBoxRow* row) {
        if (!row) return;
        const auto pane = kAllSettingsPanes[static_cast<std::size_t>(row->get_index())];
        selected_ = pane;
        paneChanged(pane, true);
    });
    sidebarScroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    sidebarScroller_.set_child(sidebar_);
    sidebarScroller_.set_size_request(190, -1);
    sidebarScroller_.set_hexpand(false);
    stack_.set_hexpand(true);
    stack_.set_size_request(420, -1);
    content_.append(sidebarScroller_);
    content_.append(separator_);
    content_.append(stack_);
    set_child(content_);

    // The first row is selected with the handler blocked, because the calls below do its work
    // themselves: show the pane, enter it as the first visit so that Back can return to it, and
    // set the buttons.
    rowSelected_.block();
    sidebar_.select_row(*sidebar_.get_row_at_index(0));
    rowSelected_.unblock();
    showPane(SettingsPane::general);
    history_.visit(SettingsPane::general);
    updateBackForwardButtons();

    signal_unmap().connect([this] { storeFrame(); }, false);
}

// Without a settings store or a stored value the window gets the normal level. The key is read
// only at the time of the call, so a later change needs another call to take effect.
void SettingsWindow::applyAlwaysOnTopLevel()
{
    const bool onTop = env_.standard && env_.standard->boolValue(kAlwaysOnTopKey).value_or(false);
    platform::setWindowLevel(*this, onTop ? platform::WindowLevel::floatingPlusOne : platform::WindowLevel::normal);
}

// Selecting a different row makes the list box emit its signal, and the rowSelected_ handler does
// the rest. GTK emits nothing for a row that is already selected, hence the direct call in that
// case.
void SettingsWindow::selectInSidebar(SettingsPane pane)
{
    auto* row = sidebar_.get_row_at_index(static_cast<int>(indexOf(pane)));
    if (!row) return;
    if (sidebar_.get_selected_row() == row) {
        // Choosing the selected row again still reports it, and records
        // nothing since it is current.
        paneChanged(pane, true);
        return;
    }
    sidebar_.select_row(*row);
}

// The first request for a pane creates its view, adds it to the stack, which then owns it, and
// caches the pointer. Later requests return the same widget, so a pane keeps its state while
// others are shown. A new pane needs a case here, or the null view would be dereferenced.
Gtk::Widget& SettingsWindow::paneView(SettingsPane pane)
{
    auto& slot = panes_[indexOf(pane)];
    if (!slot) {
        Gtk::Widget* view = nullptr;
        switch (pane) {
        case SettingsPane::general: view = Gtk::make_managed<GeneralSettingsView>(env_); break;
        case SettingsPane::reading: view = Gtk::make_managed<ReadingSettingsView>(env_); break;
        case SettingsPane::theme: view = Gtk::make_managed<ThemeSettingsView>(env_); break;
        case SettingsPane::privacy: view = Gtk::make_managed<PrivacySettingsView>(env_); break;
        case SettingsPane::about: view = Gtk::make_managed<AboutSettingsView>(env_); break;
        }
        stack_.add(*view, std::string(rawValue(pane)));
        slot = view;
    }
    return *slot;
}

void SettingsWindow::showPane(SettingsPane pane)
{
    stack_.set_visible_child(paneView(pane));
}

void SettingsWindow::paneChanged(SettingsPane pane, bool record)
{
    set_title(title(pane));
    showPane(pane);
    if (record) history_.visit(pane);
    updateBackForwardButtons();
}

// After visiting General and then Theme, Back yields General: selected_ and the sidebar move to
// it, and paneChanged updates the title, stack and buttons. With nowhere to go the history returns
// no pane and nothing changes.
void SettingsWindow::goBackOrForward(bool forward)
{
    const auto pane = forward ? history_.goForward() : history_.goBack();
    if (!pane) return;
    if (*pane != selected_) {
        // Set by hand, since the handler that normally does it is blocked during the row change.
        selected_ = *pane;
        // The sidebar follows without reporting a user choice.
        rowSelected_.block();
        sidebar_.select_row(*sidebar_.get_row_at_index(static_cast<int>(indexOf(*pane))));
        rowSelected_.unblock();
    }
    // Not recorded, as this is a move within the history and not a new visit.
    paneChanged(*pane, false);
}

void SettingsWindow::updateBackForwardButtons()
{
    back_.set_sensitive(history_.canGoBack());
    forward_.set_sensitive(history_.canGoForward());
}

void SettingsWindow::storeFrame()
{
    // The default size follows the window's size as the user resizes it, and
    // is still known once the window is unmapped.
    int width = 0, height = 0;
    get_default_size(width, height);
    // A side of zero or less is no usable size, so the frame stored earlier is kept.
    if (!env_.standard || width <= 0 || height <= 0) return;
    // These key names must match those the constructor reads.
    env_.standard->set(kFrameKey, nlohmann::json{{"width", width}, {"height", height}, {"maximized", is_maximized()}});
}

}  // namespace sorvane::settings::ui
