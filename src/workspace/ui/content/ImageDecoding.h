#pragma once

#include <gdkmm/pixbuf.h>

#include <filesystem>
#include <optional>

namespace sorvane::workspace::ui {

/// Images above this many pixels are not decoded at all.
inline constexpr long long kMaximumImagePixels = 100'000'000;

/// Decodes `file` no larger than `maxWidth` × `maxHeight` (aspect kept, never
/// enlarged), reading only its header first; none when the file is not an
/// image, cannot be read, or has more than kMaximumImagePixels pixels. Any
/// thread; `cancellable` (may be null) stops the decoding early.
Glib::RefPtr<Gdk::Pixbuf> decodeImageToFit(const std::filesystem::path& file, int maxWidth, int maxHeight,
                                           GCancellable* cancellable);

}  // namespace sorvane::workspace::ui
