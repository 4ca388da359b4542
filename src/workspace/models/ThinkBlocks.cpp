#include "workspace/models/ThinkBlocks.h"

#include "workspace/models/detail/RuntimeText.h"

namespace sorvane::workspace {

std::string strippingThinkBlocks(std::string_view input) {
    static constexpr std::string_view open = "<think>";
    static constexpr std::string_view close = "</think>";
    std::string text(input);
    for (;;) {
        const auto start = text.find(open);
        if (start == std::string::npos) break;
        const auto end = text.find(close, start + open.size());
        if (end == std::string::npos) break;
        text.erase(start, end + close.size() - start);
    }
    if (const auto start = text.find(open); start != std::string::npos) text.erase(start);
    // The same white space as the input is trimmed of: a full-width indent or
    // a no-break space is no part of the answer.
    return detail::trimmedWhiteSpace(text);
}

}  // namespace sorvane::workspace
