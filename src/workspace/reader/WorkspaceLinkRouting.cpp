#include "workspace/reader/WorkspaceLinkRouting.h"

#include "platform/text/PercentDecoding.h"
#include "workspace/library/FileURL.h"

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
        if (!url->path.starts_with(prefix)) return {.target = std::nullopt, .failureNotice = kOutsideLibrary};
        const std::string fileID = url->path.substr(prefix.size());
        if (!snapshot->filesByID.contains(fileID)) return {.target = std::nullopt, .failureNotice = kNoSuchFile};
        return {.target = WorkspaceLinkTarget{fileID, url->fragment}, .failureNotice = {}};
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
