#pragma once

#include "render/MarkdownHTMLThemeOverrides.h"
#include "render/page/MarkdownHTMLPage.h"

#include <functional>
#include <optional>
#include <string>

namespace sorvane::preview {

/// How wide the page's reading column is.
enum class PageContentWidth { hostCentered, full };

/// What the preview asks the page builder for. Passed by value to the
/// thread that builds the page.
struct PageRenderRequest {
    std::string label;     ///< "display" or "warmup", for the builder's timing line
    std::string markdown;
    std::string baseHref;  ///< the page's base, an md-asset folder URL ending in "/"
    PageContentWidth contentWidth = PageContentWidth::hostCentered;
    std::optional<render::MarkdownHTML::ThemeOverrides> themeOverrides;
    bool warmup = false;

    bool operator==(const PageRenderRequest&) const = default;
};

/// A built page: the whole HTML, the article alone (for in-place updates),
/// the Markdown it shows and which renderer scripts it carries. The page
/// builder's own result, so the application's builder hands it over as is.
using RenderedPage = render::MarkdownHTML::RenderedHTML;

/// Builds a page. Called on the main thread for small synchronous renders
/// and on worker threads otherwise, possibly at the same time: it must be
/// pure and thread-safe, and must not throw.
using PageRenderer = std::function<RenderedPage(const PageRenderRequest&)>;

}  // namespace sorvane::preview
