#pragma once

namespace sorvane::glimpsa {

/// Whether the desktop asks for a dark colour scheme, read from the
/// settings portal (org.freedesktop.appearance color-scheme 1). Light when
/// there is no display, no session bus or no portal answer within a second.
/// Blocking; any thread. libadwaita is not used, because initialising it
/// takes the dark setting over for the whole process.
bool desktopPrefersDark();

}  // namespace sorvane::glimpsa
