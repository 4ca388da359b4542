#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// The workspace's own launch options, read from the process arguments
/// (program path first). Only an option's first occurrence counts; its values
/// are the arguments directly behind it, whatever they look like; an option
/// whose values are missing is ignored as a whole.
struct WorkspaceLaunchOptions {
    struct ModelAcceptance {
        std::string modelsFolder;
        std::string downloadBase;
        bool operator==(const ModelAcceptance&) const = default;
    };

    /// "--open-folder PATH": the folder to open as the library at the first start.
    std::optional<std::string> openFolder;
    /// "--preview-screen CODE": the demonstration screen to show.
    std::optional<std::string> previewScreen;
    /// "--model-acceptance FOLDER URL".
    std::optional<ModelAcceptance> modelAcceptance;

    bool operator==(const WorkspaceLaunchOptions&) const = default;

    static WorkspaceLaunchOptions parse(const std::vector<std::string>& arguments);
};

inline constexpr std::string_view kOpenFolderOption = "--open-folder";
inline constexpr std::string_view kPreviewScreenOption = "--preview-screen";
inline constexpr std::string_view kModelAcceptanceOption = "--model-acceptance";

/// The `count` values behind the first argument equal to `option` (the program
/// path at index 0 is not looked at); nothing when it is absent or fewer
/// values follow.
std::optional<std::vector<std::string>> launchOptionValues(const std::vector<std::string>& arguments,
                                                           std::string_view option, std::size_t count);

/// The arguments without the workspace options and the values they take, so
/// the toolkit's own option parser (which refuses options it does not know)
/// never sees them. Every position a workspace option reads is removed: an
/// option that takes another option as its value removes both, and the
/// second one's value as well.
std::vector<std::string> withoutWorkspaceLaunchOptions(const std::vector<std::string>& arguments);

}  // namespace sorvane::workspace
