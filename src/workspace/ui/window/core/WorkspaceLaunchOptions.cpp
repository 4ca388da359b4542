/*
 * Reads the workspace's options from the arguments and builds the list that remains without them.
 * The two scans are separate, so a new option needs a line in parse and an entry in kOptions with
 * the same number of values.
 */
#include "workspace/ui/window/core/WorkspaceLaunchOptions.h"

#include <array>
#include <utility>

namespace sorvane::workspace {

namespace {

struct OptionArity {
    std::string_view option;
    std::size_t values;
};

constexpr std::array<OptionArity, 3> kOptions = {{
    {kOpenFolderOption, 1},
    {kPreviewScreenOption, 1},
    {kModelAcceptanceOption, 2},
}};

}  // namespace

std::optional<std::vector<std::string>> launchOptionValues(const std::vector<std::string>& arguments,
                                                           std::string_view option, std::size_t count)
{
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (arguments[index] != option) continue;
        // index is below the size, so the subtraction cannot wrap. With three arguments and the
        // option at index 1, one value follows: enough for a count of 1, not of 2.
        if (arguments.size() - index - 1 < count) return std::nullopt;
        return std::vector<std::string>(arguments.begin() + static_cast<std::ptrdiff_t>(index + 1),
                                        arguments.begin() + static_cast<std::ptrdiff_t>(index + 1 + count));
    }
    return std::nullopt;
}

WorkspaceLaunchOptions WorkspaceLaunchOptions::parse(const std::vector<std::string>& arguments)
{
    WorkspaceLaunchOptions options;
    if (auto values = launchOptionValues(arguments, kOpenFolderOption, 1)) options.openFolder = values->front();
    if (auto values = launchOptionValues(arguments, kPreviewScreenOption, 1)) options.previewScreen = values->front();
    if (auto values = launchOptionValues(arguments, kModelAcceptanceOption, 2)) {
        options.modelAcceptance = ModelAcceptance{(*values)[0], (*values)[1]};
    }
    return options;
}

std::vector<std::string> withoutWorkspaceLaunchOptions(const std::vector<std::string>& arguments)
{
    // Positions are marked first and dropped later, so indexes stay valid and ranges may overlap.
    // In {app, --open-folder, --preview-screen, H}, the first option marks 1 and 2, the second
    // marks 2 and 3, and only app is kept.
    std::vector<bool> removed(arguments.size(), false);
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        for (const auto& [option, values] : kOptions) {
            if (arguments[index] != option) continue;
            for (std::size_t offset = 0; offset <= values && index + offset < arguments.size(); ++offset) {
                removed[index + offset] = true;
            }
        }
    }
    std::vector<std::string> kept;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (!removed[index]) kept.push_back(arguments[index]);
    }
    return kept;
}

}  // namespace sorvane::workspace
