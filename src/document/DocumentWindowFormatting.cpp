/*
 * Runs the formatting bar, its pickers and the two window actions behind formatting commands. A
 * press on a picker button creates an empty popover, asks the editor page for the state at its
 * selection, and fills and shows the popover only when the answer comes back and is still wanted.
 * Two tokens and a serial number decide that: alive_ for this object, barAlive_ for the current
 * bar and its buttons, popoverSerial_ for the latest request. Closed popovers move to a retired
 * list and are deleted later, because the handler that closes one is often stored inside it.
 */
#include "document/DocumentWindowFormatting.h"

#include "document/DocumentWindowController.h"
#include "document/HairlineSeparator.h"
#include "editor/core/EditorDecoders.h"
#include "editor/core/EditorPageCalls.h"
#include "editor/formatting/HeadingFormatPopover.h"
#include "editor/formatting/LinkFormatPopover.h"
#include "editor/formatting/ListFormatPopover.h"
#include "editor/formatting/StylingFormatPopover.h"

#include <giomm/simpleaction.h>
#include <glibmm/main.h>
#include <glibmm/variant.h>

namespace sorvane::document {
namespace {

namespace formatting = editor::formatting;

// A missing answer becomes a JSON null, so the decoders have a value to work on in either case.
nlohmann::json parsedAnswer(const std::optional<std::string>& json) {
    return json ? editor::parseEditorJSON(*json) : nlohmann::json();
}

}  // namespace

// Adds the two actions to the window. Both end in runEditorCommand(), so a menu item and a bar
// control take the same path and are both ignored outside edit mode.
DocumentWindowFormatting::DocumentWindowFormatting(DocumentWindowController& window) : window_(window) {
    auto& gtkWindow = window.window();
    auto format = Gio::SimpleAction::create("format-command", Glib::VARIANT_TYPE_STRING);
    format->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        if (!parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return;
        runEditorCommand(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get().raw());
    });
    gtkWindow.add_action(format);
    auto heading = Gio::SimpleAction::create("heading-command", Glib::VARIANT_TYPE_INT32);
    heading->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        if (!parameter.is_of_type(Glib::VARIANT_TYPE_INT32)) return;
        // The level becomes a command name: 2 gives "h2".
        runEditorCommand("h" + std::to_string(Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(parameter).get()));
    });
    gtkWindow.add_action(heading);
}

// The token goes first, so that editor answers still on their way find it expired. Popovers are
// then disposed of at once instead of on a later turn, since they must leave the bar's buttons
// before the bar is taken away.
DocumentWindowFormatting::~DocumentWindowFormatting() {
    alive_.reset();
    closeAndClearPopover();
    disposeRetiredPopovers();
    if (editBar_) window_.splitViewController().layeredContentController().removeFormattingBarOverlay();
}

// Checks both edit mode and the cached editor, because a cached editor alone does not mean that
// the window is editing.
void DocumentWindowFormatting::runEditorCommand(const std::string& command) {
    auto& split = window_.splitViewController();
    if (!split.isEditing()) return;
    if (auto* editor = split.cachedEditorViewController()) editor->exec(command);
}

void DocumentWindowFormatting::installFormattingBar() {
    if (editBar_) return;
    // The handlers capture a plain `this`; the bar that stores them is owned by this object and is
    // gone no later than it is.
    formatting::FormattingBar::Handlers handlers;
    handlers.showHeadingMenu = [this](Gtk::Button& button) { showHeadingPopover(button); };
    handlers.showLinkPopover = [this](Gtk::Button& button) { showLinkPopover(button); };
    handlers.showListMenu = [this](Gtk::Button& button) { showListPopover(button); };
    handlers.showMoreFormattingMenu = [this](Gtk::Button& button) { showStylingPopover(button); };

    editBar_ = std::make_unique<EditAccessoryContainerView>(true);
    editBar_->add_css_class("formatting-bar");
    editBar_->append(*Gtk::make_managed<HairlineSeparator>());
    bar_ = Gtk::make_managed<formatting::FormattingBar>(std::move(handlers));
    bar_->set_margin_start(12);
    bar_->set_margin_end(20);
    // The editor page keeps 32 px above its first line and the bar floats over
    // it: hairline, margin and the 30 px bar fit in that room, so the bar
    // never covers the first line.
    bar_->set_margin_top(1);
    editBar_->append(*bar_);
    editBar_->setCursorContentView(bar_);
    // Each bar gets a new token. An answer asked for from a button of an earlier bar holds that
    // bar's token, so it is dropped even if a new bar is up by then.
    barAlive_ = std::make_shared<char>();

    auto& split = window_.splitViewController();
    split.layeredContentController().installFormattingBar(*editBar_);
    // The editor keeps a plain pointer to the bar, which removeFormattingBar() sets back to null
    // before the bar is deleted.
    if (auto* editor = split.cachedEditorViewController()) editor->setFormattingBar(editBar_.get());
}

