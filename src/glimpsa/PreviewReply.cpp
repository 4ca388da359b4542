/*
 * Builds a self-contained preview in one pass: read the text, settle light or dark, build the
 * page, then replace local pictures by attachments. A failed read ends it before any page is
 * built. Nothing is kept between calls.
 */
#include "glimpsa/PreviewReply.h"

#include "glimpsa/InlineLocalAssets.h"
#include "glimpsa/PreviewFileReading.h"

#include <algorithm>

namespace sorvane::glimpsa {
namespace {

// Takes the digits after the last "-", so "x-12" gives 12. std::stoull throws when no number
// follows.
std::size_t attachmentNumber(const std::string& identifier)
{
    return static_cast<std::size_t>(std::stoull(identifier.substr(identifier.rfind('-') + 1)));
}

}  // namespace

platform::FileResult<PreviewReply> providePreview(const std::filesystem::path& file,
                                                  const platform::UserDefaults* suite,
                                                  const SystemPrefersDark& systemPrefersDark)
{
    auto text = readPreviewText(file);
    if (!text) return text.error();
    const bool dark = isDarkAppearance(preview::currentAppearanceMode(suite), systemPrefersDark);
    const std::string page = buildQuickLookPage(text.value(), dark, suite);
    // Made absolute first, because a bare name such as "notes.md" has an empty parent path.
    const std::filesystem::path folder = std::filesystem::absolute(file).parent_path();
    auto inlined = InlineLocalAssets::inline_(page, folder, InlineLocalAssets::kMaxFileBytes,
                                              InlineLocalAssets::kMaxTotalBytes);

    PreviewReply reply;
    reply.html = std::move(inlined.html);
    for (auto& [identifier, attachment] : inlined.attachments)
        reply.attachments.push_back(ReplyAttachment{
            identifier, std::move(attachment.data),
            InlineLocalAssets::mimeTypeForExtension(attachment.pathExtension).value_or("application/octet-stream")});
    // Sorted by number, since as text "x-10" would come before "x-2".
    std::sort(reply.attachments.begin(), reply.attachments.end(), [](const auto& a, const auto& b) {
        return attachmentNumber(a.identifier) < attachmentNumber(b.identifier);
    });
    return reply;
}

}  // namespace sorvane::glimpsa
