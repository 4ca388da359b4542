#pragma once

#include <string_view>

namespace sorvane::render {

/// Whether building the page of `markdown` may take long for its size, told
/// by one linear look at the shapes that cost far more than their size:
/// table rows of thousands of cells, very many footnotes or code blocks, and
/// paragraphs of many image openers and links. A caller that would build the
/// page on the main thread builds it in the background instead. Pure; any
/// thread.
bool mayRenderSlowly(std::string_view markdown);

}  // namespace sorvane::render
