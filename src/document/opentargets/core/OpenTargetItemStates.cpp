/*
 * Works out what each open-target toolbar item shows from the arguments and the localized texts;
 * nothing is kept between calls. A chosen application fills `application` and a title naming it;
 * without one the general texts are used and `application` stays empty. The fallback icon name is
 * set in both cases.
 */
#include "document/opentargets/core/OpenTargetItemStates.h"

#include "platform/l10n/Localization.h"

namespace sorvane::document {

const char* openTargetItemIdentifier(OpenTargetItemKind kind)
{
    // No `default` case, so a compiler can warn when a new kind is missing here; the final return
    // serves only values outside the enumeration.
    switch (kind) {
    case OpenTargetItemKind::openActions: return "OpenActions";
    case OpenTargetItemKind::openWith: return "OpenWith";
    case OpenTargetItemKind::openInLLM: return "OpenInLLM";
    }
    return "";
}

OpenTargetItemState openWithItemState(const std::optional<settings::EditorCandidate>& defaultEditor,
                                      const ApplicationNamer& namer)
{
    OpenTargetItemState state;
    state.fallbackIconName = kEditorFallbackIconName;
    if (defaultEditor) {
        state.label = state.tooltip = openInApplicationTitle(editorDisplayName(namer, *defaultEditor));
        state.application = defaultEditor->url;
    } else {
        state.label = SV_L10N("Open With", "Open With toolbar item label");
        state.tooltip = SV_L10N("Open in another editor", "Open With toolbar item tooltip");
    }
    return state;
}

OpenTargetItemState openInLLMItemState(const std::optional<settings::LLMCandidate>& defaultApp)
{
    OpenTargetItemState state;
    state.fallbackIconName = kAIAppFallbackIconName;
    if (defaultApp) {
        state.label = state.tooltip = openInApplicationTitle(defaultApp->target.title);
        state.application = defaultApp->appURL;
    } else {
        state.label = SV_L10N("Open in LLM", "Open in LLM toolbar item label");
        state.tooltip = SV_L10N("Open document in an LLM app", "Open in LLM toolbar item tooltip");
    }
    return state;
}

OpenTargetItemState openActionsItemState(const std::optional<settings::OpenActionSelection>& selection,
                                         const ApplicationNamer& namer)
{
    OpenTargetItemState state;
    state.label = SV_L10N("Open", "Open toolbar item label");
    state.fallbackIconName = kEditorFallbackIconName;
    // The empty case comes first because `*selection` needs a value.
    if (!selection) {
        state.tooltip = SV_L10N("Open document in another app", "Open toolbar item tooltip");
    } else if (const auto* editor = std::get_if<settings::EditorCandidate>(&*selection)) {
        state.tooltip = openInApplicationTitle(editorDisplayName(namer, *editor));
        state.application = editor->url;
    } else {
        // `std::get` throws for another alternative, so this branch relies on a selection being
        // either an editor or an AI app.
        const auto& app = std::get<settings::LLMCandidate>(*selection);
        state.tooltip = openInApplicationTitle(app.target.title);
        state.application = app.appURL;
        // Overrides the editor icon name set above for the other two cases.
        state.fallbackIconName = kAIAppFallbackIconName;
    }
    return state;
}

}  // namespace sorvane::document
