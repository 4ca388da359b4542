/*
 * Builds a frameless button from an optional icon and a title, and runs the stored action on each
 * click.
 */
#include "workspace/ui/style/WorkspaceLink.h"

#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceSymbols.h"
#include "workspace/ui/style/WorkspaceText.h"

namespace sorvane::workspace::ui {

WorkspaceLink::WorkspaceLink(const std::string& title, const std::optional<std::string>& symbol,
                             std::function<void()> action)
    : action_(std::move(action))
{
    WorkspaceStyle::installForDefaultDisplay();
    add_css_class("workspace-link");
    set_has_frame(false);
    set_halign(Gtk::Align::START);
    // Without a symbol the image is never put in the box, so no 6 px gap precedes the title.
    if (symbol) {
        hasSymbol_ = true;
        image_.set_from_icon_name(workspaceIconName(*symbol));
        box_.append(image_);
    }
    setPlainText(title_, title);
    box_.append(title_);
    set_child(box_);
    signal_clicked().connect([this] {
        // Calling an empty std::function would throw, so a link without an action ignores clicks.
        if (action_) action_();
    });
}

void WorkspaceLink::setTitle(const std::string& title)
{
    title_.set_text(title);
}

}  // namespace sorvane::workspace::ui
