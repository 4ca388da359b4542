#include "workspace/reader/WorkspaceLinkRouting.h"

#include "platform/text/PercentDecoding.h"
#include "platform/text/Utf8.h"
#include "workspace/library/FileURL.h"
#include "workspace/library/detail/CanonicalOrder.h"

#include <glib.h>

#include <memory>

namespace sorvane::workspace {

namespace {

constexpr const char* kOutsideLibrary = "链接目标不在当前资料库中。";
constexpr const char* kNoSuchFile = "链接目标不存在或不是支持的资料类型。";
constexpr const char* kUnresolved = "链接目标不存在、超出当前资料库，或有多个同名文件。";

// The fragment of a link text: everything after its first "#", decoded;
// empty without "#", nothing when it does not decode.
std::optional<std::string> fragmentOf(std::string_view text)
{
    const auto hash = text.find('#');
    if (hash == std::string_view::npos) return std::string();
    return platform::percentDecodedUtf8(text.substr(hash + 1));
}

WorkspaceLinkResolution resolvedNote(const WorkspaceState& state, std::string_view target, std::string_view source,
                                     bool wiki)
{
    const auto fileID = state.resolveNoteLink(target, source, wiki);
    if (!fileID) return {.target = std::nullopt, .failureNotice = kUnresolved};
    return {.target = WorkspaceLinkTarget{*fileID, fragmentOf(target)}, .failureNotice = {}};
}

struct ParsedFileURL {
    std::string path;
    std::optional<std::string> fragment;
};

// The path and fragment of an "md-asset:" or "file:" address; the scheme is
// compared exactly as written.
std::optional<ParsedFileURL> libraryFileURL(std::string_view href)
{
    const auto colon = href.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto scheme = href.substr(0, colon);
    if (scheme != "md-asset" && scheme != "file") return std::nullopt;
    const std::string text(href);
    std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr),
                                                      &g_uri_unref);
    if (!uri) return std::nullopt;
    ParsedFileURL parsed;
    const std::string rawPath = g_uri_get_path(uri.get());
    parsed.path = platform::percentDecodedUtf8(rawPath).value_or(rawPath);
    if (const char* fragment = g_uri_get_fragment(uri.get())) parsed.fragment = platform::percentDecodedUtf8(fragment);
    return parsed;
}

// The NFC form of a name; a name that is not UTF-8 keeps its bytes, so it
// is only ever matched by itself.
std::string composedForm(std::string_view text)
{
    if (platform::isASCII(text) || !platform::isValidUtf8(text)) return std::string(text);
    return detail::canonicalForm(text);
}

// The file id of a library address's path below `prefix` (the root and
// "/"), the names compared as spelled or else in NFC, since a link and the
// disk may spell one name with precomposed letters and with combining
// marks. Nothing when the path lies outside the root; an empty id when no
// file, or more than one, has that name.
std::optional<std::string> libraryFileID(const LibrarySnapshot& snapshot, const std::string& path,
                                         const std::string& prefix)
{
    if (path.starts_with(prefix)) {
        std::string fileID = path.substr(prefix.size());
        if (snapshot.filesByID.contains(fileID)) return fileID;
    }
    const std::string composedPath = composedForm(path);
    const std::string composedPrefix = composedForm(prefix);
    if (!composedPath.starts_with(composedPrefix)) return std::nullopt;
    const std::string wanted = composedPath.substr(composedPrefix.size());
    std::string found;
    for (const auto& [id, file] : snapshot.filesByID) {
        if (composedForm(id) != wanted) continue;
        if (!found.empty()) return std::string();  // two spellings of one name: neither is meant
        found = id;
    }
    return found;
}

}  // namespace

WorkspaceLinkResolution resolveWorkspaceLink(const WorkspaceState& state, std::string_view documentID,
                                             std::string_view href)
{
    if (href.starts_with(kNoteLinkPrefix)) {
        const std::string target = platform::percentDecodedUtf8(href.substr(kNoteLinkPrefix.size())).value_or("");
        return resolvedNote(state, target, documentID, true);
    }
    const auto& snapshot = state.libraryTree.get();
    if (const auto url = snapshot ? libraryFileURL(href) : std::nullopt) {
        const std::string prefix = standardizedFileURL(snapshot->root).string() + "/";
        const auto fileID = libraryFileID(*snapshot, url->path, prefix);
        if (!fileID) return {.target = std::nullopt, .failureNotice = kOutsideLibrary};
        if (fileID->empty()) return {.target = std::nullopt, .failureNotice = kNoSuchFile};
        return {.target = WorkspaceLinkTarget{*fileID, url->fragment}, .failureNotice = {}};
    }
    return resolvedNote(state, href, documentID, false);
}

std::optional<WorkspaceLinkTarget> routeWorkspaceLinkMessage(WorkspaceState& state, std::string_view documentID,
                                                             const WorkspaceLinkMessage& message)
{
    if (state.usingSample.get()) return std::nullopt;
    const auto& document = state.openDocument.get();
    if (!document || document->id != documentID) return std::nullopt;
    if (message.action != "open" && message.action != "preview") return std::nullopt;

    const auto resolution = resolveWorkspaceLink(state, documentID, message.href);
    if (!resolution.target) {
        if (message.action == "open") state.notice.set(resolution.failureNotice);
        return std::nullopt;
    }
    if (message.action == "open") {
        state.openLinkTarget(resolution.target->fileID, resolution.target->fragment);
        return std::nullopt;
    }
    return resolution.target;
}

}  // namespace sorvane::workspace
