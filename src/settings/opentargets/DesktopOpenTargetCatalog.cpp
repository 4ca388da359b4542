/*
 * Finds the editors and AI applications installed on a Linux desktop and works out which one is
 * the user's default. GIO supplies desktop entries by content type or by id; editorCandidates
 * filters them through the tables, the own-copy test and their MIME types, and turns them into
 * plain values that no longer depend on GIO objects. The default lookups match stored choices
 * against such a list, which the caller passes in, and the save methods write the keys those
 * lookups read.
 */
#include "settings/opentargets/DesktopOpenTargetCatalog.h"

#include "settings/opentargets/DesktopEntryEditing.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <set>

namespace sorvane::settings {
namespace {

// GIO hands over both the list and a reference to each entry, so both are released here. Pointers
// taken out of the list are borrowed and die with it.
struct AppInfoListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using AppInfoList = std::unique_ptr<GList, AppInfoListDeleter>;

struct ObjectDeleter {
    void operator()(gpointer object) const
    {
        if (object) g_object_unref(object);
    }
};
using DesktopAppInfo = std::unique_ptr<GDesktopAppInfo, ObjectDeleter>;

// An entry that is no desktop entry, or was not loaded from a file, has no path; editorCandidates
// drops it.
std::optional<std::filesystem::path> desktopFile(GAppInfo* application)
{
    if (!G_IS_DESKTOP_APP_INFO(application)) return std::nullopt;
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(application));
    if (!file) return std::nullopt;
    return std::filesystem::path(file);
}

std::optional<std::string> desktopID(GAppInfo* application)
{
    const char* id = g_app_info_get_id(application);
    if (!id) return std::nullopt;
    return std::string(id);
}

// A missing key gives nullopt and an empty one an empty list. canEditMarkdown depends on the
// difference: it accepts the first and refuses the second.
std::optional<std::vector<std::string>> mimeTypes(GAppInfo* application)
{
    if (!G_IS_DESKTOP_APP_INFO(application)) return std::nullopt;
    auto* info = G_DESKTOP_APP_INFO(application);
    if (!g_desktop_app_info_has_key(info, "MimeType")) return std::nullopt;
    std::vector<std::string> types;
    gchar* value = g_desktop_app_info_get_string(info, "MimeType");
    if (value) {
        gchar** parts = g_strsplit(value, ";", -1);
        // Skips empty parts, such as the one after the closing semicolon:
        // "text/markdown;text/plain;" splits into three parts and yields two types. The strings
        // are copied before the parts are freed.
        for (gchar** part = parts; *part; ++part)
            if (**part) types.emplace_back(g_strstrip(*part));
        g_strfreev(parts);
    }
    g_free(value);
    return types;
}

/// Applications registered for a content type, in GIO's order.
AppInfoList applicationsFor(const std::string& contentType)
{
    return AppInfoList(g_app_info_get_all_for_type(contentType.c_str()));
}

// Where GIO knows no content type for the MIME type, the MIME string itself is used.
std::string contentTypeOfMime(const char* mime)
{
    gchar* type = g_content_type_from_mime_type(mime);
    std::string result = type ? type : mime;
    g_free(type);
    return result;
}

DesktopAppInfo installedApplication(const std::string& desktopID)
{
    return DesktopAppInfo(g_desktop_app_info_new(desktopID.c_str()));
}

/// A stored desktop file, read as one (never started).
DesktopAppInfo applicationAt(const std::filesystem::path& path)
{
    return DesktopAppInfo(g_desktop_app_info_new_from_filename(path.c_str()));
}

}  // namespace

DesktopOpenTargetCatalog::DesktopOpenTargetCatalog(Dependencies dependencies) : dependencies_(std::move(dependencies))
{
    // If the link cannot be read, the error overload leaves the path empty, and isOwnCopy then
    // goes by the desktop-file id alone.
    if (dependencies_.ownExecutable.empty()) {
        std::error_code error;
        dependencies_.ownExecutable = std::filesystem::read_symlink("/proc/self/exe", error);
    }
}

const OpenTargetTables& DesktopOpenTargetCatalog::tables() const
{
    return dependencies_.tables ? *dependencies_.tables : OpenTargetTables::standard();
}

