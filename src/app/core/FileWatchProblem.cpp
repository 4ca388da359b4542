/*
 * Builds the localized sentence that tells the user why changes to a file will go unnoticed, from
 * the errno value of the failed watch. The two inotify limits get wording that names the setting
 * to raise; other errors use the system's text.
 */
#include "app/core/FileWatchProblem.h"

#include "platform/l10n/Localization.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace sorvane::app {

std::string fileWatchProblemText(const std::filesystem::path& file, int error) {
    std::string reason;
    switch (error) {
    case ENOSPC:
        reason = SV_L10N("the system's limit of watched files is reached (fs.inotify.max_user_watches)",
                         "Why a file cannot be watched");
        break;
    case EMFILE:
        reason = SV_L10N("the system's limit of file watching instances is reached (fs.inotify.max_user_instances)",
                         "Why a file cannot be watched");
        break;
    default: reason = std::strerror(error); break;
    }
    // The translated pattern is known only at run time, hence fmt::runtime; the file name fills
    // its first placeholder and the reason its second.
    return fmt::format(fmt::runtime(SV_L10N("Changes to “{}” on disk will not be noticed: {}.",
                                            "A file whose changes on disk cannot be watched; the reason follows")),
                       file.filename().string(), reason);
}

}  // namespace sorvane::app
