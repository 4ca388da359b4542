#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::document {

/// A local file named by a "file://" URL, and the URL's fragment.
struct FileURLTarget {
    std::filesystem::path file;
    /// Percent-decoded; nothing when the URL has none, an empty one, or one
    /// that does not decode to UTF-8.
    std::optional<std::string> fragment;

    bool operator==(const FileURLTarget&) const = default;
};

/// Splits a "file://" URL (absolute path, empty or "localhost" host) into
/// its file and fragment; nothing for any other URL or one whose path does
/// not decode. Any thread.
std::optional<FileURLTarget> fileURLTarget(std::string_view url);

/// The "file://" URL of an absolute path, with `fragment` percent-encoded
/// after "#" when given.
std::string fileURLString(const std::filesystem::path& file, const std::optional<std::string>& fragment = std::nullopt);

}  // namespace sorvane::document
