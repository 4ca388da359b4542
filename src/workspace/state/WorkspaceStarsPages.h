#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace sorvane::workspace {

/// `url` when it is a plain repository page on the GitHub web host:
/// https (any case), host exactly "github.com" (any case), no user,
/// password, port, query or fragment, and a path of exactly an owner and a
/// name, neither "." nor "..". Else nothing.
std::optional<std::string> validatedRepositoryPageURL(const std::optional<std::string>& url);

/// The page address an imported note names in its header: the first word
/// after "- GitHub：" on a line of the first `byteLimit` bytes, before the
/// line "---" that ends the header. Nothing when the file cannot be read,
/// the bytes are not UTF-8 as a whole, or no such line comes first.
std::optional<std::string> repositoryURLFromNoteHeader(const std::filesystem::path& file, std::int64_t byteLimit);

}  // namespace sorvane::workspace
