#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace sorvane::workspace {

/// What a library file is, by its extension.
enum class LibraryFileKind { document, image, video };

/// "document", "image" or "video".
std::string_view rawValue(LibraryFileKind kind);

/// The kind with exactly this raw value (case-sensitive), or nothing.
std::optional<LibraryFileKind> libraryFileKindFromRaw(std::string_view raw);

}  // namespace sorvane::workspace

template <>
struct std::hash<sorvane::workspace::LibraryFileKind> {
    std::size_t operator()(sorvane::workspace::LibraryFileKind kind) const noexcept
    {
        return std::hash<std::string_view>{}(sorvane::workspace::rawValue(kind));
    }
};
