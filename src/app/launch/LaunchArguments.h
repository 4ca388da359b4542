#pragma once

#include <string_view>
#include <vector>
#include <string>

namespace sorvane::app {

/// The launch argument that runs only the model self test.
inline constexpr std::string_view kModelRuntimeSelfTestArgument = "--model-runtime-selftest";

/// True when one of `arguments` (the full list, program path included) equals
/// the self-test argument exactly; a prefix or a "=value" form does not count.
bool isModelRuntimeSelfTestLaunch(const std::vector<std::string>& arguments);

/// `arguments` (program path first) as the toolkit's option parser must get
/// them: everything after the first "--" names a file. The parser keeps that
/// "--" as a file of its own whenever a later name starts with "-", so the
/// "--" is left out here and such a name is given as "./name" instead.
std::vector<std::string> withFilesAfterEndOfOptions(std::vector<std::string> arguments);

}  // namespace sorvane::app
