#pragma once

#include "document/opentargets/OpenTargetToolbarItem.h"
#include "document/opentargets/core/ExternalEditorMenu.h"
#include "document/opentargets/core/HandoffPlanner.h"
#include "document/opentargets/core/HandoffRunner.h"
#include "settings/opentargets/DesktopOpenTargetCatalog.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>

#include <filesystem>
#include <memory>
#include <string>

namespace sorvane::document {

class DocumentWindowController;

/// The Open, Open With and Open in LLM toolbar items of a document window,
/// the hand-off of its file to another application, and the external-editor
/// items of the project navigator's file menu. Every refresh and primary
/// action asks the catalog afresh; a menu shows the lists of its item's last
/// refresh. The window holds its items weakly: a refresh of an item that left
/// the toolbar does nothing. Main thread.
class DocumentWindowOpenTargets {
public:
    struct Dependencies {
        /// Required.
        std::shared_ptr<settings::DesktopOpenTargetCatalog> catalog;
        /// Required.
        std::shared_ptr<HandoffSystem> system;
        /// The launch delay's time; required, must outlive the window's timers.
        concurrency::Clock* clock = nullptr;
        /// Moves a delayed step onto the main thread; required.
        std::function<void(std::function<void()>)> postToMain;
        /// Whether the window still exists, for steps that need it.
        std::weak_ptr<void> windowToken;
    };

    DocumentWindowOpenTargets(DocumentWindowController& window, Dependencies dependencies);
    ~DocumentWindowOpenTargets();

    /// A new item of `kind`, refreshed; the caller places it (managed). The
    /// Open in LLM item is only made while an AI app is installed: null else.
    OpenTargetToolbarItem* makeItem(OpenTargetItemKind kind);
    /// The live item of `kind`, if any.
    OpenTargetToolbarItem* item(OpenTargetItemKind kind) const;

    void updateOpenWithItem();
    /// Without any AI app the item leaves the toolbar for good.
    void updateOpenInLLMItem();
    void updateOpenActionsItem();
    /// The three refreshes in one, over one reading of the lists.
    void updateAllItems();

    void openActionsPrimaryAction();
    void openWithPrimaryAction();
    void openInLLMPrimaryAction();
    void pickEditor(const settings::EditorCandidate& editor);
    void pickLLMTarget(const std::string& targetID);

    void handOffDocument(const settings::LLMCandidate& app, const std::filesystem::path& document);
    void openDocumentInEditor(const std::filesystem::path& file, const std::filesystem::path& editor);

    /// The file menu's "Open with External Editor" and "Open As" items, whose
    /// actions are those of actionGroup() under kExternalEditorActionPrefix.
    Glib::RefPtr<Gio::Menu> makeExternalEditorMenu(const std::filesystem::path& file);
    /// Opens the payload's file with its editor.
    void contextLaunchEditor(const ContextOpenPayload& payload);
    Glib::RefPtr<Gio::SimpleActionGroup> actionGroup() const { return actions_; }

    settings::DesktopOpenTargetCatalog& catalog() { return *dependencies_.catalog; }
    ApplicationNamer namer() const;

    static constexpr const char* kExternalEditorActionPrefix = "open-targets";

private:
    struct Lists;
    Lists editorLists() const;
    std::vector<settings::LLMCandidate> aiApps() const;
    std::optional<settings::OpenActionSelection> preferredAction(const Lists& lists,
                                                                 const std::optional<settings::LLMCandidate>& app) const;
    struct AIApps;
    AIApps aiAppsWithDefault() const;
    void showOpenWith(const Lists& lists);
    void showOpenInLLM(const AIApps& apps);
    void showOpenActions(const Lists& lists, const AIApps& apps);
    void installActions();
    void act(const OpenTargetMenuRow& row);

    DocumentWindowController& window_;
    Dependencies dependencies_;
    HandoffPlanner planner_;
    HandoffRunner runner_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::SimpleAction> openAsAction_;
    OpenTargetToolbarItem* items_[3] = {nullptr, nullptr, nullptr};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The toolbar's factory of the three items: a new item of `kind` for
/// `window`, refreshed, or null for the Open in LLM item while no AI app is
/// installed. The toolbar owns what it places.
Gtk::Widget* makeOpenTargetToolbarItem(OpenTargetItemKind kind, DocumentWindowController& window);

}  // namespace sorvane::document
