/*
 * Checks that texts the index builds itself do not change with the process locale. The same
 * samples are produced before and after a switch to German, where the decimal sign is a comma and
 * a point groups digits, and then compared.
 */
#include "workspace/search/SearchError.h"
#include "workspace/search/SearchQueryTerms.h"
#include "workspace/search/SearchRecord.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

using namespace sorvane::workspace;

namespace {

// Everything the index turns into text that is not user content: keys,
// expressions, JSON and error texts with numbers.
std::string outputs()
{
    const SearchTextTokenizer tokenizer;
    std::string out;
    out += tokenizer.indexForm("Straße ÉTÉ 3,5 1.234,5 İ 漢字") + "\n";
    auto terms = queryTerms("Größe 50%_off 中", tokenizer, SearchIndexConfiguration::defaultConfiguration());
    out += matchExpression(*terms).value_or("") + "\n";
    for (const auto& term : *terms) out += likePattern(term.original) + "\n";
    // Locale-aware formatting would write 1234.5 with a comma here and could group the digits of
    // the size limits below.
    out += encodeSegmentsJSON(std::vector<SearchRecordSegment>{{"x", 1234.5}, {"y", 0.25}}).value_or("") + "\n";
    out += SearchError::recordTooLarge("r", "body", 2000000, 2000001).description() + "\n";
    out += SearchError::database("m", 19).description() + "\n";
    return out;
}

class ScopedLocale {
public:
    // The name is copied because a later setlocale call may overwrite the returned string.
    explicit ScopedLocale(const char* name)
        : previous_(std::setlocale(LC_ALL, nullptr)), previousGlobal_(std::locale())
    {
        applied_ = std::setlocale(LC_ALL, name) != nullptr;
        // std::locale throws on an unknown name, so it is built only after setlocale has accepted
        // it.
        if (applied_) std::locale::global(std::locale(name));
    }
    ~ScopedLocale()
    {
        std::setlocale(LC_ALL, previous_.c_str());
        std::locale::global(previousGlobal_);
    }
    bool applied() const { return applied_; }

private:
    std::string previous_;
    std::locale previousGlobal_;
    bool applied_ = false;
};

}  // namespace

TEST(SearchLocale, GermanLocaleGivesTheSameTextsAsC)
{
    const std::string inC = outputs();
    ScopedLocale german("de_DE.UTF-8");
    if (!german.applied()) GTEST_SKIP() << "locale de_DE.UTF-8 is not generated";
    EXPECT_EQ(outputs(), inC);
    // Equal outputs could share the same mistake, so the decimal point is also checked directly.
    EXPECT_NE(inC.find("1234.5"), std::string::npos);
}
