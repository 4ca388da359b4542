/*
 * Runs the table fitting script on small articles in a page 600 wide and checks what it leaves on
 * the tables. fit loads an article, runs the script and reads kTableReport back as a JSON array
 * with one object per table in document order. Tests compare that report with expected values or
 * with the report of another run. fit loads its article afresh, so a test that needs a second run
 * on the same page calls the script directly.
 */
#include "ExportScriptHost.h"
#include "export/scripts/ExportScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::test {
namespace {

using exporting::ExportScripts::tableFitScript;

std::string row(int cells, const std::string& text)
{
    std::string html = "<tr>";
    for (int index = 0; index < cells; ++index) html += "<td>" + text + "</td>";
    return html + "</tr>";
}

// Two equal rows, so the number of cells alone decides how many columns the page has to fit.
std::string table(int cells, const std::string& text, const std::string& attributes = "")
{
    return "<table" + attributes + "><tbody>" + row(cells, text) + row(cells, text) + "</tbody></table>";
}

// No space or hyphen in it, so a cell cannot break it unless overflow-wrap allows that.
const std::string kLongWord(400, 'w');

// Every table's box against its parent's content width, as the page sees it
// after fitting: { fits, transform, origin, wrapped }.
const char* kTableReport = R"(
  [...document.querySelectorAll('article table')].map((table) => {
    const parent = table.parentElement.getBoundingClientRect().width;
    const box = table.getBoundingClientRect();
    return { fits: box.width <= parent + 0.5, transform: table.style.transform,
      origin: table.style.transformOrigin, style: table.getAttribute('style'),
      wrapped: [...table.querySelectorAll('td')].some((cell) => cell.style.overflowWrap === 'break-word') };
  }))";

class TableFitScript : public ExportScriptHost, public testing::Test {
protected:
    static void SetUpTestSuite() { start(600); }
    static void TearDownTestSuite() { stop(); }

    nlohmann::json fit(const std::string& article, const std::string& head = "")
    {
        loadArticle(article, head);
        call(tableFitScript());
        return host().eval(kTableReport);
    }
};

struct FitCase {
    const char* name;
    std::string article;
    // Some cell got overflow-wrap: break-word as an inline style.
    bool wrapped;
    // The table got an inline transform; the cases expect either wrapping or scaling, not both.
    bool scaled;
    // The corner that stays in place while the table shrinks: the side where its text direction
    // starts. Empty when no scaling is expected.
    const char* origin;
};

class TableFitCases : public TableFitScript, public testing::WithParamInterface<FitCase> {};

TEST_P(TableFitCases, EveryTableEndsWithinThePage)
{
    const auto report = fit(GetParam().article);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_TRUE(report[0]["fits"].get<bool>()) << report.dump();
    EXPECT_EQ(report[0]["wrapped"], GetParam().wrapped) << report.dump();
    EXPECT_EQ(!report[0]["transform"].get<std::string>().empty(), GetParam().scaled) << report.dump();
    EXPECT_EQ(report[0]["origin"], GetParam().origin) << report.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableFitCases,
    testing::Values(FitCase{"fits_as_it_is", table(3, "short"), false, false, ""},
                    FitCase{"long_word_wraps_in_its_cell",
                            "<table><tr><td>a</td><td>" + kLongWord + "</td></tr></table>", true, false, ""},
                    FitCase{"many_columns_scale_from_top_left", table(30, "column"), false, true, "left top"},
                    FitCase{"right_to_left_scales_from_top_right",
                            "<div dir=\"rtl\">" + table(30, "column") + "</div>", false, true, "right top"},
                    // A zero row span reaches to the end of its group and takes a column in every row.
                    FitCase{"zero_row_span_counts_its_column",
                            "<table><tbody><tr><td rowspan=\"0\">x</td><td>" + kLongWord +
                                "</td></tr><tr><td>" + kLongWord + "</td></tr></tbody></table>",
                            true, false, ""}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST_F(TableFitScript, ContentBelowAScaledTableStartsUnderItsScaledHeight)
{
    // A transform changes how a table is painted but not the room it takes in the layout, so
    // without a correction the paragraph would start under the unscaled height.
    fit(table(30, "column") + "<p id=\"after\">after</p>");
    const auto gap = host().eval(
        "(() => { const t = document.querySelector('table').getBoundingClientRect();"
        " const p = document.getElementById('after').getBoundingClientRect();"
        " return p.top - t.bottom; })()");
    // Half a pixel allows for rounding, and 40 leaves room for the paragraph's own top margin of
    // one em, 16 pixels.
    EXPECT_GE(gap.get<double>(), -0.5);
    EXPECT_LT(gap.get<double>(), 40);
}

TEST_F(TableFitScript, FrontMatterTablesAreNotTouched)
{
    const auto report = fit("<div class=\"md-frontmatter\">" + table(30, "column") + "</div>");
    ASSERT_EQ(report.size(), 1u);
    // Null means the style attribute does not exist; one that was set and then emptied would read
    // as "".
    EXPECT_TRUE(report[0]["style"].is_null()) << report.dump();
}

TEST_F(TableFitScript, NestedTableScalesWithTheTableAroundIt)
{
    // The outer table comes first in document order, so report[0] is the outer and report[1] the
    // inner. Scaling both would shrink the inner table twice.
    const auto report = fit("<table><tr><td>" + table(30, "inner") + "</td></tr></table>");
    ASSERT_EQ(report.size(), 2u);
    EXPECT_FALSE(report[0]["transform"].get<std::string>().empty()) << report.dump();
    EXPECT_TRUE(report[1]["transform"].get<std::string>().empty()) << report.dump();
}

TEST_F(TableFitScript, SecondRunEqualsTheFirst)
{
    // One table that scales and one that wraps, so both kinds of change are repeated; a second run
    // that built on the first would alter the style text.
    const auto first = fit(table(30, "column") + "<table><tr><td>a</td><td>" + kLongWord + "</td></tr></table>");
    call(tableFitScript());
    EXPECT_EQ(host().eval(kTableReport), first);
}

TEST_F(TableFitScript, NarrowerPageRefitsFromTheOriginalStyles)
{
    const std::string article = table(30, "column");
    fit(article, "<style>body { width: 500px }</style>");
    // The page narrows with the first fit still applied. Measuring the shrunken table would give
    // another scale than the fresh load at 300 pixels below.
    host().eval("document.body.style.width = '300px'");
    call(tableFitScript());
    const auto refitted = host().eval(kTableReport);
    const auto fresh = fit(article, "<style>body { width: 300px }</style>");
    EXPECT_EQ(refitted, fresh);
}

TEST_F(TableFitScript, PageWithoutArticleIsLeftAlone)
{
    // Loaded directly, because loadArticle puts its markup inside an article element.
    ASSERT_TRUE(host().loadHTML("<!DOCTYPE html><html><body>" + table(30, "column") + "</body></html>"));
    call(tableFitScript());
    EXPECT_EQ(host().eval("document.querySelector('table').getAttribute('style')"), nullptr);
    EXPECT_EQ(host().eval("typeof window.__mdRestoreExportTables"), "undefined");
}

}  // namespace
}  // namespace sorvane::test
