/*
 * Checks the Markdown note written for a starred repository and the recovery of its README part.
 * renderStarNote puts title, quoted description, metadata, a --- line and the body in that order;
 * readmeBodyFromNote returns what follows the first --- line. The two must fit together, so that a
 * note rendered again from its own body stays the same.
 */
#include "workspace/github/StarNote.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

GitHubRepo repo() {
    GitHubRepo r;
    r.id = 42;
    r.fullName = "octo/hello";
    r.htmlURL = "https://github.com/octo/hello";
    r.homepage = "https://hello.example";
    r.language = "C++";
    r.updatedAt = "2024-03-01T10:00:00Z";
    return r;
}

// Matches the values in repo() and the star time passed by the tests. It has no final newline, so
// the expected texts add their own.
const std::string metadata =
    "- 主页：https://hello.example\n"
    "- 主要语言：C++\n"
    "- GitHub：https://github.com/octo/hello\n"
    "- 仓库更新时间：2024-03-01T10:00:00Z\n"
    "- 收藏时间：2024-02-01T09:00:00Z\n"
    "- 仓库 ID：42";

TEST(StarNote, FullNote) {
    auto r = repo();
    // The outer blanks go, CRLF becomes LF and each line is quoted, the empty one included: three
    // lines give "> A greeting.", "> " and "> Second line.".
    r.description = "  A greeting.\r\n\r\nSecond line. \n";
    EXPECT_EQ(renderStarNote(r, "2024-02-01T09:00:00Z", "# Hello\n\nText", false),
              "# octo/hello\n\n> A greeting.\n> \n> Second line.\n\n" + metadata + "\n\n---\n\n# Hello\n\nText\n");
}

TEST(StarNote, NoDescriptionNoQuote) {
    for (std::optional<std::string> description : {std::optional<std::string>(), std::optional<std::string>(" \n\t ")}) {
        auto r = repo();
        r.description = description;
        EXPECT_EQ(renderStarNote(r, "2024-02-01T09:00:00Z", "x\n", false),
                  "# octo/hello\n\n" + metadata + "\n\n---\n\nx\n");
    }
}

TEST(StarNote, MetadataFallBacks) {
    struct Case {
        const char* name;
        std::function<void(GitHubRepo&)> change;
        std::string line;
    };
    // Each line break character becomes one space, so \r\n leaves two. A break kept in a value
    // could put a --- line among the metadata, where it would pass for the separator. An empty
    // update time stays empty; only an absent one becomes （未知）.
    const Case cases[] = {
        {"bare scheme homepage", [](auto& r) { r.homepage = "https://"; }, "- 主页：（未设置）\n"},
        {"blank homepage", [](auto& r) { r.homepage = "  "; }, "- 主页：（未设置）\n"},
        {"trimmed homepage", [](auto& r) { r.homepage = "\u3000https://h.example \n"; }, "- 主页：https://h.example\n"},
        {"no language", [](auto& r) { r.language.reset(); }, "- 主要语言：（未标注）\n"},
        {"http-only address", [](auto& r) { r.htmlURL = "http://"; }, "- GitHub：https://github.com/octo/hello\n"},
        {"empty update time", [](auto& r) { r.updatedAt = ""; }, "- 仓库更新时间：\n"},
        {"no update time", [](auto& r) { r.updatedAt.reset(); }, "- 仓库更新时间：（未知）\n"},
        {"homepage with a line break", [](auto& r) { r.homepage = "https://a\n---\nb"; }, "- 主页：https://a --- b\n"},
        {"update time with a line break", [](auto& r) { r.updatedAt = "2024\r\n---"; }, "- 仓库更新时间：2024  ---\n"},
    };
    for (const auto& c : cases) {
        auto r = repo();
        c.change(r);
        const auto note = renderStarNote(r, std::nullopt, "body", false);
        // The leading newline ties the match to the start of a line.
        EXPECT_NE(note.find("\n" + c.line), std::string::npos) << c.name << "\n" << note;
        EXPECT_NE(note.find("- 收藏时间：（未知）\n"), std::string::npos) << c.name;
    }
}

TEST(StarNote, Bodies) {
    // The flag for a missing README wins over the text passed with it.
    EXPECT_TRUE(renderStarNote(repo(), std::nullopt, "readme", true).ends_with("\n---\n\n（此仓库没有 README。）\n"));
    EXPECT_TRUE(renderStarNote(repo(), std::nullopt, std::nullopt, false)
                    .ends_with("\n---\n\n（README 暂时无法获取，已保留元数据。）\n"));
    EXPECT_TRUE(renderStarNote(repo(), std::nullopt, "ends\n", false).ends_with("\n\nends\n"));
    EXPECT_FALSE(renderStarNote(repo(), std::nullopt, "ends\n", false).ends_with("\n\nends\n\n"));
}

TEST(StarNote, ReadmeSectionComesBack) {
    EXPECT_EQ(readmeBodyFromNote(std::nullopt), std::nullopt);
    // The bytes are not valid UTF-8, so the note is refused although it has a separator line.
    EXPECT_EQ(readmeBodyFromNote(std::string("\xff\xfe\n---\n")), std::nullopt);
    EXPECT_EQ(readmeBodyFromNote(std::string("# a\n\nno separator\n")), std::nullopt);
    // An empty body is still a result, distinct from a note without a separator.
    EXPECT_EQ(readmeBodyFromNote(std::string("# a\n\n---\n\n")), "");
    EXPECT_EQ(readmeBodyFromNote(std::string("# a\n---\nrest\n---\nmore")), "rest\n---\nmore");

    for (std::string readme : {"# R\n\n---\n\nafter a rule", "plain", ""}) {
        const auto note = renderStarNote(repo(), "t", readme, false);
        const auto body = readmeBodyFromNote(note);
        ASSERT_TRUE(body) << readme;
        // Compares whole notes, so a final newline added by the first rendering must not be added
        // again.
        EXPECT_EQ(renderStarNote(repo(), "t", body, false), note) << readme;
    }
}

TEST(StarNote, LineBreaksInValuesDoNotGrowTheNoteOnReuse) {
    auto r = repo();
    r.homepage = "https://a\n---\n";
    r.language = "C\n\n---\n";
    auto note = renderStarNote(r, "t", "readme", false);
    // If the breaks in these values were kept, metadata after the first --- would be read back as
    // README text and the note would grow with each run.
    const auto size = note.size();
    for (int run = 0; run < 3; ++run) {
        note = renderStarNote(r, "t", readmeBodyFromNote(note), false);
        EXPECT_EQ(note.size(), size) << run;
    }
}

}  // namespace
}  // namespace sorvane::workspace
