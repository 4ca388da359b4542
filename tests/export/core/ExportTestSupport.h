#pragma once

#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::exporting::test {

/// Writes bytes to a file (creating folders) and returns its path.
std::filesystem::path writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

/// Runs a program of the system (absolute path) with this process's environment.
sorvane::test::ProgramRun run(const std::vector<std::string>& argv);

/// Little-endian fields of a byte buffer.
std::uint16_t read16(const std::vector<std::uint8_t>& bytes, std::size_t at);
std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at);

std::vector<std::uint8_t> bytesOf(std::string_view text);

}  // namespace sorvane::exporting::test
