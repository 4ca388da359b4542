/*
 * Moves document windows' contents into one shared notebook and back again. Adding a member
 * reparents its content and header bar into the owner's window; removing it reverses this, after
 * handing the notebook to another member if the owner is leaving. Because a widget has one parent,
 * each move detaches before it attaches. The "win" action group is redirected along with the
 * widgets, so that shortcuts and buttons reach the right document. The group must be held by a
 * shared pointer, since remove() and the page-switch handler rely on it.
 */
#include "document/DocumentTabGroup.h"

#include "document/DocumentWindowController.h"
#include "document/MovedPageRepaint.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "platform/l10n/Localization.h"

#include <algorithm>

namespace sorvane::document {

namespace {

// Puts a member's header bar into the title bar stack of a window.
void moveHeader(Gtk::Widget& header, Gtk::Stack& stack)
{
    // Already in place: removing and adding again would be needless. A header in another stack has
    // to leave it first, as a widget with a parent cannot be added elsewhere.
    if (header.get_parent() == &stack) return;
    if (auto* parent = header.get_parent(); parent && GTK_IS_STACK(parent->gobj()))
        gtk_stack_remove(GTK_STACK(parent->gobj()), GTK_WIDGET(header.gobj()));
    stack.add(header);
}

}  // namespace

// Owns the widgets of one tab. The notebook shows `tab` as the page's label, so the page is taken
// out of the notebook before its `Page` is dropped.
struct DocumentTabGroup::Page {
    DocumentWindowController* member = nullptr;
    Gtk::Box tab{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Label title;
    Gtk::Button close;
};

DocumentTabGroup::DocumentTabGroup(DocumentWindowController& owner) : owner_(&owner), members_{&owner}
{
    notebook_.set_scrollable(true);
    notebook_.set_show_border(false);
    notebook_.add_css_class("document-tabs");
    notebook_.signal_switch_page().connect([this](Gtk::Widget*, guint) {
        // Deferred: while the signal runs the notebook still names the old page.
        Glib::signal_idle().connect_once([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->showSelectedMember();
        });
    });
}

DocumentTabGroup::~DocumentTabGroup() = default;

Gtk::ApplicationWindow& DocumentTabGroup::window() const { return owner_->window_; }

void DocumentTabGroup::add(DocumentWindowController& member)
{
    // Adding a member twice, or the owner itself, changes nothing, because the owner is in
    // `members_` from the start.
    if (std::find(members_.begin(), members_.end(), &member) != members_.end()) return;
    auto appendPage = [this](DocumentWindowController& who) {
        auto page = std::make_unique<Page>();
        page->member = &who;
        page->title.set_text(who.window_.get_title());
        page->close.set_icon_name("window-close-symbolic");
        page->close.set_has_frame(false);
        page->close.set_tooltip_text(SV_L10N("Close Tab", "Document tab close button"));
        // Only asks the document to close; the tab is not removed here.
        page->close.signal_clicked().connect([&who] { who.requestClose(); });
        page->tab.append(page->title);
        page->tab.append(page->close);
        Gtk::Widget& content = who.windowContent();
        repaintWebViewsOnceShownAgain(content);
        // The content must leave its window before the notebook can take it.
        if (auto* parent = content.get_parent(); parent == &who.window_) who.window_.unset_child();
        notebook_.append_page(content, page->tab);
        notebook_.set_tab_reorderable(content, true);
        pages_.push_back(std::move(page));
    };
    // The owner gets its page only when a second member arrives; until then its window keeps its
    // plain content. appendPage() has emptied the window by the time the notebook becomes its
    // child.
    if (pages_.empty()) {
        appendPage(*owner_);
        owner_->window_.set_child(notebook_);
    }
    // The member's window actions answer from its content and title bar,
    // whose window is now the group's.
    gtk_widget_insert_action_group(GTK_WIDGET(member.windowContent().gobj()), "win", G_ACTION_GROUP(member.window_.gobj()));
    gtk_widget_insert_action_group(GTK_WIDGET(member.titlebarSlot_.gobj()), "win", G_ACTION_GROUP(member.window_.gobj()));
    moveHeader(member.titlebarSlot_, owner_->titleStack_);
    members_.push_back(&member);
    appendPage(member);
    select(member);
    // Called directly as well, so title bar and actions are right on return and not only after the
    // idle call.
    showSelectedMember();
}

void DocumentTabGroup::select(DocumentWindowController& member)
{
    const int page = notebook_.page_num(member.windowContent());
    if (page >= 0) notebook_.set_current_page(page);
}

// Matches by content widget, not by index, because tabs can be reordered by hand while `members_`
// keeps its own order. Falls back to the owner when no page is current or none matches.
DocumentWindowController* DocumentTabGroup::selected() const
{
    const int page = notebook_.get_current_page();
    if (page < 0) return owner_;
    const auto* widget = notebook_.get_nth_page(page);
    for (auto* member : members_)
        if (&member->windowContent() == widget) return member;
    return owner_;
}

void DocumentTabGroup::showSelectedMember()
{
    auto* member = selected();
    if (!member) return;
    // Each header bar shows its own window's title; the group's window keeps
    // its owner's.
    moveHeader(member->titlebarSlot_, owner_->titleStack_);
    owner_->titleStack_.set_visible_child(member->titlebarSlot_);
    // The application's shortcuts act on the window: its "win" actions are
    // the selected tab's.
    useWindowActionsOf(*member);
}

void DocumentTabGroup::useWindowActionsOf(DocumentWindowController& member)
{
    gtk_widget_insert_action_group(GTK_WIDGET(window().gobj()), "win", G_ACTION_GROUP(member.window_.gobj()));
}

void DocumentTabGroup::titleDidChange(DocumentWindowController& member)
{
    for (auto& page : pages_)
        if (page->member == &member) page->title.set_text(member.window_.get_title());
}

// Hands the notebook to `newOwner` while the old owner is still a member. The new window takes the
// old one's default size, so the tabs appear at the same size.
void DocumentTabGroup::moveNotebookTo(DocumentWindowController& newOwner)
{
    auto* old = owner_;
    int width = 0, height = 0;
    old->window_.get_default_size(width, height);
    repaintWebViewsOnceShownAgain(notebook_);
    old->window_.unset_child();
    // Must run before `owner_` changes, as window() still means the old window here: it gets its
    // own actions back in place of the selected tab's.
    useWindowActionsOf(*old);
    owner_ = &newOwner;
    // The old owner's header is left out here, but showSelectedMember() may still bring it over if
    // its tab is selected; remove() then moves it back.
    for (auto* member : members_)
        if (member != old) moveHeader(member->titlebarSlot_, newOwner.titleStack_);
    // The new owner's content now sits in its own window again, so the redirection set by add() is
    // lifted.
    gtk_widget_insert_action_group(GTK_WIDGET(newOwner.windowContent().gobj()), "win", nullptr);
    gtk_widget_insert_action_group(GTK_WIDGET(newOwner.titlebarSlot_.gobj()), "win", nullptr);
    newOwner.window_.set_default_size(width, height);
    newOwner.window_.set_child(notebook_);
    showSelectedMember();
    newOwner.window_.present();
}

void DocumentTabGroup::remove(DocumentWindowController& member)
{
    // Resetting `tabGroup_` on the members may drop the last references; this one keeps the group
    // alive until the function returns.
    auto keep = shared_from_this();
    auto found = std::find(members_.begin(), members_.end(), &member);
    if (found == members_.end()) return;
    if (&member == owner_ && members_.size() > 1) {
        // Another member's window takes the tabs; prefer the tab on the right.
        auto next = found + 1 != members_.end() ? *(found + 1) : *(found - 1);
        moveNotebookTo(*next);
    }
    members_.erase(std::find(members_.begin(), members_.end(), &member));
    Gtk::Widget& content = member.windowContent();
    // Frees the content from the notebook so that its own window can take it below.
    if (const int page = notebook_.page_num(content); page >= 0) notebook_.remove_page(page);
    pages_.erase(std::remove_if(pages_.begin(), pages_.end(), [&](const auto& page) { return page->member == &member; }),
                 pages_.end());
    gtk_widget_insert_action_group(GTK_WIDGET(content.gobj()), "win", nullptr);
    gtk_widget_insert_action_group(GTK_WIDGET(member.titlebarSlot_.gobj()), "win", nullptr);
    // An owner that leaves others behind is no longer `owner_` by now, so it too gets its content
    // and header back.
    if (&member != owner_) {
        member.window_.set_child(content);
        moveHeader(member.titlebarSlot_, member.titleStack_);
    }
    member.tabGroup_.reset();
    // Removing one of two tabs leaves a single member, which goes back to a plain window.
    if (members_.size() == 1)
        dissolve();
    else
        showSelectedMember();
}

// The one member left is `owner_`, since a leaving owner has already passed the notebook on. Its
// content leaves the notebook first, then replaces the notebook as the window's child.
void DocumentTabGroup::dissolve()
{
    auto* last = owner_;
    Gtk::Widget& content = last->windowContent();
    repaintWebViewsOnceShownAgain(content);
    if (const int page = notebook_.page_num(content); page >= 0) notebook_.remove_page(page);
    pages_.clear();
    last->window_.unset_child();
    last->window_.set_child(content);
    last->titleStack_.set_visible_child(last->titlebarSlot_);
    // The window may still carry the actions of the tab that was selected last.
    useWindowActionsOf(*last);
    members_.clear();
    last->tabGroup_.reset();
}

}  // namespace sorvane::document
