/*
 * Lays out a fixed-width label beside an expanding content box, with an optional divider beneath
 * both.
 */
#include "workspace/ui/style/WorkspaceSettingRow.h"

#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceText.h"

namespace sorvane::workspace::ui {

WorkspaceSettingRow::WorkspaceSettingRow(const std::string& title, int labelWidth, bool last)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), last_(last)
{
    WorkspaceStyle::installForDefaultDisplay();
    add_css_class("workspace-setting-row");
    setPlainText(label_, title);
    label_.add_css_class("workspace-setting-row-label");
    label_.set_wrap(true);
    // Breaking inside words too keeps one long word from forcing the column wider than labelWidth.
    label_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // Both bounds: the label is exactly this wide however long its text.
    label_.set_size_request(labelWidth, -1);
    // The size request sets only the minimum; this holds the natural width down, so with
    // labelWidth 110 a long title wraps at 110 px.
    label_.set_max_width_chars(1);
    label_.set_hexpand(false);
    label_.set_valign(Gtk::Align::CENTER);
    content_.set_hexpand(true);
    content_.set_halign(Gtk::Align::FILL);
    content_.set_valign(Gtk::Align::CENTER);
    row_.add_css_class("workspace-setting-row-content");
    row_.append(label_);
    row_.append(content_);
    append(row_);
    // The divider member exists even on the last row but stays unparented, which is why divider()
    // checks last_ as well.
    if (!last_) {
        divider_.add_css_class("workspace-setting-row-divider");
        append(divider_);
    }
}

}  // namespace sorvane::workspace::ui