void DocumentWindowFormatting::removeFormattingBar() {
    closeAndClearPopover();
    // The pickers hang from the bar's buttons: they go first.
    disposeRetiredPopovers();
    // The pickers above are closed even when there is no bar to remove.
    if (!editBar_) return;
    auto& split = window_.splitViewController();
    split.layeredContentController().removeFormattingBarOverlay();
    if (auto* editor = split.cachedEditorViewController()) editor->setFormattingBar(nullptr);
    // Expires before the widgets are deleted, because pending answers hold plain pointers to the
    // bar's buttons.
    barAlive_.reset();
    bar_ = nullptr;
    editBar_.reset();
}

// The returned function may outlive this object: it checks the token before it touches any member.
// Reports are also dropped between leaving edit mode and taking the bar away.
std::function<void(int, const std::set<std::string>&)> DocumentWindowFormatting::formattingReportHandler() {
    return [this, alive = std::weak_ptr<char>(alive_)](int heading, const std::set<std::string>& commands) {
        if (alive.expired() || !window_.isEditing() || !editBar_) return;
        formatting::applyFormattingState(*editBar_, heading, commands);
    };
}

// Leaves popover_ null at once, so a new picker can be opened in the same turn while the old one
// waits in retired_.
void DocumentWindowFormatting::closeAndClearPopover() {
    if (!popover_) return;
    popover_->popdown();
    // Deleted on a later turn: a picker's choice closes it from inside its
    // own handler.
    retired_.push_back(std::move(popover_));
    // The class is sigc::trackable, so this idle call is dropped if the object is destroyed before
    // it runs.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &DocumentWindowFormatting::disposeRetiredPopovers));
}

// Empties the whole list, so when several closings queued a call each, the first one does the work
// and the others find nothing.
void DocumentWindowFormatting::disposeRetiredPopovers() {
    for (auto& popover : retired_) {
        // GTK wants a popover attached with set_parent() to be unparented by hand before it is
        // deleted. One whose answer never came was not attached and has no parent.
        if (popover->get_parent()) popover->unparent();
    }
    retired_.clear();
}

void DocumentWindowFormatting::showHeadingPopover(Gtk::Button& button) {
    // Tests visibility and not just the pointer: a popover that closed by itself, or still waits
    // for its answer, remains in popover_, and a press should then open a picker again.
    if (popover_ && popover_->get_visible()) {
        closeAndClearPopover();
        return;
    }
    showPopover(PickerKind::heading, button);
}

void DocumentWindowFormatting::showListPopover(Gtk::Button& button) { showPopover(PickerKind::list, button); }
void DocumentWindowFormatting::showStylingPopover(Gtk::Button& button) { showPopover(PickerKind::styling, button); }
void DocumentWindowFormatting::showLinkPopover(Gtk::Button& button) { showPopover(PickerKind::link, button); }

// Replaces whatever picker is open or pending. The popover made here stays empty and unseen until
// presentPopover() fills it.
void DocumentWindowFormatting::showPopover(PickerKind kind, Gtk::Button& button) {
    closeAndClearPopover();
    auto& split = window_.splitViewController();
    auto* editor = split.cachedEditorViewController();
    if (!split.isEditing() || !editor) return;
    popover_ = std::make_unique<Gtk::Popover>();
    popover_->add_css_class("formatting-popover");
    // Marks this request as the latest. If the list picker was asked for with serial 4 and the
    // link picker then with 5, the answer to 4 no longer matches and is dropped.
    const std::uint64_t serial = ++popoverSerial_;

    std::string query;
    switch (kind) {
        case PickerKind::heading: query = editor::getHeadingLevelCall(); break;
        case PickerKind::list: query = editor::getListStyleCall(); break;
        case PickerKind::styling: query = editor::getBlockStyleCall(); break;
        case PickerKind::link: query = editor::getLinkSelectionCall(); break;
    }
    editor->evaluate(query, [this, kind, serial, button = &button, alive = std::weak_ptr<char>(alive_),
                             barAlive = std::weak_ptr<char>(barAlive_)](std::optional<std::string> answer) {
        // Late answers: a closed window, a bar taken away, edit mode left or
        // a newer request are all dropped here.
        if (alive.expired() || barAlive.expired() || !button->get_root()) return;
        // The button was tested only after barAlive, since without its bar the pointer to it may
        // dangle. A popover_ closed in the meantime counts as a withdrawn request.
        if (!window_.isEditing() || !popover_ || popoverSerial_ != serial) return;
        presentPopover(kind, *button, answer.value_or("null"));
    });
}

