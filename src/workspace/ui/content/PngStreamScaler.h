#pragma once

#include <gdkmm/pixbuf.h>

#include <filesystem>

#include <gio/gio.h>

namespace sorvane::workspace::ui {

/// Whether `file` begins with the PNG signature.
bool isPngFile(const std::filesystem::path& file);

/// Whether `file` is a PNG whose header declares interlacing (Adam7).
bool isInterlacedPngFile(const std::filesystem::path& file);

/// Reads a non-interlaced PNG row by row and averages it down to fit
/// `maxWidth` × `maxHeight` (aspect kept, never enlarged), so memory holds
/// one source row and the scaled image only. None for an interlaced or
/// broken file, or when `cancellable` fires. Any thread.
Glib::RefPtr<Gdk::Pixbuf> decodePngToFit(const std::filesystem::path& file, int maxWidth, int maxHeight,
                                         GCancellable* cancellable);

}  // namespace sorvane::workspace::ui
