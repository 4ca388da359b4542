/*
 * Writes a data reply to disk as "index.html" with each attachment beside it under its identifier.
 * The page goes first, and the first failure ends the work, leaving the files written so far in
 * place.
 */
#include "glimpsa/host/ReplyFiles.h"

#include "platform/files/AtomicFile.h"

#include <string_view>
#include <system_error>

namespace sorvane::glimpsa::host {
namespace {

// Identifiers come from the plug-in; one that is not a plain name could
// point the write elsewhere.
bool isPlainName(std::string_view name)
{
    // "x-1" passes; an empty name, "..", ".hidden" and "a/b" do not.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos;
}

}  // namespace

platform::FileStatus writeReplyFiles(const GlimpsaReply& reply, const std::filesystem::path& folder)
{
    std::error_code failed;
    // A folder that already exists is no error.
    std::filesystem::create_directories(folder, failed);
    if (failed) return platform::fileErrorFromErrno(failed.value(), "create", folder);
    auto status =
        platform::writeFileAtomically(folder / "index.html", std::string_view(reply.html, reply.html_size), 0644);
    if (!status) return status;
    for (std::size_t i = 0; i < reply.attachment_count; ++i) {
        const GlimpsaAttachment& attachment = reply.attachments[i];
        // Null is tested first, because a string_view cannot be made from a null pointer. The
        // error names a placeholder instead of the refused identifier.
        if (!attachment.identifier || !isPlainName(attachment.identifier))
            return platform::fileError(platform::FileErrorKind::other, "write", folder / "(attachment)");
        status = platform::writeFileAtomically(
            folder / attachment.identifier,
            std::string_view(reinterpret_cast<const char*>(attachment.data), attachment.size), 0644);
        if (!status) return status;
    }
    return {};
}

}  // namespace sorvane::glimpsa::host
