/*
 * Turns the installed applications into picker rows and decides whether two selections mean the
 * same application. Row ids and the comparison of editors both use resolvedPath, so an application
 * reached through a symbolic link counts as the file it points to. The functions keep no state.
 */
#include "settings/core/OpenTargets.h"

namespace sorvane::settings {

std::filesystem::path resolvedPath(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    // This fallback only tidies the text of the path; symbolic links stay unresolved.
    if (error) return path.lexically_normal();
    return resolved;
}

bool sameOpenAction(const OpenActionSelection& a, const OpenActionSelection& b)
{
    if (a.index() != b.index()) return false;
    // Equal indexes mean that b holds the same alternative as a, so the std::get calls from here
    // on cannot throw.
    if (const auto* llm = std::get_if<LLMCandidate>(&a)) return llm->target.id == std::get<LLMCandidate>(b).target.id;
    const auto& x = std::get<EditorCandidate>(a);
    const auto& y = std::get<EditorCandidate>(b);
    if (x.bundleID && y.bundleID) return *x.bundleID == *y.bundleID;
    return resolvedPath(x.url) == resolvedPath(y.url);
}

namespace {

std::string withoutAppSuffix(std::string name)
{
    for (std::size_t at = name.find(".app"); at != std::string::npos; at = name.find(".app", at)) name.erase(at, 4);
    return name;
}

}  // namespace

std::vector<OpenTargetChoice> makeOpenTargetChoices(const OpenTargetCatalog& catalog,
                                                    const std::vector<LLMCandidate>& aiApps,
                                                    const std::vector<EditorCandidate>& editors)
{
    std::vector<OpenTargetChoice> rows;
    for (const LLMCandidate& app : aiApps)
        rows.push_back(OpenTargetChoice{"llm:" + app.target.id, app.target.title, catalog.iconName(app.appURL), true,
                                        app});
    for (const EditorCandidate& editor : editors) {
        // The prefix keeps editor ids apart from "llm:" ids. Bundle id "a.desktop" at /opt/a gives
        // "editor:a.desktop:/opt/a".
        const std::string id = "editor:" + editor.bundleID.value_or("unknown") + ":" + resolvedPath(editor.url).string();
        rows.push_back(OpenTargetChoice{id, withoutAppSuffix(catalog.displayName(editor.url)),
                                        catalog.iconName(editor.url), false, editor});
    }
    return rows;
}

}  // namespace sorvane::settings
