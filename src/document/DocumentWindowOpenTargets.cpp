/*
 * Gives a document window its toolbar items and context menu for opening the file in an external
 * editor or handing it to an AI app. Candidates are read from the catalog, turned into an item's
 * state and a menu builder, and a picked row comes back through act, which saves the choice,
 * refreshes the items showing it and launches through the runner. A click on the item itself works
 * out the default anew instead of using what is displayed. The toolbar widgets can go away
 * independently of this object, so items_ holds plain pointers that the destroyed callbacks clear.
 * The context menu takes another path: its rows carry file and application as an action parameter
 * and leave the saved default alone.
 */
#include "document/DocumentWindowOpenTargets.h"

#include "document/DocumentWindowController.h"
#include "settings/opentargets/OpenTargetTables.h"

#include <giomm/themedicon.h>
#include <gtk/gtk.h>

namespace sorvane::document {
namespace {

using settings::EditorCandidate;
using settings::LLMCandidate;

// The enumerator's value is the index into items_, so a new or renumbered kind must still fall
// inside that array.
std::size_t slot(OpenTargetItemKind kind) { return static_cast<std::size_t>(kind); }

// Paths travel as byte strings: a file name need not be UTF-8, which a
// GVariant text must be.
using PayloadVariant = Glib::Variant<std::tuple<std::string, std::string>>;
// Must describe the same type as PayloadVariant, a pair of byte strings; payloadOf compares
// against this text before it casts.
constexpr const char* kPayloadType = "(ayay)";

// The file comes first and the application second; payloadOf unpacks them in the same order.
Glib::VariantBase payloadVariant(const ContextOpenPayload& payload)
{
    return PayloadVariant::create({payload.fileURL.string(), payload.appURL.string()});
}

std::optional<ContextOpenPayload> payloadOf(const Glib::VariantBase& variant)
{
    // The type check comes before the cast because cast_dynamic throws on a mismatch. An empty or
    // foreign variant gives no payload, and the action handlers then do nothing.
    if (!variant || !variant.is_of_type(Glib::VariantType(kPayloadType))) return std::nullopt;
    const auto [file, app] = Glib::VariantBase::cast_dynamic<PayloadVariant>(variant).get();
    return ContextOpenPayload{file, app};
}

}  // namespace

struct DocumentWindowOpenTargets::Lists {
    std::vector<EditorCandidate> editors;
    std::optional<EditorCandidate> defaultEditor;
};

// The runner is built from the member dependencies_, since the parameter has already been moved
// from. This needs dependencies_ to be declared before runner_ in the class.
DocumentWindowOpenTargets::DocumentWindowOpenTargets(DocumentWindowController& window, Dependencies dependencies)
    : window_(window),
      dependencies_(std::move(dependencies)),
      runner_({dependencies_.system, dependencies_.clock, dependencies_.postToMain})
{
    installActions();
}

DocumentWindowOpenTargets::~DocumentWindowOpenTargets()
{
    *alive_ = false;
    // An item may be destroyed after this object, and its callback would then reach into freed
    // memory.
    for (auto* item : items_)
        if (item) item->destroyed = nullptr;
}

ApplicationNamer DocumentWindowOpenTargets::namer() const
{
    // Captures the catalog handle and not this, so a namer does not refer back to the object that
    // made it.
    return [catalog = dependencies_.catalog](const std::filesystem::path& application) {
        return catalog->displayName(application);
    };
}

DocumentWindowOpenTargets::Lists DocumentWindowOpenTargets::editorLists() const
{
    Lists lists;
    // Without a current file the editor list stays empty, and the default below is chosen from
    // that empty list.
    if (const auto& file = window_.currentFileURL()) lists.editors = dependencies_.catalog->editorCandidatesForFile(*file);
    lists.defaultEditor = dependencies_.catalog->defaultEditorCandidate(lists.editors);
    return lists;
}

std::vector<LLMCandidate> DocumentWindowOpenTargets::aiApps() const
{
    return dependencies_.catalog->installedLLMCandidates();
}

std::optional<settings::OpenActionSelection> DocumentWindowOpenTargets::preferredAction(
    const Lists& lists, const std::optional<LLMCandidate>& app) const
{
    return preferredOpenAction(window_.dependencies_.defaults->stringValue(settings::kDefaultOpenActionKindKey),
                               lists.defaultEditor, app);
}

// Returns null when there is no AI app to offer. Otherwise the new widget is managed by GTK and
// takes over the slot of its kind; the callbacks are set before the first update fills in state
// and menu.
OpenTargetToolbarItem* DocumentWindowOpenTargets::makeItem(OpenTargetItemKind kind)
{
    if (kind == OpenTargetItemKind::openInLLM && aiApps().empty()) return nullptr;
    auto* item = Gtk::make_managed<OpenTargetToolbarItem>(kind);
    if (auto* old = items_[slot(kind)]) old->destroyed = nullptr;
    items_[slot(kind)] = item;
    item->destroyed = [this, alive = std::weak_ptr<bool>(alive_), kind, item] {
        // The weak pointer can still be locked while the destructor runs, so the flag is checked
        // too. The comparison keeps a replaced item from emptying the slot of its successor: if B
        // took A's place, destroying A leaves B registered.
        auto live = alive.lock();
        if (live && *live && items_[slot(kind)] == item) items_[slot(kind)] = nullptr;
    };
    item->picked = [this](const OpenTargetMenuRow& row) { act(row); };
    switch (kind) {
    case OpenTargetItemKind::openActions:
        item->primaryAction = [this] { openActionsPrimaryAction(); };
        updateOpenActionsItem();
        break;
    case OpenTargetItemKind::openWith:
        item->primaryAction = [this] { openWithPrimaryAction(); };
        updateOpenWithItem();
        break;
    case OpenTargetItemKind::openInLLM:
        item->primaryAction = [this] { openInLLMPrimaryAction(); };
        updateOpenInLLMItem();
        break;
    }
    // Read from the slot again, not from the local pointer: the update above may have removed the
    // item from the toolbar, and its destroyed callback sets the slot to null.
    return items_[slot(kind)];
}

OpenTargetToolbarItem* DocumentWindowOpenTargets::item(OpenTargetItemKind kind) const { return items_[slot(kind)]; }

struct DocumentWindowOpenTargets::AIApps {
    std::vector<LLMCandidate> apps;
    std::optional<LLMCandidate> chosen;
};

DocumentWindowOpenTargets::AIApps DocumentWindowOpenTargets::aiAppsWithDefault() const
{
    AIApps result{aiApps(), std::nullopt};
    result.chosen = dependencies_.catalog->defaultLLMCandidate(result.apps);
    return result;
}

void DocumentWindowOpenTargets::updateOpenWithItem()
{
    // The catalog is only asked when the item exists.
    if (items_[slot(OpenTargetItemKind::openWith)]) showOpenWith(editorLists());
}

void DocumentWindowOpenTargets::updateOpenInLLMItem()
{
    if (items_[slot(OpenTargetItemKind::openInLLM)]) showOpenInLLM(aiAppsWithDefault());
}

void DocumentWindowOpenTargets::updateOpenActionsItem()
{
    if (items_[slot(OpenTargetItemKind::openActions)]) showOpenActions(editorLists(), aiAppsWithDefault());
}

// Collects each list at most once and shares it. With all three items present, the three separate
// updates would gather the editors twice and the AI apps twice.
void DocumentWindowOpenTargets::updateAllItems()
{
    const bool editors = items_[slot(OpenTargetItemKind::openWith)] || items_[slot(OpenTargetItemKind::openActions)];
    const bool apps = items_[slot(OpenTargetItemKind::openInLLM)] || items_[slot(OpenTargetItemKind::openActions)];
    const Lists lists = editors ? editorLists() : Lists{};
    const AIApps found = apps ? aiAppsWithDefault() : AIApps{};
    if (items_[slot(OpenTargetItemKind::openWith)]) showOpenWith(lists);
    if (items_[slot(OpenTargetItemKind::openInLLM)]) showOpenInLLM(found);
    if (items_[slot(OpenTargetItemKind::openActions)]) showOpenActions(lists, found);
}

// The slot must be filled; the callers check it first.
void DocumentWindowOpenTargets::showOpenWith(const Lists& lists)
{
    auto* item = items_[slot(OpenTargetItemKind::openWith)];
    item->showState(openWithItemState(lists.defaultEditor, namer()));
    // "No document open" is decided when the menu opens.
    item->setMenuBuilder([this, alive = std::weak_ptr<bool>(alive_), lists] {
        if (alive.expired()) return OpenTargetMenu{};
        // The editors are a copy from the last update, so a change of file needs another update
        // before the menu lists editors for the new one.
        return makeOpenWithMenu(window_.currentFileURL().has_value(), lists.editors, lists.defaultEditor, namer());
    });
}

void DocumentWindowOpenTargets::showOpenInLLM(const AIApps& found)
{
    auto* item = items_[slot(OpenTargetItemKind::openInLLM)];
    if (found.apps.empty()) {
        // Gone until the toolbar makes the item again.
        item->removeFromToolbar();
        // The slot is not cleared here; that is left to the item's destroyed callback.
        return;
    }
    item->showState(openInLLMItemState(found.chosen));
    item->setMenuBuilder([this, alive = std::weak_ptr<bool>(alive_), found] {
        if (alive.expired()) return OpenTargetMenu{};
        return makeOpenInLLMMenu(window_.currentFileURL().has_value(), found.apps, found.chosen);
    });
}

void DocumentWindowOpenTargets::showOpenActions(const Lists& lists, const AIApps& found)
{
    auto* item = items_[slot(OpenTargetItemKind::openActions)];
    // Worked out once for both the item's face and its menu, so the two agree on the preferred
    // action.
    auto selection = preferredAction(lists, found.chosen);
    item->showState(openActionsItemState(selection, namer()));
    item->setMenuBuilder([this, alive = std::weak_ptr<bool>(alive_), lists, apps = found.apps, selection] {
        if (alive.expired()) return OpenTargetMenu{};
        return makeOpenActionsMenu(window_.currentFileURL().has_value(), lists.editors, apps, selection, namer());
    });
}

void DocumentWindowOpenTargets::openActionsPrimaryAction()
{
    const auto file = window_.currentFileURL();
    if (!file) return;
    // Looked up at the click, so it follows the present file and saved setting even if the item
    // was last updated earlier. No file means no reaction; a file without a usable target rings
    // the bell.
    auto lists = editorLists();
    auto selection = preferredAction(lists, dependencies_.catalog->defaultLLMCandidate(aiApps()));
    if (!selection) return dependencies_.system->bell();
    if (const auto* editor = std::get_if<EditorCandidate>(&*selection))
        openDocumentInEditor(*file, editor->url);
    else
        handOffDocument(std::get<LLMCandidate>(*selection), *file);
}

void DocumentWindowOpenTargets::openWithPrimaryAction()
{
    const auto file = window_.currentFileURL();
    if (!file) return;
    if (auto editor = editorLists().defaultEditor) openDocumentInEditor(*file, editor->url);
}

void DocumentWindowOpenTargets::openInLLMPrimaryAction()
{
    const auto file = window_.currentFileURL();
    if (!file) return;
    auto app = dependencies_.catalog->defaultLLMCandidate(aiApps());
    if (!app) return dependencies_.system->bell();
    handOffDocument(*app, *file);
}

void DocumentWindowOpenTargets::pickEditor(const EditorCandidate& editor)
{
    const auto file = window_.currentFileURL();
    if (!file) return;
    // Saved before the updates, because they read the default back from the catalog. Without a
    // file the method has already returned and the default stays as it was.
    dependencies_.catalog->saveDefaultEditor(editor);
    updateOpenWithItem();
    updateOpenActionsItem();
    openDocumentInEditor(*file, editor.url);
}

void DocumentWindowOpenTargets::pickLLMTarget(const std::string& targetID)
{
    // Holds a copy, since the list being searched is a temporary that ends with the loop. An app
    // no longer installed since the menu was built is not found, and nothing is saved or launched.
    std::optional<LLMCandidate> chosen;
    for (const auto& app : aiApps())
        if (app.target.id == targetID) {
            chosen = app;
            break;
        }
    if (!chosen) return;
    const auto file = window_.currentFileURL();
    if (!file) return;
    dependencies_.catalog->saveDefaultLLMCandidate(*chosen);
    updateOpenInLLMItem();
    updateOpenActionsItem();
    handOffDocument(*chosen, *file);
}

void DocumentWindowOpenTargets::act(const OpenTargetMenuRow& row)
{
    // Editor rows carry the whole candidate, AI app rows only an id that is looked up again. Rows
    // of other kinds do nothing.
    if (row.kind == OpenTargetMenuRow::Kind::editor && row.editor)
        pickEditor(*row.editor);
    else if (row.kind == OpenTargetMenuRow::Kind::aiApp)
        pickLLMTarget(row.targetID);
}

void DocumentWindowOpenTargets::handOffDocument(const LLMCandidate& app, const std::filesystem::path& document)
{
    // While editing, the prompt carries the text typed there and not yet
    // saved; the reply comes only while the window (and so this) is there.
    window_.fetchCurrentMarkdown([this, app, document](std::optional<std::string> markdown) {
        // App and path were copied into the callback because the reply can come after the caller
        // has returned. A missing text is passed on to the planner as it is.
        runner_.run(planner_.plan(app, document, markdown), dependencies_.windowToken);
    });
}

void DocumentWindowOpenTargets::openDocumentInEditor(const std::filesystem::path& file,
                                                     const std::filesystem::path& editor)
{
    runner_.openDocumentInEditor(file, editor);
}

// Both actions launch the editor named in their parameter; they differ only in that the second has
// a state for the menu's tick.
void DocumentWindowOpenTargets::installActions()
{
    actions_ = Gio::SimpleActionGroup::create();
    const auto payloadType = Glib::VariantType(kPayloadType);
    auto launch = Gio::SimpleAction::create("context-launch-editor", payloadType);
    launch->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        if (auto payload = payloadOf(parameter)) contextLaunchEditor(*payload);
    });
    actions_->add_action(launch);
    // Stateful, so that the menu ticks the row whose payload is the state:
    // the default editor's. Picking a row opens the file and keeps the state.
    openAsAction_ = Gio::SimpleAction::create("context-open-as", payloadType,
                                              payloadVariant(ContextOpenPayload{}));
    // A connected handler also replaces the default behaviour of GSimpleAction, which would set
    // the state to the picked row's payload and so move the tick.
    openAsAction_->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        if (auto payload = payloadOf(parameter)) contextLaunchEditor(*payload);
    });
    actions_->add_action(openAsAction_);
}

