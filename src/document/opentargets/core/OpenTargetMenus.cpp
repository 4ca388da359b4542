/*
 * Builds the rows of the three open-target menus as plain values and picks the Open item's target.
 * Each menu function answers with a single disabled row when no file is open or there is nothing
 * to list; otherwise it adds headers and one row per application, in the order given. Ticks come
 * from comparing each candidate with the choice passed in: AI apps by target id, editors by
 * `sameEditor`.
 */
#include "document/opentargets/core/OpenTargetMenus.h"

#include "platform/l10n/Localization.h"

namespace sorvane::document {
namespace {

using settings::EditorCandidate;
using settings::LLMCandidate;
using Row = OpenTargetMenuRow;

Row textRow(Row::Kind kind, std::string title)
{
    Row row;
    row.kind = kind;
    row.title = std::move(title);
    return row;
}

Row aiAppRow(const LLMCandidate& app, bool checked)
{
    Row row;
    row.kind = Row::Kind::aiApp;
    row.title = app.target.title;
    row.application = app.appURL;
    row.checked = checked;
    row.targetID = app.target.id;
    return row;
}

Row editorRow(const EditorCandidate& editor, bool checked, const ApplicationNamer& namer)
{
    Row row;
    row.kind = Row::Kind::editor;
    row.title = editorDisplayName(namer, editor);
    row.application = editor.url;
    row.checked = checked;
    // The row keeps the whole candidate, because `bundleID` is optional and cannot be relied on to
    // find the editor again.
    row.editor = editor;
    return row;
}

Row noDocumentRow() { return textRow(Row::Kind::emptyState, SV_L10N("No document open", "Open menu empty state")); }

}  // namespace

std::string editorDisplayName(const ApplicationNamer& namer, const EditorCandidate& editor)
{
    // Without a namer the file name less its last extension is used: "/a/org.x.Edit.desktop" gives
    // "org.x.Edit".
    std::string name = namer ? namer(editor.url) : editor.url.stem().string();
    // Each search starts at the beginning again, so a ".app" formed by an erase goes as well:
    // ".ap.appp" becomes ".app", then nothing. Every pass shortens the name, so the loop ends.
    for (auto at = name.find(".app"); at != std::string::npos; at = name.find(".app")) name.erase(at, 4);
    return name;
}

std::string openInApplicationTitle(const std::string& name)
{
    std::string format = SV_L10N("Open in %@", "Open toolbar item for a named application");
    // Only the first placeholder is filled, and once, so a "%@" inside `name` stays as it is; a
    // translation without the placeholder is returned unchanged.
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, name);
    return format;
}

bool sameEditor(const EditorCandidate& a, const EditorCandidate& b)
{
    // When both ids are there the paths are not looked at, so different ids mean different editors
    // even for the same file.
    if (a.bundleID && b.bundleID) return *a.bundleID == *b.bundleID;
    return settings::resolvedPath(a.url) == settings::resolvedPath(b.url);
}

OpenTargetMenu makeOpenActionsMenu(bool hasFile, const std::vector<EditorCandidate>& editors,
                                   const std::vector<LLMCandidate>& aiApps,
                                   const std::optional<settings::OpenActionSelection>& selection,
                                   const ApplicationNamer& namer)
{
    if (!hasFile) return {noDocumentRow()};
    if (editors.empty() && aiApps.empty())
        return {textRow(Row::Kind::emptyState, SV_L10N("No apps available", "Open menu empty state"))};
    // Pointers into `selection`; at most one is set, and both are null without a selection, which
    // leaves every row unticked.
    const auto* chosenApp = selection ? std::get_if<LLMCandidate>(&*selection) : nullptr;
    const auto* chosenEditor = selection ? std::get_if<EditorCandidate>(&*selection) : nullptr;
    OpenTargetMenu menu;
    if (!aiApps.empty()) {
        menu.push_back(textRow(Row::Kind::header, SV_L10N("AI Apps", "Open menu section header")));
        for (const auto& app : aiApps) menu.push_back(aiAppRow(app, chosenApp && chosenApp->target.id == app.target.id));
        if (!editors.empty()) menu.push_back(textRow(Row::Kind::separator, {}));
    }
    if (!editors.empty()) {
        menu.push_back(textRow(Row::Kind::header, SV_L10N("Editors", "Open menu section header")));
        for (const auto& editor : editors)
            menu.push_back(editorRow(editor, chosenEditor && sameEditor(*chosenEditor, editor), namer));
    }
    return menu;
}

OpenTargetMenu makeOpenInLLMMenu(bool hasFile, const std::vector<LLMCandidate>& aiApps,
                                 const std::optional<LLMCandidate>& defaultApp)
{
    if (!hasFile) return {noDocumentRow()};
    if (aiApps.empty())
        return {textRow(Row::Kind::emptyState, SV_L10N("No LLM apps available", "Open in LLM menu empty state"))};
    OpenTargetMenu menu{textRow(Row::Kind::header, SV_L10N("Open in LLM…", "Open in LLM menu header"))};
    for (const auto& app : aiApps) menu.push_back(aiAppRow(app, defaultApp && defaultApp->target.id == app.target.id));
    return menu;
}

OpenTargetMenu makeOpenWithMenu(bool hasFile, const std::vector<EditorCandidate>& editors,
                                const std::optional<EditorCandidate>& defaultEditor, const ApplicationNamer& namer)
{
    if (!hasFile) return {noDocumentRow()};
    if (editors.empty())
        return {textRow(Row::Kind::emptyState, SV_L10N("No editors available", "Open With menu empty state"))};
    OpenTargetMenu menu{textRow(Row::Kind::header, SV_L10N("Open with…", "Open With menu header"))};
    for (const auto& editor : editors)
        menu.push_back(editorRow(editor, defaultEditor && sameEditor(*defaultEditor, editor), namer));
    return menu;
}

std::optional<settings::OpenActionSelection> preferredOpenAction(const std::optional<std::string>& storedKind,
                                                                 const std::optional<EditorCandidate>& defaultEditor,
                                                                 const std::optional<LLMCandidate>& defaultApp)
{
    // With "editor" stored but no default editor, the AI app is taken; with "llm" stored and only
    // an editor, the last fallback takes the editor.
    const bool editorFirst = storedKind && *storedKind == "editor";
    if (editorFirst && defaultEditor) return *defaultEditor;
    if (defaultApp) return *defaultApp;
    if (defaultEditor) return *defaultEditor;
    return std::nullopt;
}

}  // namespace sorvane::document
