#pragma once

#include "workspace/library/StarsRunState.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// The folder the stars pane shows and imports into when none is chosen:
/// the library's "GitHub Stars" folder, else the stored destination of the
/// last import, else the label "当前资料库 / GitHub Stars" (which names no
/// folder).
std::string defaultStarsDestinationText(const std::optional<std::filesystem::path>& libraryRoot,
                                        const std::string& storedDestination);

/// Whether an import can write its notes under `destination`: an absolute
/// path that is a folder, or that does not exist yet inside an existing
/// folder (the import creates it). A relative path would land in the
/// program's working directory.
bool isUsableStarsDestination(const std::filesystem::path& destination);

/// "导入 GitHub 收藏" is enabled with a user name that is not blank (spaces and
/// tabs), no run going and a usable destination.
bool canImportStars(const std::string& username, const StarsRunState& run, const std::filesystem::path& destination);

/// The line beside the spinner of a running import.
std::string starsProgressText(const StarsRunProgress& progress);

/// The lines of a finished import: the headline, then one line each for
/// missing READMEs, conflicts and failures when there are any.
std::vector<std::string> starsSummaryLines(const StarsImportSummary& summary);

inline constexpr const char* kStarsIdleText = "导入后，文件树里会出现「GitHub Stars」文件夹，每个项目一份本地文档。";

}  // namespace sorvane::workspace
