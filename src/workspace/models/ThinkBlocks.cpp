#include "workspace/models/ThinkBlocks.h"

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
    static constexpr std::string_view space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

}  // namespace sorvane::workspace
