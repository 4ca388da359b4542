/*
 * Fills named placeholders in a text by plain substring replacement.
 */
#include "render/page/StylesheetSlots.h"

namespace sorvane::render::MarkdownHTML {

std::string filledSlots(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& slots)
{
    std::string out(text);
    for (const auto& [name, value] : slots) {
        const std::string slot = "@" + std::string(name) + "@";
        // Resuming past the value prevents endless replacement when it contains its own slot;
        // slots later in the list still match inside it.
        for (std::size_t at = out.find(slot); at != std::string::npos; at = out.find(slot, at + value.size()))
            out.replace(at, slot.size(), value);
    }
    return out;
}

}  // namespace sorvane::render::MarkdownHTML
