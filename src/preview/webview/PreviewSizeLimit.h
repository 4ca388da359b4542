#pragma once

#include <cstddef>
#include <string>

namespace sorvane::preview {

/// The most Markdown, in bytes, that the preview builds a page for. Far above
/// any real note; past it the page builder and WebKit together take many
/// seconds and the web process grows by gigabytes (bench/README.md,
/// preview_size_bench), so a larger document gets a notice in its place.
/// The document's text itself is kept whole.
inline constexpr std::size_t kPreviewSizeLimit = std::size_t{2} << 20;

/// The Markdown of the notice shown for a document of `bytes` bytes.
std::string previewSizeLimitNotice(std::size_t bytes);

}  // namespace sorvane::preview
