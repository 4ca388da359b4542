#pragma once

#include <giomm/icon.h>

#include <filesystem>

namespace sorvane::document {

/// The icon a desktop file names; none when the file is no application
/// entry or names no icon. The file is only read, never run.
Glib::RefPtr<Gio::Icon> applicationIcon(const std::filesystem::path& desktopFile);

}  // namespace sorvane::document
