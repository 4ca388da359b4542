/*
 * Turns a failed configuration check into its Chinese message by visiting the stored case and
 * filling its numbers into a fixed sentence.
 */
#include "workspace/summaries/SummaryConfigError.h"

#include "platform/text/NumberFormatting.h"

#include <cmath>

namespace sorvane::workspace {
namespace {

// The standard text of a double: shortest form that reads back, whole
// numbers with ".0", and "nan" / "inf" for the values that are not finite.
std::string doubleText(double value)
{
    // Both special values are handled before the formatter, which therefore sees finite numbers
    // only. A time-out of 0 reads "0.0".
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return platform::formatShortestKeepingPoint(value);
}

// Merges several lambdas into one visitor whose call operators are chosen by argument type.
template <class... Cases>
struct Overloaded : Cases... { using Cases::operator()...; };
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

}  // namespace

std::string SummaryConfigError::description() const
{
    using platform::formatInteger;
    // There is no catch-all lambda, so a new case in the variant fails to compile until it has a
    // text. Every lambda must return the same type, which is why the plain literals are wrapped in
    // std::string.
    return std::visit(
        Overloaded{
            [](const LengthRangeInvalid& e) {
                return "摘要长度配置超限：" + formatInteger(e.lower) + "–" + formatInteger(e.upper)
                    + " 字，需在 1–200 字之间且下限不超过上限。";
            },
            [](const InvalidPromptVersion& e) { return "提示词模板版本无效（" + formatInteger(e.version) + "）。"; },
            [](const MaxContentCharactersOutOfRange& e) {
                return "发送内容上限配置超限（" + formatInteger(e.limit) + "），需在 1–200000 字符之间。";
            },
            [](const InvalidTimeout& e) { return "请求超时配置无效（" + doubleText(e.timeout) + " 秒），需大于 0。"; },
            [](const EmptyLanguage&) { return std::string("摘要输出语言不能为空。"); },
            [](const EmptyModelName&) { return std::string("模型名称不能为空。"); },
        },
        value_);
}

}  // namespace sorvane::workspace
