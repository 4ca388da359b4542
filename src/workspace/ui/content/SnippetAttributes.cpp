/*
 * Builds the Pango attributes for a snippet, adding a colour and a weight over each span that
 * snippetHighlightSpans returns; no spans give an empty list.
 */
#include "workspace/ui/content/SnippetAttributes.h"

#include "workspace/ui/content/core/HitText.h"

namespace sorvane::workspace::ui {

Pango::AttrList highlightedSnippet(std::string_view text,
                                   const std::vector<std::pair<std::int64_t, std::int64_t>>& highlights)
{
    Pango::AttrList list;
    // The desktop theme's accent blue.
    constexpr guint16 red = 0x35 * 257, green = 0x84 * 257, blue = 0xe4 * 257;
    for (const auto& span : snippetHighlightSpans(text, highlights)) {
        // Pango colours have 16-bit channels, and multiplying by 257 spreads 8 bits over them:
        // 0xff becomes 0xffff and 0x35 becomes 0x3535.
        auto colour = Pango::Attribute::create_attr_foreground(red, green, blue);
        colour.set_start_index(static_cast<unsigned>(span.start));
        colour.set_end_index(static_cast<unsigned>(span.end));
        list.insert(colour);
        auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::SEMIBOLD);
        weight.set_start_index(static_cast<unsigned>(span.start));
        weight.set_end_index(static_cast<unsigned>(span.end));
        list.insert(weight);
    }
    return list;
}

}  // namespace sorvane::workspace::ui
