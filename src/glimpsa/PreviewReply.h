#pragma once

#include "glimpsa/ExtensionPage.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileResult.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sorvane::glimpsa {

// ---- The data reply ----------------------------------------------------------------
//
// The second way to preview a file: one HTML document and its pictures as
// attachments referenced through "cid:" addresses, for a host that shows
// the reply itself. No display is needed. Any thread, several at once;
// only `systemPrefersDark` is called for the automatic appearance, and the
// caller decides where it runs.

/// One embedded picture of the reply.
struct ReplyAttachment {
    std::string identifier;
    std::string data;
    /// The MIME type of its extension, else application/octet-stream.
    std::string contentType;
    bool operator==(const ReplyAttachment&) const = default;
};

struct PreviewReply {
    /// The page's UTF-8 bytes.
    std::string html;
    /// In the order of their identifiers' numbers.
    std::vector<ReplyAttachment> attachments;
    int width = 900;
    int height = 900;
    bool operator==(const PreviewReply&) const = default;
};

/// Reads `file` (UTF-8, else the reading error), builds the page with the
/// settings of `suite` (null: defaults) and embeds the pictures of the
/// file's folder within the usual limits. No bottom spacing.
platform::FileResult<PreviewReply> providePreview(const std::filesystem::path& file,
                                                  const platform::UserDefaults* suite,
                                                  const SystemPrefersDark& systemPrefersDark);

}  // namespace sorvane::glimpsa
