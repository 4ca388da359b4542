#include "workspace/ui/window/core/WorkspaceLaunchOptions.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

using Options = WorkspaceLaunchOptions;

struct LaunchCase {
    const char* name;
    std::vector<std::string> arguments;
    Options expected;
    std::vector<std::string> left;
};

TEST(WorkspaceLaunchOptions, ReadsFirstOccurrencesAndStripsEveryPositionTheyRead)
{
    const std::vector<LaunchCase> cases = {
        {"nothing", {"sorvane"}, {}, {"sorvane"}},
        {"folder as last argument", {"sorvane", "--open-folder"}, {}, {"sorvane"}},
        {"first occurrence wins",
         {"sorvane", "--open-folder", "/a", "--open-folder", "/b"},
         {"/a", {}, {}},
         {"sorvane"}},
        {"an option as the value",
         {"sorvane", "--open-folder", "--preview-screen", "H"},
         {"--preview-screen", "H", {}},
         {"sorvane"}},
        {"preview screen as last argument", {"sorvane", "x.md", "--preview-screen"}, {}, {"sorvane", "x.md"}},
        {"acceptance with one value", {"sorvane", "--model-acceptance", "/models"}, {}, {"sorvane"}},
        {"acceptance with an empty address",
         {"sorvane", "--model-acceptance", "/models", ""},
         {{}, {}, Options::ModelAcceptance{"/models", ""}},
         {"sorvane"}},
        {"files around the options",
         {"sorvane", "a.md", "--preview-screen", "K", "b.md"},
         {{}, "K", {}},
         {"sorvane", "a.md", "b.md"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Options::parse(c.arguments), c.expected);
        EXPECT_EQ(withoutWorkspaceLaunchOptions(c.arguments), c.left);
    }
}

}  // namespace
}  // namespace sorvane::workspace
