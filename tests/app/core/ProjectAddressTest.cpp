// The project's web address setting: only an https URL with a host counts.
#include "app/core/ApplicationInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace sorvane::app {
namespace {

TEST(ProjectAddressTest, OnlyHttpsAddressesWithAHostCount)
{
    struct Case {
        nlohmann::json stored;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"https://example.org/sorvane", "https://example.org/sorvane"},
        {"  https://example.org/sorvane/ \n", "https://example.org/sorvane"},
        {"HTTPS://example.org", "HTTPS://example.org"},
        {"http://example.org/sorvane", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"https://", std::nullopt},
        {"https://user:secret@example.org/", std::nullopt},
        {"example.org/sorvane", std::nullopt},
        {"", std::nullopt},
        {42, std::nullopt},
    };
    for (const auto& c : cases) {
        auto defaults = platform::makeInMemoryDefaults();
        defaults->set(kProjectAddressKey, c.stored);
        EXPECT_EQ(projectAddress(*defaults), c.expected) << c.stored.dump();
    }
    EXPECT_EQ(projectAddress(*platform::makeInMemoryDefaults()), std::nullopt);
}

}  // namespace
}  // namespace sorvane::app
