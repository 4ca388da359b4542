/*
 * Decides whether an import of GitHub stars may start, and words its destination, progress and
 * result. canImportStars checks the user name and the run state first and asks
 * isUsableStarsDestination last, the one test that reads the disk. That answer describes the disk
 * at the moment of the call.
 */
#include "workspace/ui/settings/model/StarsPaneTexts.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

bool blankOfSpacesAndTabs(const std::string& text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

std::string defaultStarsDestinationText(const std::optional<fs::path>& libraryRoot, const std::string& storedDestination)
{
    if (libraryRoot) return (*libraryRoot / "GitHub Stars").string();
    if (!storedDestination.empty()) return storedDestination;
    // As a path this label is relative, so isUsableStarsDestination turns it down.
    return "当前资料库 / GitHub Stars";
}

bool isUsableStarsDestination(const fs::path& destination)
{
    if (destination.empty() || !destination.is_absolute()) return false;
    // The error_code overloads make a path that cannot be examined answer false here instead of
    // throwing.
    std::error_code error;
    if (fs::is_directory(destination, error)) return true;
    // symlink_status does not follow links, so a dangling link counts as existing and is refused,
    // as is a plain file. Only a free name reaches the parent test: "/data/notes/Stars" passes
    // when "/data/notes" is a folder.
    if (fs::exists(fs::symlink_status(destination, error))) return false;
    return fs::is_directory(destination.parent_path(), error);
}

bool canImportStars(const std::string& username, const StarsRunState& run, const fs::path& destination)
{
    if (blankOfSpacesAndTabs(username)) return false;
    if (std::holds_alternative<StarsRunState::Running>(run.value)) return false;
    return isUsableStarsDestination(destination);
}

std::string starsProgressText(const StarsRunProgress& progress)
{
    const std::string done = std::to_string(progress.itemsDone);
    const std::string denominator = std::to_string(std::max<std::int64_t>(progress.totalItems, 1));
    if (progress.rateLimitWaitSeconds) {
        const double seconds = *progress.rateLimitWaitSeconds;
        // Converting NaN or infinity to an integer is undefined, so such a wait is shown as 0
        // seconds; 12.9 is shown as 12.
        const long long whole = std::isfinite(seconds) ? static_cast<long long>(std::trunc(seconds)) : 0;
        return "已限流，等待 " + std::to_string(whole) + " 秒后自动继续（已完成 " + done + "/" + denominator + "）…";
    }
    return "正在导入 " + done + "/" + denominator + "（已取 " + std::to_string(progress.pagesFetched) + " 页）…";
}

std::vector<std::string> starsSummaryLines(const StarsImportSummary& summary)
{
    std::vector<std::string> lines;
    if (summary.cancelled) {
        lines.push_back("导入已取消：新导入 " + std::to_string(summary.imported) + "，更新 " +
                        std::to_string(summary.updated) + "。已完成的文件保留，重跑即续传。");
    } else {
        lines.push_back("导入完成：共 " + std::to_string(summary.totalStars) + " 项 · 新导入 " +
                        std::to_string(summary.imported) + " · 更新 " + std::to_string(summary.updated) + " · 跳过 " +
                        std::to_string(summary.skipped) + "。");
    }
    // These lines follow either headline, so a cancelled import also reports its missing READMEs,
    // conflicts and failures.
    if (summary.readmeMissing >= 1) lines.push_back(std::to_string(summary.readmeMissing) + " 个仓库没有 README。");
    if (summary.conflicts >= 1) {
        lines.push_back(std::to_string(summary.conflicts) + " 个文件与本地手改冲突，已另存副本，未覆盖任何内容。");
    }
    if (summary.failures >= 1) lines.push_back(std::to_string(summary.failures) + " 项失败，重跑导入会重试。");
    return lines;
}

}  // namespace sorvane::workspace
