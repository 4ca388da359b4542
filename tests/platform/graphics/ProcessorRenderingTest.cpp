#include "platform/graphics/ProcessorRendering.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sorvane::platform {
namespace {

struct DeviceCase {
    std::string name;
    std::vector<std::string> files;  // under the devices folder
    bool graphicsDevice;
    friend void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }
};

class GraphicsDeviceTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(GraphicsDeviceTest, IsARenderNodeOrNvidiasDevice) {
    const test::TempDir devices;
    for (const auto& file : GetParam().files) devices.write(file, "");
    EXPECT_EQ(hasGraphicsDevice(devices.path()), GetParam().graphicsDevice);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, GraphicsDeviceTest,
    ::testing::Values(DeviceCase{"NoDriFolder", {"null"}, false},
                      DeviceCase{"ADisplayDeviceAlone", {"dri/card0"}, false},
                      DeviceCase{"ARenderNode", {"dri/card0", "dri/renderD128"}, true},
                      DeviceCase{"NvidiasDevice", {"nvidia0", "nvidiactl"}, true}),
    [](const auto& info) { return info.param.name; });

using Variables = std::vector<std::pair<std::string, std::string>>;

TEST(ProcessorRenderingTest, OnlyWithoutAGraphicsDeviceAndNeverOverTheUsersChoice) {
    const std::map<std::string, std::string> none;
    const std::map<std::string, std::string> chosen{{"GSK_RENDERER", "gl"}};
    const auto lookupIn = [](const std::map<std::string, std::string>& environment) {
        return [&environment](const char* name) -> const char* {
            const auto it = environment.find(name);
            return it == environment.end() ? nullptr : it->second.c_str();
        };
    };
    EXPECT_EQ(processorRenderingVariables(true, lookupIn(none)), Variables{});
    EXPECT_EQ(processorRenderingVariables(false, lookupIn(none)),
              (Variables{{"GSK_RENDERER", "cairo"}, {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}}));
    EXPECT_EQ(processorRenderingVariables(false, lookupIn(chosen)),
              (Variables{{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}}));
}

}  // namespace
}  // namespace sorvane::platform
