/*
 * Checks how LibraryOrganization is written to JSON and read back. The tests share one sample
 * organization: it must survive a round trip, produce exactly the expected keys, and still decode
 * when unknown members are added. A parameterised test then spoils one member at a time and
 * expects the whole document to be refused, with an error that carries a reason and the path of
 * the offending key.
 */
#include "workspace/library/organization/LibraryOrganization.h"

#include <gtest/gtest.h>

using namespace sorvane::workspace;
using json = nlohmann::json;
using Reason = StoredDocumentError::Reason;

namespace {

// The order of the two collections matters, since later tests address them by index: 0 keeps the
// default values, 1 has its filters filled in. The values -3 and false differ from the defaults,
// so a field dropped on the way would show up in the round trip.
LibraryOrganization sample()
{
    LibraryOrganization organization;
    SmartCollection plain;
    SmartCollection filtered;
    filtered.name = "工作";
    filtered.keyword = "plan";
    filtered.folder = "notes";
    filtered.tag = "#work";
    filtered.kind = "document";
    filtered.status = "在读";
    filtered.recentDays = -3;
    filtered.newestFirst = false;
    organization.collections = {plain, filtered};
    organization.readingStatus = {{"a.md", ReadingStatus::read}, {"sub/b.md", ReadingStatus::unread}};
    return organization;
}

TEST(LibraryOrganizationJSON, RoundTripsEveryFieldInOrder)
{
    // Kept in a variable because new collections get fresh ids: a second call to sample() would
    // not compare equal to the first.
    const auto organization = sample();
    const auto decoded = LibraryOrganization::fromJSONText(organization.toJSONText());
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(decoded.value(), organization);
}

TEST(LibraryOrganizationJSON, WritesEveryKeyAndNoOther)
{
    const auto organization = sample();
    const json written = organization.toJSON();
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(written.at("readingStatus"), (json{{"a.md", "已读"}, {"sub/b.md", "待读"}}));
    const json& collection = written.at("collections").at(1);
    // The id is generated for each new collection, so it is taken from the organization and not
    // written as a literal.
    EXPECT_EQ(collection, (json{{"id", organization.collections[1].id},
                                {"name", "工作"},
                                {"keyword", "plan"},
                                {"folder", "notes"},
                                {"tag", "#work"},
                                {"kind", "document"},
                                {"status", "在读"},
                                {"recentDays", -3},
                                {"newestFirst", false}}));
    // The comparison above cannot tell -3 from -3.0, because nlohmann::json compares numbers
    // across integer and floating types; the stored type needs its own check.
    EXPECT_TRUE(collection.at("recentDays").is_number_integer());
}

TEST(LibraryOrganizationJSON, IgnoresUnknownMembers)
{
    json document = sample().toJSON();
    document["future"] = {1, 2};
    document["collections"][0]["colour"] = "red";
    EXPECT_TRUE(LibraryOrganization::fromJSON(document));
}

struct RejectedCase {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*spoil)(json&);
    Reason reason;
    std::string key;
};

class RejectedOrganization : public testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedOrganization, FailsAsAWholeAndNamesTheKey)
{
    // Each case starts from a fresh, valid document, so the member it spoils is the only defect
    // the decoder can report.
    json document = sample().toJSON();
    GetParam().spoil(document);
    const auto decoded = LibraryOrganization::fromJSON(document);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), (StoredDocumentError{GetParam().reason, GetParam().key}));
}

// Key paths use brackets for array positions and dots for members, and a file id enters as it is,
// dot included: readingStatus.a.md. Null counts as a wrong type, not as missing. recentDays must
// be stored as an integer: 7.0 is refused although it is whole, and 18446744073709551615, which is
// 2^64 - 1, does not fit a signed 64-bit number. A document that is not an object has no key to
// name, so its path is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedOrganization,
    testing::Values(
        RejectedCase{"MissingNewestFirst", [](json& d) { d["collections"][1].erase("newestFirst"); }, Reason::missing,
                     "collections[1].newestFirst"},
        RejectedCase{"MissingName", [](json& d) { d["collections"][0].erase("name"); }, Reason::missing,
                     "collections[0].name"},
        RejectedCase{"MissingReadingStatus", [](json& d) { d.erase("readingStatus"); }, Reason::missing,
                     "readingStatus"},
        RejectedCase{"MissingCollections", [](json& d) { d.erase("collections"); }, Reason::missing, "collections"},
        RejectedCase{"StatusOutsideTheThree", [](json& d) { d["readingStatus"]["a.md"] = "done"; },
                     Reason::unknownValue, "readingStatus.a.md"},
        RejectedCase{"StatusNotAString", [](json& d) { d["readingStatus"]["a.md"] = 2; }, Reason::wrongType,
                     "readingStatus.a.md"},
        RejectedCase{"FloatRecentDays", [](json& d) { d["collections"][0]["recentDays"] = 7.5; }, Reason::wrongType,
                     "collections[0].recentDays"},
        RejectedCase{"WholeFloatRecentDays", [](json& d) { d["collections"][0]["recentDays"] = 7.0; },
                     Reason::wrongType, "collections[0].recentDays"},
        RejectedCase{"RecentDaysBeyondSigned", [](json& d) { d["collections"][0]["recentDays"] = 18446744073709551615u; },
                     Reason::wrongType, "collections[0].recentDays"},
        RejectedCase{"NumberForBoolean", [](json& d) { d["collections"][0]["newestFirst"] = 1; }, Reason::wrongType,
                     "collections[0].newestFirst"},
        RejectedCase{"NullForString", [](json& d) { d["collections"][1]["keyword"] = nullptr; }, Reason::wrongType,
                     "collections[1].keyword"},
        RejectedCase{"CollectionsNotAnArray", [](json& d) { d["collections"] = json::object(); }, Reason::wrongType,
                     "collections"},
        RejectedCase{"DocumentNotAnObject", [](json& d) { d = json::array(); }, Reason::wrongType, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LibraryOrganizationJSON, TextThatIsNotJSONIsMalformed)
{
    // The array is never closed, so parsing fails before any member is looked at and the error has
    // no key.
    const auto decoded = LibraryOrganization::fromJSONText("{\"collections\": [");
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), (StoredDocumentError{Reason::malformed, ""}));
    EXPECT_EQ(decoded.error().message(), "the document is not valid JSON");
}

TEST(LibraryOrganizationJSON, MessageNamesTheKey)
{
    json document = sample().toJSON();
    document["collections"][1].erase("newestFirst");
    EXPECT_EQ(LibraryOrganization::fromJSON(document).error().message(),
              "“collections[1].newestFirst” is missing");
}

}  // namespace