// Builds the menu for the given file, which need not be the window's current one. The rows work
// only where the action group is inserted under kExternalEditorActionPrefix.
Glib::RefPtr<Gio::Menu> DocumentWindowOpenTargets::makeExternalEditorMenu(const std::filesystem::path& file)
{
    const auto editors = dependencies_.catalog->editorCandidatesForFile(file);
    const auto chosen = dependencies_.catalog->defaultEditorCandidate(editors);
    const auto model = document::makeExternalEditorMenu(file, editors, chosen, namer());
    const std::string prefix = std::string(kExternalEditorActionPrefix) + ".";

    auto menu = Gio::Menu::create();
    const auto& primary = model.openWithExternalEditor;
    auto first = Gio::MenuItem::create(primary.title, "");
    // Without a payload the row names an action that installActions does not create, which leaves
    // it disabled.
    if (primary.payload) first->set_action_and_target(prefix + "context-launch-editor", payloadVariant(*primary.payload));
    else first->set_action(prefix + "context-launch-editor-disabled");
    first->set_icon(Gio::ThemedIcon::create("document-edit-symbolic"));
    menu->append_item(first);

    auto openAs = Gio::Menu::create();
    std::optional<ContextOpenPayload> tickedPayload;
    for (const auto& item : model.openAs) {
        auto entry = Gio::MenuItem::create(item.title, "");
        if (item.payload) {
            entry->set_action_and_target(prefix + "context-open-as", payloadVariant(*item.payload));
            if (item.checked) tickedPayload = item.payload;
        } else {
            // No action of that name: GTK shows the row disabled.
            entry->set_action(prefix + "no-editors");
        }
        openAs->append_item(entry);
    }
    // GTK ticks the row whose target equals the state, and the target includes the file, so the
    // state is set anew for each menu. With rows (a.md, X) and (a.md, Y) and Y checked, the state
    // becomes (a.md, Y) and only that row is ticked.
    openAsAction_->set_state(payloadVariant(tickedPayload.value_or(ContextOpenPayload{})));
    menu->append_submenu(model.openAsTitle, openAs);
    return menu;
}

void DocumentWindowOpenTargets::contextLaunchEditor(const ContextOpenPayload& payload)
{
    // Uses the file stored in the row, not the window's current one, and does not change the
    // default editor.
    openDocumentInEditor(payload.fileURL, payload.appURL);
}

// Null when makeItem offers no item, as for AI apps when none is installed; the caller has to
// allow for that.
Gtk::Widget* makeOpenTargetToolbarItem(OpenTargetItemKind kind, DocumentWindowController& window)
{
    return window.openTargets().makeItem(kind);
}

}  // namespace sorvane::document
