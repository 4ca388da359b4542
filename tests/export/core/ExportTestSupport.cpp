/*
 * Helpers for the export tests that put bytes on disk, run system programs and read little-endian
 * numbers, with read32 built from two read16 calls.
 */
#include "ExportTestSupport.h"

#include <fstream>

namespace sorvane::exporting::test {

std::filesystem::path writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

sorvane::test::ProgramRun run(const std::vector<std::string>& argv)
{
    return sorvane::test::runProgram(argv, sorvane::test::environmentWithout({}));
}

std::uint16_t read16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // Checked access through at() makes a read past the end throw instead of returning stray
    // memory. The bytes 0x50, 0x4B read as 0x4B50.
    return static_cast<std::uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(read16(bytes, at)) | (static_cast<std::uint32_t>(read16(bytes, at + 2)) << 16);
}

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace sorvane::exporting::test
