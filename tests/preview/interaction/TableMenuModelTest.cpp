/*
 * Checks which entries the row and column menus of a table hold and which of them are enabled. A
 * context of flags goes in and a flat list of entries and separators comes out. One test looks at
 * positions in the list, and the table reduces the lists to a map from command to state.
 */
#include "preview/interaction/core/TableMenuModel.h"

#include <gtest/gtest.h>

#include <map>

namespace sorvane::preview::interaction {
namespace {

// Leaves out separators, which are not commands. A command that occurs twice would keep only its
// last state.
std::map<std::string, bool> enabledByCommand(const std::vector<TableMenuEntry>& entries) {
    std::map<std::string, bool> enabled;
    for (const auto& entry : entries)
        if (!entry.isSeparator()) enabled[entry.command] = entry.enabled;
    return enabled;
}

TEST(TableMenuModelTest, DuplicateRowAppearsOnlyWhenShown) {
    TableContextMenuContext context;
    auto rows = rowMenuEntries(context);
    // Stops on a wrong size, and the same check further down protects the access by index that
    // follows it.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_FALSE(enabledByCommand(rows).contains("duplicateRow"));
    context.showsDuplicateRow = true;
    rows = rowMenuEntries(context);
    // The entry brings its own separator, so the list grows by two.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_TRUE(rows[4].isSeparator());
    EXPECT_EQ(rows[5].command, "duplicateRow");
}

struct EnablingCase {
    std::string name;
    TableContextMenuContext context;
    std::map<std::string, bool> expected;
};

class TableMenuEnablingTest : public ::testing::TestWithParam<EnablingCase> {};

TEST_P(TableMenuEnablingTest, FollowsTheContext) {
    auto entries = rowMenuEntries(GetParam().context);
    auto columns = columnMenuEntries(GetParam().context);
    // Row and column commands have different names, so both lists fit into one map without
    // overwriting each other.
    entries.insert(entries.end(), columns.begin(), columns.end());
    // Comparing whole maps also catches a command that is missing or should not be there.
    EXPECT_EQ(enabledByCommand(entries), GetParam().expected);
}

// Adding a row below or a column on either side stays enabled with each flag off. The third flag
// governs selecting and deleting the row. The fifth decides whether "duplicateRow" exists at all,
// which is why the last case has no such key.
INSTANTIATE_TEST_SUITE_P(
    Table, TableMenuEnablingTest,
    ::testing::Values(
        EnablingCase{"nothingAllowed", {false, false, false, false, true},
                     {{"selectRow", false}, {"insertRowBefore", false}, {"insertRowAfter", true},
                      {"duplicateRow", false}, {"deleteRow", false}, {"selectColumn", false},
                      {"insertColumnBefore", true}, {"insertColumnAfter", true}, {"deleteColumn", false}}},
        EnablingCase{"everythingAllowed", {true, true, true, true, true},
                     {{"selectRow", true}, {"insertRowBefore", true}, {"insertRowAfter", true},
                      {"duplicateRow", true}, {"deleteRow", true}, {"selectColumn", true},
                      {"insertColumnBefore", true}, {"insertColumnAfter", true}, {"deleteColumn", true}}},
        EnablingCase{"rowsButNotColumns", {false, false, true, false, false},
                     {{"selectRow", true}, {"insertRowBefore", false}, {"insertRowAfter", true}, {"deleteRow", true},
                      {"selectColumn", false}, {"insertColumnBefore", true}, {"insertColumnAfter", true},
                      {"deleteColumn", false}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sorvane::preview::interaction
