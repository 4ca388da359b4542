/*
 * Adapts the rendering core's page builder to the preview's PageRenderer type, passing the
 * request's fields through and translating only the content width.
 */
#include "preview/webview/MarkdownPageRenderer.h"

#include "render/page/MarkdownHTMLPage.h"

namespace sorvane::preview {

PageRenderer markdownPageRenderer() {
    return [](const PageRenderRequest& request) {
        namespace page = render::MarkdownHTML;
        // Any width but full becomes hostCentered.
        const auto width =
            request.contentWidth == PageContentWidth::full ? page::ContentWidth::full : page::ContentWidth::hostCentered;
        return page::renderPage(request.label, request.markdown, request.baseHref, width, request.themeOverrides,
                                request.warmup);
    };
}

}  // namespace sorvane::preview
