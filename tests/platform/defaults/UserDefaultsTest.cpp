/*
 * Holds the in-memory store and the file store to one contract by running the same tests on both.
 * It covers which conversions typed reads allow, how absent, null and binary values behave, and
 * when the changed signal fires. A test gets its store from the fixture, which opens it through
 * the function in its StoreKind row, so a new kind of store needs only a row there.
 */
#include "platform/defaults/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sorvane::platform;
using nlohmann::json;

namespace {

struct StoreKind {
    const char* name;
    std::function<std::shared_ptr<UserDefaults>(const std::filesystem::path& folder)> open;
};

const StoreKind kStoreKinds[] = {
    {"InMemory", [](const std::filesystem::path&) { return makeInMemoryDefaults(); }},
    {"File", [](const std::filesystem::path& folder) { return openDefaultsFile(folder / "sorvane.json"); }},
};

class UserDefaultsContract : public testing::TestWithParam<StoreKind> {
protected:
    sorvane::test::TempDir dir;
    // Must come after dir: members are built in order, and this initialiser uses the folder, which
    // also has to outlive the store.
    std::shared_ptr<UserDefaults> store = GetParam().open(dir.path());
};

// What each typed read makes of one stored value.
struct TypedReadCase {
    const char* name;
    json stored;
    std::optional<bool> asBool;
    std::optional<std::int64_t> asInteger;
    std::optional<double> asDouble;
    std::optional<std::string> asString;
};

// A missing value means that the read must refuse instead of converting: true is not 1, 3 is not
// true and "3" is not parsed. Numbers convert to integers by dropping the fraction, so -3.7 gives
// -3, unless they do not fit in 64 signed bits. The largest unsigned value is still readable as a
// double, rounded to 2^64.
const TypedReadCase kTypedReads[] = {
    {"Bool", true, true, std::nullopt, std::nullopt, std::nullopt},
    {"Integer", 3, std::nullopt, 3, 3.0, std::nullopt},
    {"FractionCutTowardsZero", 3.7, std::nullopt, 3, 3.7, std::nullopt},
    {"NegativeFraction", -3.7, std::nullopt, -3, -3.7, std::nullopt},
    {"DoubleOutOfIntegerRange", 1e300, std::nullopt, std::nullopt, 1e300, std::nullopt},
    {"UnsignedOutOfIntegerRange", std::uint64_t(18446744073709551615ull), std::nullopt, std::nullopt,
     18446744073709551615.0, std::nullopt},
    {"String", "3", std::nullopt, std::nullopt, std::nullopt, "3"},
    {"Object", json{{"a", 1}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
};

}  // namespace

TEST_P(UserDefaultsContract, TypedReadsConvertOnlyWhatTheyShould) {
    for (const auto& row : kTypedReads) {
        SCOPED_TRACE(row.name);
        // The rows share one key, so each also replaces a value of another type or size.
        store->set("Sorvane.value", row.stored);
        EXPECT_EQ(store->boolValue("Sorvane.value"), row.asBool);
        EXPECT_EQ(store->integerValue("Sorvane.value"), row.asInteger);
        EXPECT_EQ(store->doubleValue("Sorvane.value"), row.asDouble);
        EXPECT_EQ(store->stringValue("Sorvane.value"), row.asString);
    }
}

TEST_P(UserDefaultsContract, RemovedAndNullKeysReadAsAbsent) {
    store->setString("Sorvane.a", "x");
    store->setInteger("Sorvane.b", 2);
    store->remove("Sorvane.a");
    // Storing null amounts to a removal, so the key is gone from the dictionary too.
    store->set("Sorvane.b", nullptr);
    EXPECT_FALSE(store->object("Sorvane.a"));
    EXPECT_FALSE(store->stringValue("Sorvane.a"));
    EXPECT_FALSE(store->object("Sorvane.b"));
    EXPECT_EQ(store->dictionaryRepresentation(), json::object());
    // Removing a key that was never set must do no harm.
    store->remove("Sorvane.never-set");
}

TEST_P(UserDefaultsContract, DataAndStringArraysRoundTrip) {
    std::vector<std::uint8_t> bytes;
    // Takes in each byte value, including zero and bytes that are not valid UTF-8, which a JSON
    // string could not hold directly.
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
    store->setData("Workspace.bookmark", bytes);
    EXPECT_EQ(store->dataValue("Workspace.bookmark"), bytes);
    store->setData("Workspace.empty", {});
    // Empty data is a value of its own, distinct from the missing key below.
    EXPECT_EQ(store->dataValue("Workspace.empty"), std::vector<std::uint8_t>{});
    EXPECT_FALSE(store->dataValue("Workspace.missing"));

    store->set("Sorvane.list", json::array({"a", "b"}));
    EXPECT_EQ(store->stringArrayValue("Sorvane.list"), (std::vector<std::string>{"a", "b"}));
    // One element of another type makes the whole read fail; the strings are not returned without
    // it.
    store->set("Sorvane.mixed", json::array({"a", 1}));
    EXPECT_FALSE(store->stringArrayValue("Sorvane.mixed"));
    EXPECT_FALSE(store->dataValue("Sorvane.list"));
}

TEST_P(UserDefaultsContract, ChangedNamesTheKeyOnlyWhenTheValueChanged) {
    std::vector<std::string> seen;
    store->changed().connect([&](const std::string& key) { seen.push_back(key); });
    store->setBool("Sorvane.alwaysOnTop", true);
    store->setBool("Sorvane.alwaysOnTop", true);
    store->remove("Sorvane.alwaysOnTop");
    store->remove("Sorvane.alwaysOnTop");
    // Four calls give two signals: the repeated set and the repeated remove change nothing.
    EXPECT_EQ(seen, (std::vector<std::string>{"Sorvane.alwaysOnTop", "Sorvane.alwaysOnTop"}));
}

TEST_P(UserDefaultsContract, BadUtf8IsStoredAsReplacementCharacters) {
    // The literal is split because a b right after \xff would be read as part of the hex escape.
    // The lone byte 0xff comes back as U+FFFD, whose UTF-8 form is EF BF BD.
    store->setString("Sorvane.text", std::string("a\xff") + "b");
    EXPECT_EQ(store->stringValue("Sorvane.text"), "a\xEF\xBF\xBD" "b");
}

INSTANTIATE_TEST_SUITE_P(Stores, UserDefaultsContract, testing::ValuesIn(kStoreKinds),
                         [](const auto& info) { return std::string(info.param.name); });