// Tests the id first, then the program. The second test catches an entry with another id that
// starts this same executable: its command is looked up in PATH and both paths are resolved before
// they are compared. A command that is not found counts as foreign.
bool DesktopOpenTargetCatalog::isOwnCopy(GAppInfo* application) const
{
    if (auto id = desktopID(application); id && *id == kOwnDesktopID) return true;
    const char* executable = g_app_info_get_executable(application);
    if (!executable || dependencies_.ownExecutable.empty()) return false;
    gchar* found = g_find_program_in_path(executable);
    if (!found) return false;
    const bool own = resolvedPath(found) == resolvedPath(dependencies_.ownExecutable);
    g_free(found);
    return own;
}

std::vector<EditorCandidate> DesktopOpenTargetCatalog::editorCandidates(const std::vector<GAppInfo*>& applications) const
{
    std::vector<EditorCandidate> candidates;
    std::set<std::string> seenIDs;
    std::set<std::filesystem::path> seenFiles;
    for (GAppInfo* application : applications) {
        auto file = desktopFile(application);
        if (!file || isOwnCopy(application)) continue;
        const std::filesystem::path resolved = resolvedPath(*file);
        const auto id = desktopID(application);
        // Exclusion comes before the known-editor test, so an application in both tables is left
        // out. An entry without an id matches neither table and is judged by its MIME types.
        if (id && tables().matchesAny(*id, tables().excludedEditorBundleIDs)) continue;
        const bool known = id && tables().matchesAny(*id, tables().knownMarkdownEditorBundleIDs);
        if (!known && !canEditMarkdown(mimeTypes(application))) continue;
        // Comes last so that only accepted entries are remembered. Of two entries with the same
        // id, the first in the given order stays.
        if (id ? !seenIDs.insert(*id).second : !seenFiles.insert(resolved).second) continue;
        candidates.push_back({resolved, id});
    }
    return candidates;
}

std::vector<EditorCandidate> DesktopOpenTargetCatalog::editorCandidatesForFile(const std::filesystem::path& file) const
{
    gboolean uncertain = FALSE;
    // No data is passed, so the guess rests on the file's name and its contents are not read.
    gchar* guessed = g_content_type_guess(file.c_str(), nullptr, 0, &uncertain);
    std::string type = guessed ? guessed : contentTypeOfMime("text/markdown");
    g_free(guessed);
    AppInfoList list = applicationsFor(type);
    std::vector<GAppInfo*> applications;
    for (GList* item = list.get(); item; item = item->next) applications.push_back(G_APP_INFO(item->data));
    return editorCandidates(applications);
}

std::vector<EditorCandidate> DesktopOpenTargetCatalog::markdownEditorCandidates() const
{
    // The application pointers are borrowed from these lists, so the lists must live until
    // editorCandidates returns. Growing the vector moves the owners and not the list nodes.
    std::vector<AppInfoList> lists;
    std::vector<GAppInfo*> applications;
    std::set<std::filesystem::path> seen;
    // Markdown is asked first, so its applications precede those registered only for plain text.
    // An entry registered for both is kept once, at its Markdown place.
    for (const char* mime : {"text/markdown", "text/plain"}) {
        lists.push_back(applicationsFor(contentTypeOfMime(mime)));
        for (GList* item = lists.back().get(); item; item = item->next) {
            auto* application = G_APP_INFO(item->data);
            auto file = desktopFile(application);
            if (file && seen.insert(resolvedPath(*file)).second) applications.push_back(application);
        }
    }
    return editorCandidates(applications);
}

// For each target in table order, takes the first of its desktop ids that is installed and has a
// file; both inner loops then stop, so a target appears at most once. In the standard tables the
// AI targets have no desktop ids, which makes the result empty.
std::vector<LLMCandidate> DesktopOpenTargetCatalog::installedLLMCandidates() const
{
    std::vector<LLMCandidate> candidates;
    for (const LLMTarget& target : tables().llmTargets) {
        std::optional<std::filesystem::path> found;
        for (const std::string& bundleID : target.bundleIDs) {
            for (const std::string& id : tables().desktopIDsOf(bundleID)) {
                if (auto application = installedApplication(id)) {
                    if (const char* file = g_desktop_app_info_get_filename(application.get())) found = resolvedPath(file);
                }
                if (found) break;
            }
            if (found) break;
        }
        if (found) candidates.push_back({target, *found});
    }
    return candidates;
}