// Expects popover_ to be set, which the answer callback has just checked. Builds the picker for
// the decoded answer, then attaches and shows the popover.
void DocumentWindowFormatting::presentPopover(PickerKind kind, Gtk::Button& button, const std::string& answerText) {
    auto* editor = window_.splitViewController().cachedEditorViewController();
    if (!editor) return;
    const auto answer = parsedAnswer(answerText);
    auto alive = std::weak_ptr<char>(alive_);
    Gtk::Widget* content = nullptr;
    switch (kind) {
        case PickerKind::heading: {
            const int level = static_cast<int>(editor::decodeEditorInteger(answer));
            if (bar_) {
                // The answer is fresher than the bar's last report, so the heading button is
                // brought in line with it before the picker opens.
                bar_->headingButton().applyHeadingTitle(level);
                bar_->queue_resize();
            }
            content = Gtk::make_managed<formatting::HeadingFormatPopover>(level, [this, alive, level](int chosen) {
                if (alive.expired()) return;
                closeAndClearPopover();
                // Choosing the current level only closes the picker. `level` is stored in the
                // handler of the picker just closed and can still be read because its deletion
                // waits for a later turn.
                if (chosen == level) return;
                if (bar_) bar_->headingButton().applyHeadingTitle(chosen);
                // Goes through the window action like a menu choice: from level 2, choosing 3 sets
                // the title to 3 and sends "h3" to the editor.
                window_.window().activate_action("win.heading-command", Glib::Variant<gint32>::create(chosen));
            });
            break;
        }
        case PickerKind::list:
            content = Gtk::make_managed<formatting::ListFormatPopover>(
                editor::decodeEditorStyleName(answer), [this, alive](const std::string& style) {
                    if (alive.expired()) return;
                    closeAndClearPopover();
                    // The editor is looked up again when the choice is made, as it may have
                    // changed or gone while the picker was open.
                    if (auto* editor = window_.splitViewController().cachedEditorViewController()) {
                        editor->setListStyle(style);
                    }
                });
            break;
        case PickerKind::styling:
            content = Gtk::make_managed<formatting::StylingFormatPopover>(
                editor::decodeEditorStyleName(answer),
                [this, alive](const std::string& style, const std::string& language) {
                    if (alive.expired()) return;
                    closeAndClearPopover();
                    if (auto* editor = window_.splitViewController().cachedEditorViewController()) {
                        editor->setBlockStyle(style, language);
                    }
                },
                window_.dependencies_.defaults);
            break;
        case PickerKind::link: {
            auto selection = editor::decodeEditorLinkSelection(answer);
            // Without a usable selection there is nothing to link, so the popover prepared in
            // showPopover() is closed before it was ever shown.
            if (!selection) {
                closeAndClearPopover();
                return;
            }
            content = Gtk::make_managed<formatting::LinkFormatPopover>(
                selection->text,
                [this, alive] {
                    if (!alive.expired()) closeAndClearPopover();
                },
                [this, alive, from = selection->from, to = selection->to](const std::string& text,
                                                                          const std::string& url) {
                    if (alive.expired()) return;
                    closeAndClearPopover();
                    if (auto* editor = window_.splitViewController().cachedEditorViewController()) {
                        // Uses the range captured when the picker opened, not the selection at
                        // this moment, since typing in the picker takes the focus away from the
                        // page.
                        editor->evaluate(editor::insertLinkFromPopoverCall(text, url, from, to));
                    }
                });
            break;
        }
    }
    popover_->set_child(*content);
    popover_->set_position(Gtk::PositionType::BOTTOM);
    // The popover hangs from the button without being owned by it, which is why
    // disposeRetiredPopovers() has to unparent it.
    popover_->set_parent(button);
    popover_->popup();
}

}  // namespace sorvane::document
