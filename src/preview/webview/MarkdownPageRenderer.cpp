#include "preview/webview/MarkdownPageRenderer.h"

#include "render/page/MarkdownHTMLPage.h"

namespace sorvane::preview {

PageRenderer markdownPageRenderer() {
    return [](const PageRenderRequest& request) {
        namespace page = render::MarkdownHTML;
        const auto width =
            request.contentWidth == PageContentWidth::full ? page::ContentWidth::full : page::ContentWidth::hostCentered;
        page::RenderedHTML built = page::renderPage(request.label, request.markdown, request.baseHref, width,
                                                    request.themeOverrides, request.warmup);
        return RenderedPage{std::move(built.html),        std::move(built.articleHTML), std::move(built.markdown),
                            built.containsMath,           built.containsMermaid,        built.containsCode};
    };
}

}  // namespace sorvane::preview
