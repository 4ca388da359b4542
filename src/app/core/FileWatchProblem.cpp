#include "app/core/FileWatchProblem.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace sorvane::app {

std::string fileWatchProblemText(const std::filesystem::path& file, int error) {
    std::string reason;
    switch (error) {
    case ENOSPC: reason = "已达到系统可监视文件的上限（fs.inotify.max_user_watches）"; break;
    case EMFILE: reason = "已达到系统文件监视实例的上限（fs.inotify.max_user_instances）"; break;
    default: reason = std::strerror(error); break;
    }
    return fmt::format("“{}”在磁盘上的变化不会被自动发现：{}。", file.filename().string(), reason);
}

}  // namespace sorvane::app
