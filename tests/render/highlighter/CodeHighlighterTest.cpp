/*
 * Tests the highlighter against stored answers from highlight.js in node, and checks the language
 * guesser, the marking of Bash options, the cache, the engine and the lookup of vendor files.
 * Samples and node answers are two JSON files, each read once and joined by table and sample name.
 * Many tests use the one engine that sharedEngine hands out, so its cache and call counter carry
 * over from test to test, and checks on them compare a count taken before with one taken after.
 * Tests of failing scripts build engines of their own.
 */
#include "render/highlighter/CodeHighlighter.h"
#include "render/highlighter/VendorFiles.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::render {
namespace {

namespace CH = CodeHighlighter;

// A file that cannot be opened is recorded as a failure with its path and answered with an empty
// object, so parse does not run on a dead stream. Malformed JSON throws.
nlohmann::json readJSON(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    if (!in) return nlohmann::json::object();
    return nlohmann::json::parse(in);
}

// A static inside a function, so it is ready when googletest asks for the parameters, whatever
// order the static initialisers of the program run in.
const nlohmann::json& samples()
{
    static const nlohmann::json json = readJSON(SORVANE_HIGHLIGHT_SAMPLES);
    return json;
}

// Indexed by table and then by sample name, so the names must be spelled as in the samples file.
const nlohmann::json& nodeAnswers()
{
    static const nlohmann::json json = readJSON(SORVANE_HIGHLIGHT_EXPECTATIONS);
    return json;
}

// Runs while googletest registers the parameterised tests, before any test body. Only the names
// become parameters; each test looks its entry up again with sample().
std::vector<std::string> sampleNames(const char* table)
{
    std::vector<std::string> names;
    for (const auto& sample : samples()[table]) names.push_back(sample["name"]);
    return names;
}

// Googletest allows only letters, digits and underscores in test names, so other bytes become
// underscores: "c++ 1" turns into "c___1". Two samples whose names differ only in such bytes would
// collide and be refused at registration.
std::string testName(const testing::TestParamInfo<std::string>& info)
{
    std::string name;
    // The cast is needed because std::isalnum is undefined for negative values, which a plain char
    // can hold for bytes outside ASCII.
    for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Finds an entry by its name field. The reference points into the static samples, or to a static
// null value when no entry has that name, so it stays valid after the call.
const nlohmann::json& sample(const char* table, const std::string& name)
{
    for (const auto& entry : samples()[table])
        if (entry["name"] == name) return entry;
    static const nlohmann::json none;
    return none;
}

// ---- Against highlight.js in node --------------------------------------------

class HighlightMatchesNode : public testing::TestWithParam<std::string> {};

TEST_P(HighlightMatchesNode, SameMarkup)
{
    const auto& entry = sample("highlight", GetParam());
    const std::string code = entry["code"];
    const std::string language = entry["language"];
    const auto markup = CH::highlight(code, language);
    ASSERT_TRUE(markup.has_value());
    // Compared as a whole string, so a difference in a single span or escape fails.
    EXPECT_EQ(*markup, nodeAnswers()["highlight"][GetParam()].get<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Samples, HighlightMatchesNode, testing::ValuesIn(sampleNames("highlight")), testName);

class AutoDetectMatchesNode : public testing::TestWithParam<std::string> {};

TEST_P(AutoDetectMatchesNode, SameLanguageAboveTheThreshold)
{
    const std::string code = sample("autoDetect", GetParam())["code"];
    const nlohmann::json& answer = nodeAnswers()["autoDetect"][GetParam()];
    std::optional<std::string> expected;
    // The answer from node counts only if its relevance is at least 2 and it names a language.
    // With relevance 1 the engine must answer nullopt; with exactly 2 it must give the name.
    if (!answer.is_null() && answer["relevance"].get<double>() >= 2 && answer["language"].is_string())
        expected = answer["language"].get<std::string>();
    ASSERT_NE(CH::sharedEngine(), nullptr);
    // Asks the engine directly instead of going through detectLanguage, so the test covers the
    // script's own detection and its threshold.
    EXPECT_EQ(CH::sharedEngine()->autoDetectLanguage(code, CH::autoDetectSubset()), expected);
}

INSTANTIATE_TEST_SUITE_P(Samples, AutoDetectMatchesNode, testing::ValuesIn(sampleNames("autoDetect")), testName);

// ---- The guesser -------------------------------------------------------------

struct GuessCase {
    const char* name;
    std::string code;
    // nullopt means that no language may be guessed; an empty string would not compare equal to
    // it.
    std::optional<std::string> language;
};

// Builds the long inputs of the guesser's cases. A count of zero or less gives an empty string.
std::string repeated(std::string_view text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

class DetectLanguage : public testing::TestWithParam<GuessCase> {};

// A text can resemble several languages, so the cases also fix which guess wins: "{ color: red }"
// opens like JSON, but since it does not parse as such the text must come out as css.
TEST_P(DetectLanguage, Guesses) { EXPECT_EQ(CH::detectLanguage(GetParam().code), GetParam().language); }

INSTANTIATE_TEST_SUITE_P(
    Rules, DetectLanguage,
    testing::Values(
        GuessCase{"blank", "  \n\t ", std::nullopt},
        GuessCase{"shebang_bash", "#!/bin/bash\necho hi", "bash"},
        GuessCase{"shebang_sh", "#!/usr/bin/env sh\nls", "bash"},
        GuessCase{"dollar_prompt", "$ make install", "bash"},
        GuessCase{"json_object", "{\"a\": 1}", "json"},
        GuessCase{"json_array", "[1, 2, 3]", "json"},
        GuessCase{"braces_not_json_fall_to_css", "{ color: red }\nbody { margin: 0; }", "css"},
        GuessCase{"html", "<!DOCTYPE html>\n<html></html>", "html"},
        GuessCase{"html_div_any_case", "<DIV>x</DIV>", "html"},
        GuessCase{"terraform", "resource \"aws_s3_bucket\" \"b\" {\n}", "hcl"},
        GuessCase{"swift", "import Foundation\nprint(1)", "swift"},
        GuessCase{"cpp", "#include <iostream>\nint main() {}", "cpp"},
        GuessCase{"c", "#include <stdio.h>\nint main(void) { return 0; }", "c"},
        GuessCase{"python_def", "def main():\n    pass", "python"},
        GuessCase{"python_class", "class Foo(Base):\n    pass", "python"},
        GuessCase{"sql_any_case", "select * from t", "sql"},
        GuessCase{"css_media", "@media print { }", "css"},
        GuessCase{"javascript_const", "const x = 1", "javascript"},
        GuessCase{"javascript_arrow", "xs.map(x=> x * 2)", "javascript"},
        GuessCase{"yaml", "name: demo\nversion: 2", "yaml"},
        GuessCase{"yaml_with_semicolon_is_not_yaml", "name: demo; other", std::nullopt},
        GuessCase{"bash_commands", "mkdir out\ncd out", "bash"},
        GuessCase{"prose", "Nothing to see here.", std::nullopt},
        // Long blocks where a rule's first part recurs and its second part
        // is missing or comes only at the very end.
        GuessCase{"sql_keywords_without_a_clause", repeated("update(x1); delete y; with z\n", 200), std::nullopt},
        GuessCase{"sql_clause_at_the_end", repeated("update(x1); delete y; with z\n", 200) + "select a from t", "sql"},
        GuessCase{"sql_create_table_over_lines", "CREATE\n\tTABLE t AS", "sql"},
        GuessCase{"sql_clause_on_the_next_line", "with\nas", "sql"},
        GuessCase{"sql_keywords_run_together", "withas", std::nullopt},
        GuessCase{"css_openings_never_closed", repeated("item1 { a: b\n", 60), std::nullopt},
        GuessCase{"css_closed_at_the_end", repeated("item1 { a: b\n", 60) + "}", "css"},
        GuessCase{"css_colon_only_after_the_rule", "a {\n}\nx: y", std::nullopt},
        GuessCase{"css_brace_on_the_next_line", "  .card\n{ color: red }", "css"},
        // Long runs of blank lines (and of CRLF or spaced ones) before a
        // line that a rule looks for at a line's start, or before nothing.
        GuessCase{"blank_lines_then_a_def", "x = 1" + repeated("\n", 3000) + "def f(a):", "python"},
        GuessCase{"crlf_blank_lines_then_a_prompt", "x" + repeated("\r\n", 3000) + "  $ make", "bash"},
        GuessCase{"spaced_blank_lines_then_a_rule", "x" + repeated(" \n\t\n", 1500) + ".card {\n  color: red\n}", "css"},
        GuessCase{"blank_lines_and_nothing_else", "x" + repeated("\n", 3000) + "y", std::nullopt}),
    [](const testing::TestParamInfo<GuessCase>& info) { return std::string(info.param.name); });

// ---- Bash options -------------------------------------------------------------

struct BashCase {
    const char* name;
    // Highlighted HTML, not Bash source: quotes are already written as entities and spans may be
    // nested.
    const char* markup;
    const char* expected;
};

class MarkBashOptions : public testing::TestWithParam<BashCase> {};

// An option is marked at the start of a line, after a space or after an equals sign, and needs a
// letter after its hyphens, so "a-b" and "tail -5" stay as they are. The mark ends before "=" or
// "|": "--color=auto" is marked only as far as "--color". Strings and comments are left alone,
// including text that follows a nested span inside them.
TEST_P(MarkBashOptions, Marks) { EXPECT_EQ(CH::markBashOptions(GetParam().markup), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkBashOptions,
    testing::Values(
        BashCase{"short_and_long", "ls -la --color=auto",
                 "ls <span class=\"hljs-attr\">-la</span> <span class=\"hljs-attr\">--color</span>=auto"},
        BashCase{"after_equals", "x=--flag", "x=<span class=\"hljs-attr\">--flag</span>"},
        BashCase{"at_line_start", "-v\n--help", "<span class=\"hljs-attr\">-v</span>\n<span class=\"hljs-attr\">--help</span>"},
        BashCase{"hyphen_inside_word", "foo-bar a-b", "foo-bar a-b"},
        BashCase{"inside_string", "echo <span class=\"hljs-string\">&quot;--x&quot;</span> -y",
                 "echo <span class=\"hljs-string\">&quot;--x&quot;</span> <span class=\"hljs-attr\">-y</span>"},
        BashCase{"inside_nested_comment", "<span class=\"hljs-comment\"># <span class=\"x\">-a</span> -b</span> -c",
                 "<span class=\"hljs-comment\"># <span class=\"x\">-a</span> -b</span> <span class=\"hljs-attr\">-c</span>"},
        BashCase{"before_pipe", "cmd -x|less", "cmd <span class=\"hljs-attr\">-x</span>|less"},
        BashCase{"unclosed_tag", "a -b <span", "a <span class=\"hljs-attr\">-b</span> <span"},
        BashCase{"digit_after_hyphen", "tail -5", "tail -5"}),
    [](const testing::TestParamInfo<BashCase>& info) { return std::string(info.param.name); });

// Goes through CH::highlight, which shows that the marking is applied to Bash fences and not only
// available as a separate function.
TEST(CodeHighlighter, BashFencesGetOptionsMarkedButStringsKeepThem)
{
    const auto markup = CH::highlight("ls -la --color=auto \"--quoted\"", "bash");
    ASSERT_TRUE(markup.has_value());
    EXPECT_NE(markup->find("<span class=\"hljs-attr\">-la</span>"), std::string::npos) << *markup;
    EXPECT_NE(markup->find("<span class=\"hljs-attr\">--color</span>"), std::string::npos) << *markup;
    // The searched text stops before any closing tag, so it would also catch a mark that runs on
    // past the word.
    EXPECT_EQ(markup->find("<span class=\"hljs-attr\">--quoted"), std::string::npos) << *markup;
}

// ---- Cache and failures ----------------------------------------------------------

TEST(CodeHighlighter, SameCodeAndLanguageRunTheScriptOnce)
{
    CH::Engine* engine = CH::sharedEngine();
    ASSERT_NE(engine, nullptr);
    // No other test may colour this text as Python on the shared engine, or the first call would
    // be answered from the cache and the counter would not move.
    const std::string code = "value = compute(1, 2)  # cached sample";
    const std::size_t before = engine->scriptHighlightCalls();
    const auto first = engine->highlight(code, "python");
    const auto second = engine->highlight(code, "python");
    // One run for two calls: the second answer has to come from the cache.
    EXPECT_EQ(engine->scriptHighlightCalls(), before + 1);
    EXPECT_EQ(first, second);
    const auto other = engine->highlight(code, "ruby");
    // The language is part of the cache key, so the same code as Ruby runs the script once more.
    EXPECT_EQ(engine->scriptHighlightCalls(), before + 2);
    EXPECT_TRUE(other.has_value());
}

// Many blocks are coloured side by side on several engines before the
// formatter asks; what it then gets must be what one engine answers in turn.
TEST(CodeHighlighter, ColouringAheadAnswersAsOneEngineInTurn)
{
    CH::Engine* engine = CH::sharedEngine();
    ASSERT_NE(engine, nullptr);
    const auto script = MarkdownHTML::vendorFileText("highlight.min", "js", "Vendor/Highlight");
    ASSERT_TRUE(script.has_value());
    // A separate engine made from the same script. It is given no blocks ahead of time, so its
    // answers show what a single engine says when asked in turn.
    const auto reference = CH::Engine::create(*script);
    ASSERT_NE(reference, nullptr);

    // Trailing line feeds make every named block new to the caches.
    std::vector<std::string> codes;
    std::vector<std::string> languages;
    int salt = 0;
    for (const char* table : {"highlight", "autoDetect"}) {
        for (const auto& entry : samples()[table]) {
            const bool named = std::string(table) == "highlight";
            // The salt runs on across both tables, so the nth block gets n extra line feeds and
            // two samples with the same code still differ.
            codes.push_back(entry["code"].get<std::string>() + std::string(static_cast<std::size_t>(++salt), '\n'));
            // An empty language stands for a block whose language has to be detected.
            languages.push_back(named ? entry["language"].get<std::string>() : std::string());
        }
    }
    // A mermaid block and a blank one are edge cases: neither is compared as markup below, yet
    // both must count as answered.
    codes.push_back("graph TD; A-->B");
    languages.push_back("mermaid");
    codes.push_back("   \n");
    languages.push_back("");
    std::vector<CodeBlockToColour> blocks;
    for (std::size_t i = 0; i < codes.size(); ++i) blocks.push_back({codes[i], languages[i]});
    ASSERT_GE(blocks.size(), CH::kColourAheadMinimum);

    // The first call only starts making the helpers; no render waits for them.
    CH::colourAhead(blocks);
    // Waits until the helpers exist. Without at least one, the next call would not test colouring
    // on several engines, so the test ends here.
    ASSERT_GT(CH::awaitHelperEngines(), 0u);
    CH::colourAhead(blocks);
    // Taken after the blocks were coloured ahead. The same value at the end proves that the
    // highlight calls in the loop were answered from the cache; the reference engine keeps its own
    // counter.
    const std::size_t calls = engine->scriptHighlightCalls();
    for (const CodeBlockToColour& block : blocks) {
        // Has to be asked before the calls below, which could fill the cache themselves and hide a
        // block that was not coloured ahead.
        EXPECT_TRUE(engine->hasAnswered(block.code, block.language, CH::autoDetectSubset())) << block.code;
        std::string language = block.language;
        if (language.empty()) {
            const auto detected = engine->autoDetectLanguage(block.code, CH::autoDetectSubset());
            EXPECT_EQ(detected, reference->autoDetectLanguage(block.code, CH::autoDetectSubset())) << block.code;
            // A block without a detected language becomes empty here and is skipped by the next
            // check.
            language = detected.value_or("");
        }
        if (language.empty() || language == "mermaid") continue;
        EXPECT_EQ(engine->highlight(block.code, language), reference->highlight(block.code, language)) << block.code;
    }
    EXPECT_EQ(engine->scriptHighlightCalls(), calls);
}

TEST(CodeHighlighter, UnknownOrEmptyLanguageGivesNothingAndCachesNothing)
{
    CH::Engine* engine = CH::sharedEngine();
    ASSERT_NE(engine, nullptr);
    // The shared cache may already hold entries from other tests, so the count is compared with
    // itself and not with zero.
    const std::size_t entries = engine->cache().count();
    EXPECT_EQ(engine->highlight("x", "no-such-language"), std::nullopt);
    EXPECT_EQ(engine->highlight("x", ""), std::nullopt);
    EXPECT_EQ(engine->cache().count(), entries);
}

TEST(CodeHighlighter, CodeWithNulBytesIsNotCutShort)
{
    // The explicit length keeps the NUL: 5 bytes, the NUL and 5 more make 11. Built from the
    // literal alone, the string would end after "a = 1".
    const std::string code("a = 1\0b = 2", 11);
    const auto markup = CH::highlight(code, "python");
    ASSERT_TRUE(markup.has_value());
    EXPECT_NE(markup->find("b"), std::string::npos);
}

// The four scripts fail in different ways: one defines no hljs, one throws while loading, one
// makes hljs a number and one does not parse. Each must give a null engine, not an exception in
// the caller.
TEST(CodeHighlighterEngine, ScriptsWithoutHighlightJsGiveNoEngine)
{
    EXPECT_EQ(CH::Engine::create("var x = 1;"), nullptr);
    EXPECT_EQ(CH::Engine::create("throw new Error('boom');"), nullptr);
    EXPECT_EQ(CH::Engine::create("var hljs = 5;"), nullptr);
    EXPECT_EQ(CH::Engine::create("this is not javascript"), nullptr);
}

TEST(CodeHighlighterEngine, ScriptExceptionsDuringCallsGiveNothing)
{
    // getLanguage answers an object for any name, so the calls get as far as the functions that
    // throw. Otherwise nullopt could come from the check for unknown languages and the exceptions
    // would stay untested.
    auto engine = CH::Engine::create(
        "var hljs = { getLanguage: function() { return {}; }, highlight: function() { throw 1; },"
        " highlightAuto: function() { throw 2; } };");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->highlight("x", "any"), std::nullopt);
    EXPECT_EQ(engine->autoDetectLanguage("x", {"any"}), std::nullopt);
    // A failed call must leave no entry behind, or later calls would be answered with it.
    EXPECT_EQ(engine->cache().count(), 0u);
}

TEST(CodeHighlighterEngine, ManyThreadsShareOneEngineAndAgree)
{
    std::vector<std::thread> threads;
    std::vector<CH::Engine*> engines(8);
    // Both vectors have their full size before the threads start. Each thread writes only to its
    // own index and the results are read after the joins, so they need no lock.
    std::vector<std::vector<std::optional<std::string>>> results(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &engines, &results] {
            engines[t] = CH::sharedEngine();
            // Each thread asks for ten different texts four times over, which mixes first runs
            // with cached answers while the threads compete.
            for (int i = 0; i < 40; ++i)
                results[t].push_back(CH::highlight("let v" + std::to_string(i % 10) + " = [1, 2];", "javascript"));
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 1; t < 8; ++t) {
        EXPECT_EQ(engines[t], engines[0]);
        EXPECT_EQ(results[t], results[0]);
    }
    // The comparisons above would also hold if each call had given nullopt, so one real answer is
    // required.
    ASSERT_TRUE(results[0][0].has_value());
}

TEST(VendorFiles, FoundOnlyUnderTheResourceFolder)
{
    const auto found = MarkdownHTML::vendorFileURL("highlight.min", "js", "Vendor/Highlight");
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->is_absolute());
    EXPECT_EQ(MarkdownHTML::vendorFileURL("no-such-library", "js", "Vendor/Highlight"), std::nullopt);
    EXPECT_EQ(MarkdownHTML::vendorFileURL("highlight.min", "js", "Vendor/Elsewhere"), std::nullopt);

    // A library planted beside the working directory is never picked up.
    test::TempDir folder;
    std::filesystem::create_directories(folder.path() / "Vendor/Planted");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // lookups below.
    std::ofstream(folder.path() / "Vendor/Planted/planted.js") << "var hljs = {};";
    std::ofstream(folder.path() / "planted.js") << "var hljs = {};";
    // The working directory belongs to the whole process, so it is put back at the end. The checks
    // in between are EXPECTs: an ASSERT would return early and leave later tests in the temporary
    // folder.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    EXPECT_EQ(MarkdownHTML::vendorFileURL("planted", "js", "Vendor/Planted"), std::nullopt);
    EXPECT_EQ(MarkdownHTML::vendorFileText("planted", "js", "Vendor/Planted"), std::nullopt);
    std::filesystem::current_path(previous);
}

TEST(HighlightCache, EvictsLeastRecentlyUsedPastTheCostLimit)
{
    // The limit is on the summed length of the stored values, 4 for each of a, b and c. Keys add
    // nothing, as the total of 8 for two entries shows.
    HighlightCache cache(10);
    cache.store("a", "1234");
    cache.store("b", "1234");
    ASSERT_TRUE(cache.find("a"));  // a is now the most recent
    cache.store("c", "1234");      // 12 > 10: b leaves
    EXPECT_TRUE(cache.find("a"));
    EXPECT_FALSE(cache.find("b"));
    EXPECT_TRUE(cache.find("c"));
    EXPECT_EQ(cache.totalCost(), 8u);
    // At 11 bytes this value alone exceeds the limit of 10. It is not kept, and it must not push
    // the others out either: the total of 6 further down still includes c.
    cache.store("huge", "12345678901");
    EXPECT_FALSE(cache.find("huge"));
    // Storing under an existing key replaces the old cost instead of adding to it: 8 - 4 + 2 = 6.
    cache.store("a", "12");
    EXPECT_EQ(cache.totalCost(), 6u);
    EXPECT_EQ(cache.find("a"), std::optional<std::string>("12"));
}

}  // namespace
}  // namespace sorvane::render
