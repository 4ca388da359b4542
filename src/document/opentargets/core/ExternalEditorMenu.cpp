/*
 * Builds the external-editor entries of a context menu as plain data, without widgets. The payload
 * makes an item act: it pairs the file with an editor, and an item left without one is disabled.
 * The default editor and the editor list are separate inputs, so the first item can work even when
 * the list is empty.
 */
#include "document/opentargets/core/ExternalEditorMenu.h"

#include "platform/l10n/Localization.h"

namespace sorvane::document {

ExternalEditorMenu makeExternalEditorMenu(const std::filesystem::path& file,
                                          const std::vector<settings::EditorCandidate>& editors,
                                          const std::optional<settings::EditorCandidate>& defaultEditor,
                                          const ApplicationNamer& namer)
{
    ExternalEditorMenu menu;
    menu.openWithExternalEditor.title = SV_L10N("Open with External Editor", "Context menu item");
    if (defaultEditor) {
        menu.openWithExternalEditor.payload = ContextOpenPayload{file, defaultEditor->url};
        menu.openWithExternalEditor.tooltip = openInApplicationTitle(editorDisplayName(namer, *defaultEditor));
        menu.openWithExternalEditor.application = defaultEditor->url;
    }
    menu.openAsTitle = SV_L10N("Open As", "Context menu submenu");
    for (const auto& editor : editors) {
        ExternalEditorMenu::Item item;
        item.title = editorDisplayName(namer, editor);
        item.application = editor.url;
        // Without a default editor no row is ticked, and the same holds when the default matches
        // none of the listed editors.
        item.checked = defaultEditor && sameEditor(*defaultEditor, editor);
        item.payload = ContextOpenPayload{file, editor.url};
        menu.openAs.push_back(std::move(item));
    }
    // A single row without a payload keeps the submenu from being empty.
    if (editors.empty()) {
        ExternalEditorMenu::Item empty;
        empty.title = SV_L10N("No editors available", "Open As empty state");
        menu.openAs.push_back(std::move(empty));
    }
    return menu;
}

}  // namespace sorvane::document
