/*
 * Turns the JSON answers of page scripts into C++ values, checking the type before each conversion
 * because nlohmann's get throws when the type does not match.
 */
#include "preview/interaction/core/ScriptAnswers.h"

namespace sorvane::preview::interaction {

std::vector<double> deliverNumberArray(const nlohmann::json& answer) {
    std::vector<double> numbers;
    if (!answer.is_array()) return numbers;
    for (const auto& element : answer) {
        // One bad element also drops the numbers already gathered: [10, null, 30] gives an empty
        // list, not [10, 30], so positions in the list keep matching what the page measured.
        if (!element.is_number()) return {};
        numbers.push_back(element.get<double>());
    }
    return numbers;
}

std::optional<double> deliverDocumentY(const nlohmann::json& answer) {
    if (!answer.is_number()) return std::nullopt;
    return answer.get<double>();
}

std::optional<SourceScrollAnchor> deliverSourceScrollAnchor(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    auto position = answer.find("position");
    if (position == answer.end() || !position->is_number()) return std::nullopt;
    SourceScrollAnchor anchor{position->get<double>(), 0};
    if (auto gap = answer.find("gap"); gap != answer.end() && gap->is_number()) anchor.topGap = gap->get<double>();
    return anchor;
}

}  // namespace sorvane::preview::interaction
