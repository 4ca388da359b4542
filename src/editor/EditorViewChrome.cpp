/*
 * Works out how much of the editor's top the formatting bar and find overlay cover, and reapplies
 * theme colours to the background and the page. Changing the bar or the theme updates the insets
 * as well.
 */
#include "editor/EditorViewController.h"

#include "preview/core/ThemeColorsSetting.h"
#include "render/settings/SharedDefaults.h"

namespace sorvane::editor {
namespace {

int fittingHeight(Gtk::Widget* bar, const Gtk::Widget& view) {
    // A bar that is missing, hidden or in another window covers nothing: heights of 40 and 36 give
    // 76, or 40 with the second hidden.
    if (!bar || !bar->get_visible() || bar->get_root() != view.get_root()) return 0;
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    bar->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    return natural;
}

}  // namespace

int EditorViewController::topObscuredInset() const {
    if (!background_.get_root()) return 0;
    return std::max(0, fittingHeight(formattingBar_, background_) + fittingHeight(findOverlay_, background_));
}

void EditorViewController::setFormattingBar(Gtk::Widget* bar) {
    if (bar == formattingBar_) return;
    // Disconnected first, or the old bar's destruction would clear the pointer to the new one.
    formattingBarGone_.disconnect();
    formattingBar_ = bar;
    if (bar) formattingBarGone_ = bar->signal_destroy().connect([this] { formattingBar_ = nullptr; });
    updateObscuredInsets();
}

void EditorViewController::applyThemeOverrides() {
    updateUnderPageBackground();
    updateObscuredInsets();
    const auto colors = preview::loadThemeColors(preview::suiteOrStandardDefaults().get());
    evaluate(preview::ThemeColorsSetting::liveUpdateScript(colors.css()));
}

}  // namespace sorvane::editor
