/*
 * Checks the form of random UUID strings and that a thousand of them differ.
 */
#include "platform/crypto/RandomUUID.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

TEST(RandomUUID, IsAnUpperCaseVersionFourUUIDAndNeverRepeats)
{
    // The fixed 4 is the version; 8, 9, A or B carries the variant bits.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const auto uuid = sorvane::platform::randomUUIDString();
        ASSERT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
