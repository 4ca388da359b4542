#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::test {

/// Runs `program` with `arguments`, `input` on its standard input, and
/// returns its standard output; nothing when it cannot be started or exits
/// with another status than 0.
std::optional<std::string> runProgram(const std::string& program, const std::vector<std::string>& arguments,
                                      std::string_view input);

}  // namespace sorvane::test
