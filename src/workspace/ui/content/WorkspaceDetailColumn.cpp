/*
 * Shows one page at a time in a stack, chosen by the state's route, with an optional prompt
 * beneath it. A route change runs showRoute and a change of the support flag runs
 * updateSupportPrompt; both read the current value from the state instead of taking it from the
 * signal. The typed page pointers only observe what the stack holds, and at most one of them is
 * set.
 */
#include "workspace/ui/content/WorkspaceDetailColumn.h"

#include "workspace/ui/content/WorkspaceCollectionsPage.h"
#include "workspace/ui/content/WorkspaceReaderPage.h"
#include "workspace/ui/content/WorkspaceSearchPage.h"
#include "workspace/ui/content/WorkspaceSheetHost.h"
#include "workspace/ui/style/WorkspaceStyle.h"

#include <gtkmm/label.h>

namespace sorvane::workspace::ui {

WorkspaceDetailColumn::WorkspaceDetailColumn(std::shared_ptr<WorkspaceState> state, DetailColumnFactories factories)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), state_(std::move(state)), factories_(std::move(factories))
{
    WorkspaceStyle::installForDefaultDisplay();
    add_css_class("workspace-detail");
    // Must be settled before the first showRoute, which may hand the opener to a search page.
    if (!factories_.opener) factories_.opener = SystemOpener::standard();
    stack_.set_hexpand(true);
    stack_.set_vexpand(true);
    stack_.set_transition_type(Gtk::StackTransitionType::NONE);
    append(stack_);
    append(support_);
    sheets_ = std::make_unique<WorkspaceSheetHost>(state_, factories_.sheetParent);
    connections_.push_back(state_->route.changed().connect([this] { showRoute(); }));
    connections_.push_back(state_->projectSupportVisible.changed().connect([this] { updateSupportPrompt(); }));
    // The connections above only report later changes, so the starting route and prompt are
    // painted by hand.
    showRoute();
    updateSupportPrompt();
}

WorkspaceDetailColumn::~WorkspaceDetailColumn()
{
    // The state is shared and may outlive this column, while the handlers capture `this`.
    for (auto& connection : connections_) connection.disconnect();
}

Gtk::Widget* WorkspaceDetailColumn::currentPage() const
{
    return page_;
}

void WorkspaceDetailColumn::showRoute()
{
    const auto route = state_->route.get();
    // Search and stars share one page, which reads the route itself.
    auto same = [](WorkspaceRoute a, WorkspaceRoute b) {
        auto group = [](WorkspaceRoute r) { return r == WorkspaceRoute::stars ? WorkspaceRoute::search : r; };
        return group(a) == group(b);
    };
    // Going from search to stars compares search with search, so the page stays and only the
    // recorded route moves on. On the first call shownRoute_ is empty and a page is always built.
    if (shownRoute_ && same(*shownRoute_, route)) {
        shownRoute_ = route;
        return;
    }
    shownRoute_ = route;
    Gtk::Widget* next = nullptr;
    // Cleared before the switch so that no accessor keeps pointing at the page about to be
    // removed.
    reader_ = nullptr;
    search_ = nullptr;
    collections_ = nullptr;
    switch (route) {
    case WorkspaceRoute::welcome:
        next = factories_.makeWelcome ? factories_.makeWelcome() : nullptr;
        break;
    case WorkspaceRoute::guide:
        next = factories_.makeGuide ? factories_.makeGuide() : nullptr;
        break;
    case WorkspaceRoute::reader:
        next = reader_ = Gtk::make_managed<WorkspaceReaderPage>(state_, factories_.readerDependencies);
        break;
    case WorkspaceRoute::search:
    case WorkspaceRoute::stars:
        next = search_ = Gtk::make_managed<WorkspaceSearchPage>(state_, factories_.opener);
        break;
    case WorkspaceRoute::collections:
        next = collections_ = Gtk::make_managed<WorkspaceCollectionsPage>(state_, factories_.sheetParent);
        break;
    }
    // A missing factory, or one that returns null, leaves an empty label, since the stack needs a
    // real widget below.
    if (!next) next = Gtk::make_managed<Gtk::Label>();
    Gtk::Widget* previous = page_;
    page_ = next;
    stack_.add(*next);
    stack_.set_visible_child(*next);
    // The replaced page goes with its presentation values.
    if (previous) stack_.remove(*previous);
}

void WorkspaceDetailColumn::updateSupportPrompt()
{
    const bool wanted = state_->projectSupportVisible.get() && factories_.makeProjectSupport;
    // A prompt already shown stays: its own buttons ask to show it again.
    if (wanted && support_.get_first_child()) return;
    while (auto* child = support_.get_first_child()) support_.remove(*child);
    // The factory may still return null; the box then has no child and stays hidden.
    if (wanted)
        if (auto* prompt = factories_.makeProjectSupport()) support_.append(*prompt);
    support_.set_visible(wanted && support_.get_first_child());
}

}  // namespace sorvane::workspace::ui
