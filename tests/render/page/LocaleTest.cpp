/*
 * Checks that page numbers keep their decimal points under a locale that writes commas, and that
 * the timing line of a render counts characters instead of bytes. Both depend on main, which takes
 * the locale from the environment and installs a log writer before the tests run. The writer
 * collects perf messages in a list behind a mutex; the timing test clears it, renders once and
 * reads it.
 */
#include "render/page/MarkdownHTMLPage.h"
#include "render/page/PageStylesheet.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <mutex>
#include <string>
#include <vector>

namespace sorvane::render::MarkdownHTML {
namespace {

std::mutex perfLinesLock;
std::vector<std::string> perfLines;

GLogWriterOutput recordPerfLines(GLogLevelFlags, const GLogField* fields, gsize count, gpointer)
{
    std::string category, message;
    for (gsize i = 0; i < count; ++i) {
        const std::string key = fields[i].key;
        const auto* value = static_cast<const char*>(fields[i].value);
        // GLib marks a null-terminated value with a negative length; otherwise the length must be
        // used, as no terminator is promised.
        const std::string text = fields[i].length < 0 ? std::string(value) : std::string(value, fields[i].length);
        if (key == "SORVANE_CATEGORY") category = text;
        if (key == "MESSAGE") message = text;
    }
    if (category == "perf") {
        std::lock_guard lock(perfLinesLock);
        perfLines.push_back(message);
    }
    return G_LOG_WRITER_HANDLED;
}

TEST(RenderTimingLine, CountsTheCharactersOfTheWholeText)
{
    {
        std::lock_guard lock(perfLinesLock);
        perfLines.clear();
    }
    // The lock is released before rendering, since the log writer takes the same mutex and would
    // otherwise deadlock.
    renderPage("warmup", "---\ntitle: é\n---\n# Ünïcode\n", "md-asset:///d/", ContentWidth::centered,
               std::nullopt, true, nullptr);
    std::lock_guard lock(perfLinesLock);
    ASSERT_EQ(perfLines.size(), 1u);
    const std::string& line = perfLines[0];
    EXPECT_NE(line.find(" warmup render +"), std::string::npos) << line;
    // The count includes the front matter: 4 + 9 + 4 + 10 = 27 characters. In UTF-8 the same text
    // has 30 bytes, because é, Ü and ï take two each.
    EXPECT_TRUE(line.ends_with("ms (27 chars)")) << line;
}

// A German desktop writes decimal commas wherever a number is formatted
// through the locale; CSS and scripts must not change with it.
TEST(PageNumbersUnderAGermanLocale, AreWrittenWithDecimalPoints)
{
    // Under a locale with decimal points the checks below would prove nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "de_DE.UTF-8 is not installed";
    const std::string& css = baseStylesheet();
    EXPECT_NE(css.find("margin-top: 11.200000000000001px"), std::string::npos);
    EXPECT_NE(css.find("43.2pt"), std::string::npos);
    EXPECT_EQ(css.find("11,2"), std::string::npos);

    auto suite = platform::makeInMemoryDefaults();
    suite->setBool("Sorvane.readerLayout.customized", true);
    suite->setDouble("Sorvane.readerLayout.lineSpacing", 1.75);
    const RenderedHTML page = renderPage("display", "x", "md-asset:///d/", ContentWidth::centered, std::nullopt,
                                         false, suite.get());
    EXPECT_NE(page.html.find("--xqv-page-top-clearance: 0.0px;"), std::string::npos);
    EXPECT_EQ(page.html.find("0,0px"), std::string::npos);
    EXPECT_EQ(page.html.find("1,75"), std::string::npos);
    EXPECT_NE(page.html.find("1.75"), std::string::npos);
}

}  // namespace
}  // namespace sorvane::render::MarkdownHTML

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    std::locale::global(std::locale(""));
    // GLib allows the writer to be set only once per process, so this belongs in main.
    g_log_set_writer_func(sorvane::render::MarkdownHTML::recordPerfLines, nullptr, nullptr);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