// A stored id that no candidate carries is passed over, not erased, and the first candidate stands
// in.
std::optional<LLMCandidate> DesktopOpenTargetCatalog::defaultLLMCandidate(const std::vector<LLMCandidate>& candidates) const
{
    if (auto stored = dependencies_.defaults->stringValue(kDefaultLLMTargetIDKey)) {
        for (const LLMCandidate& candidate : candidates)
            if (candidate.target.id == *stored) return candidate;
    }
    if (candidates.empty()) return std::nullopt;
    return candidates.front();
}

std::optional<EditorCandidate> DesktopOpenTargetCatalog::defaultEditorCandidate(
    const std::vector<EditorCandidate>& candidates) const
{
    const auto& defaults = *dependencies_.defaults;
    // A stored id outranks the stored path. This program's own id is ignored even if stored, in
    // line with its absence from the candidates.
    if (auto stored = defaults.stringValue(kDefaultEditorBundleIDKey); stored && *stored != kOwnDesktopID) {
        for (const EditorCandidate& candidate : candidates)
            if (candidate.bundleID == *stored) return candidate;
        // Installed but not registered for this file: still the choice.
        if (auto application = installedApplication(*stored)) {
            if (const char* file = g_desktop_app_info_get_filename(application.get()))
                return EditorCandidate{resolvedPath(file), *stored};
        }
    }
    // Reached when no usable id is stored, as for an editor saved without one. Unlike the id, a
    // path counts only if it is among the candidates.
    if (auto stored = defaults.stringValue(kDefaultEditorURLKey)) {
        const std::filesystem::path wanted = resolvedPath(*stored);
        for (const EditorCandidate& candidate : candidates)
            if (resolvedPath(candidate.url) == wanted) return candidate;
    }
    // Table order beats candidate order. With candidates zed.desktop and code_code.desktop, in
    // that order, the standard tables pick code_code.desktop, because VS Code is listed before
    // Zed.
    for (const std::string& bundleID : tables().preferredEditorBundleIDs) {
        for (const std::string& id : tables().desktopIDsOf(bundleID)) {
            for (const EditorCandidate& candidate : candidates)
                if (candidate.bundleID == id) return candidate;
        }
    }
    if (candidates.empty()) return std::nullopt;
    return candidates.front();
}

void DesktopOpenTargetCatalog::saveDefaultEditor(const EditorCandidate& editor)
{
    auto& defaults = *dependencies_.defaults;
    // The old id must go when the new editor has none; otherwise defaultEditorCandidate would
    // still find the former editor before it looks at the path.
    if (editor.bundleID)
        defaults.setString(kDefaultEditorBundleIDKey, *editor.bundleID);
    else
        defaults.remove(kDefaultEditorBundleIDKey);
    defaults.setString(kDefaultEditorURLKey, editor.url.string());
    defaults.setString(kDefaultOpenActionKindKey, "editor");
}

void DesktopOpenTargetCatalog::saveDefaultLLMCandidate(const LLMCandidate& candidate)
{
    auto& defaults = *dependencies_.defaults;
    defaults.setString(kDefaultLLMTargetIDKey, candidate.target.id);
    // Only the kind changes sides: the editor keys stay stored, just as saveDefaultEditor leaves
    // the AI target's id in place.
    defaults.setString(kDefaultOpenActionKindKey, "llm");
}

// Falls back to the file name without its extension, so an unreadable "code.desktop" shows as
// "code".
std::string DesktopOpenTargetCatalog::displayName(const std::filesystem::path& application) const
{
    if (auto info = applicationAt(application)) {
        if (const char* name = g_app_info_get_display_name(G_APP_INFO(info.get()))) return name;
    }
    return application.stem().string();
}

std::string DesktopOpenTargetCatalog::iconName(const std::filesystem::path& application) const
{
    auto info = applicationAt(application);
    if (!info) return {};
    // The icon belongs to the entry and is not released here, while the text made from it is ours
    // to free. An entry without an icon, or with one that has no text form, gives an empty string.
    GIcon* icon = g_app_info_get_icon(G_APP_INFO(info.get()));
    if (!icon) return {};
    gchar* text = g_icon_to_string(icon);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

}  // namespace sorvane::settings
