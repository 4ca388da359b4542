/*
 * Connects the find controller to the widgets of one window. Input from the search field, the find
 * bar's buttons and the window action goes to the controller; the controller sends searches back
 * through performFind() and drives the field and the bar through the port methods. The bar is
 * built on first need, starts hidden, and pushes the preview down by its own height while it
 * shows. Handlers here capture a plain `this`, so the destructor has to cut them off before the
 * members go.
 */
#include "document/DocumentWindowFind.h"

#include "document/MainSplitViewController.h"
#include "document/core/FindQueryStore.h"

#include "document/DocumentWindowController.h"
#include "document/HairlineSeparator.h"

#include <giomm/simpleaction.h>
#include <gtkmm/overlay.h>
#include <glibmm/variant.h>

namespace sorvane::document {

DocumentWindowFind::DocumentWindowFind(DocumentWindowController& window) : window_(window) {
    // The controller gets this object as its window port, a function that runs searches, and one
    // that reads the shared query at the time it is called.
    controller_ = std::make_unique<panels::FindController>(panels::FindController::Services{
        *window.dependencies_.mainLoop, *this,
        [this](const std::string& query, bool backwards, panels::SearchMode mode,
               std::function<void(const panels::FindResult&)> completion) {
            performFind(query, backwards, mode, std::move(completion));
        },
        [] { return FindQueryStore::shared().query(); }});

    searchField_.onTextChanged = [this](const std::string& text) { controller_->searchFieldDidChange(text); };
    searchField_.onReturn = [this](bool shift) { controller_->searchFieldDidActivate(shift); };

    auto action = Gio::SimpleAction::create("find-action", Glib::VARIANT_TYPE_INT32);
    action->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        // Stays empty when the parameter is no int32; the controller then gets an action without a
        // tag.
        std::optional<int> tag;
        if (parameter.is_of_type(Glib::VARIANT_TYPE_INT32)) {
            tag = Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(parameter).get();
        }
        controller_->performFindAction(tag);
    });
    window.window().add_action(action);
    if (auto* application = window.dependencies_.application) {
        // The number in brackets is the action's int32 parameter: Ctrl+G activates find-action
        // with 2, which reaches performFindAction() as tag 2.
        application->set_accels_for_action("win.find-action(1)", {"<Control>f"});
        application->set_accels_for_action("win.find-action(2)", {"<Control>g"});
        application->set_accels_for_action("win.find-action(3)", {"<Shift><Control>g"});
        application->set_accels_for_action("win.find-action(7)", {"<Control>e"});
    }
}

DocumentWindowFind::~DocumentWindowFind() {
    // The window keeps its action map a little longer than this object.
    window_.window().remove_action("find-action");
    searchField_.onTextChanged = {};
    searchField_.onReturn = {};
    controller_.reset();
    if (findBarOverlay_) {
        // The parent is null if the bar was never laid over anything; the cast then gives null and
        // the removal is skipped.
        if (auto* overlay = dynamic_cast<Gtk::Overlay*>(findBarOverlay_->get_parent())) {
            overlay->remove_overlay(*findBarOverlay_);
        }
        findBarOverlay_.reset();
    }
}

void DocumentWindowFind::performFind(const std::string& query, bool backwards, panels::SearchMode mode,
                                     std::function<void(const panels::FindResult&)> completion) {
    window_.splitViewController().performFind(query, backwards, mode, std::move(completion));
}

std::optional<std::string> DocumentWindowFind::searchFieldText() { return searchField_.get_text(); }

void DocumentWindowFind::focusSearchField() { searchField_.focusAndSelectAll(); }

void DocumentWindowFind::clearSearchField() {
    searchField_.setTextQuietly("");
    searchField_.resignFocus();
}

// Builds the bar once and returns true on both paths. The overlay container belongs to this
// object, while the bar inside it is managed by that container, so findBar_ is only a borrowed
// pointer.
bool DocumentWindowFind::installFindBarIfNeeded() {
    if (findBar_) return true;
    auto* bar = Gtk::make_managed<panels::FindBar>();
    // True steps backwards and false forwards.
    bar->onPrevious = [this] { controller_->findNextMatch(true); };
    bar->onNext = [this] { controller_->findNextMatch(false); };
    bar->onDone = [this] { controller_->closeFind(); };
    bar->onModeChanged = [this](panels::SearchMode mode) { controller_->setSearchMode(mode); };
    findBarOverlay_ = std::make_unique<EditAccessoryContainerView>();
    findBarOverlay_->add_css_class("find-bar-overlay");
    findBarOverlay_->append(*bar);
    findBarOverlay_->append(*Gtk::make_managed<HairlineSeparator>());
    findBarOverlay_->set_visible(false);
    window_.splitViewController().layeredContentController().installFindOverlay(*findBarOverlay_);
    findBar_ = bar;
    return true;
}

bool DocumentWindowFind::isFindBarShown() { return findBarOverlay_ && findBarOverlay_->get_visible(); }

void DocumentWindowFind::setFindBarShown(bool shown) {
    // Nothing happens without a bar or when the state is already right, so the layout and the
    // margin change only on a real switch.
    if (!findBarOverlay_ || findBarOverlay_->get_visible() == shown) return;
    findBarOverlay_->set_visible(shown);
    auto& content = window_.splitViewController().layeredContentController();
    content.layoutOverlays();
    // The bar lies over the preview's top; the preview moves down below it,
    // so that no match (nor the first line) hides under the bar.
    int height = 0;
    // The natural height is used, measured for no particular width (-1). A bar with a natural
    // height of 40 gives the preview a top margin of 40; hiding leaves height at 0, which takes
    // the margin away again.
    if (shown) {
        int minimum = 0, baseline = 0, naturalBaseline = 0;
        findBarOverlay_->measure(Gtk::Orientation::VERTICAL, -1, minimum, height, baseline, naturalBaseline);
    }
    content.previewViewController().view().set_margin_top(height);
}

void DocumentWindowFind::updateFindBarCount(int total, int current) {
    // Counts that come before the bar is built are dropped.
    if (findBar_) findBar_->updateCount(total, current);
}

}  // namespace sorvane::document
