/*
 * Checks the texts and rows that referencesPanelModel and linkPreviewModel derive from a library
 * snapshot and its discovered links. The fixture holds the snapshot, the discovery and the loading
 * flag; a test edits these first and then asks for a model, which reflects the values at that
 * moment. The panel tests cover titles, broken links, loading and warnings, and the preview tests
 * cover what a card shows for each kind of file. No widgets are involved, so the models are
 * compared as plain values.
 */
#include "workspace/ui/content/core/LinkPreviewModel.h"
#include "workspace/ui/content/core/ReferencesPanelModel.h"

#include <gtest/gtest.h>

namespace sorvane::workspace::ui {
namespace {

// A small library: "a.md" links to "notes/b.md" (with a heading) and to a
// name that does not resolve; "notes/b.md" and "gone.md" (no longer in the
// snapshot) link back to it.
class ReferencesFixture : public ::testing::Test {
protected:
    // The loop over filesByID has to come after the addFile calls, since it gives a note to each
    // file present at that point. The notes start without a read error, so no warning is due until
    // a test sets one.
    void SetUp() override
    {
        addFile("a.md", "a", LibraryFileKind::document);
        addFile("notes/b.md", "b", LibraryFileKind::document);
        addFile("media/cat.png", "cat.png", LibraryFileKind::image);
        addFile("media/clip.webm", "clip.webm", LibraryFileKind::video);
        for (const auto& [id, file] : snapshot.filesByID) discovery.notes[id] = LibraryNote{.file = file};
    }
    void addFile(const std::string& id, const std::string& name, LibraryFileKind kind)
    {
        // The id doubles as the path below /lib/, so "notes/b.md" gets the url "/lib/notes/b.md".
        snapshot.filesByID[id] = LibraryFile{.id = id, .url = "/lib/" + id, .name = name, .kind = kind};
    }
    // Builds a link as discovery would report it. A target of std::nullopt marks a link that did
    // not resolve. The context is made from the line number, so a row's context shows which link
    // it came from.
    static ResolvedNoteLink link(std::string source, std::optional<std::string> target, std::string destination,
                                 std::string label, std::ptrdiff_t line)
    {
        return {.sourceID = std::move(source),
                .targetID = std::move(target),
                .link = NoteLink{.occurrence = 0,
                                 .destination = std::move(destination),
                                 .label = std::move(label),
                                 .context = "context of line " + std::to_string(line),
                                 .line = line,
                                 .wiki = false}};
    }
    // Builds a new model from the fixture's current values on each call, so a test can change one
    // value and call again to see its effect alone.
    ReferencesPanelModel panel(const std::string& id = "a.md")
    {
        return referencesPanelModel(discovery, loading, &snapshot, id);
    }

    LibrarySnapshot snapshot;
    LibraryDiscovery discovery;
    bool loading = false;
};

TEST_F(ReferencesFixture, ADocumentWithoutLinksShowsBothHeadersAtZeroAndTheirEmptyTexts)
{
    const auto model = panel();
    EXPECT_FALSE(model.loading);
    EXPECT_EQ(model.outgoing.header, "本文引用\u30000");
    EXPECT_EQ(model.incoming.header, "引用本文\u30000");
    EXPECT_EQ(model.outgoing.emptyText, "本文没有引用库内资料。");
    EXPECT_EQ(model.incoming.emptyText, "还没有其他资料引用本文。");
    EXPECT_FALSE(model.showsIncompleteWarning);
    EXPECT_FALSE(model.readError);
}

TEST_F(ReferencesFixture, RowsNameTheOtherFileAndTheHeadingToReveal)
{
    discovery.outgoing["a.md"] = {link("a.md", "notes/b.md", "notes/b.md#Chapter%20two", "第二部分", 3),
                                  link("a.md", std::nullopt, "missing", "缺失", 5)};
    // The source gone.md has no file in the snapshot, which forces the row to fall back to the id
    // for its title.
    discovery.incoming["a.md"] = {link("gone.md", "a.md", "a.md", "A", 1),
                                  link("notes/b.md", "a.md", "../a.md", "A", 2)};
    const auto model = panel();
    EXPECT_EQ(model.outgoing.header, "本文引用\u30002");
    EXPECT_EQ(model.incoming.header, "引用本文\u30002");
    EXPECT_TRUE(model.outgoing.emptyText.empty());
    ASSERT_EQ(model.outgoing.rows.size(), 2u);
    ASSERT_EQ(model.incoming.rows.size(), 2u);

    const auto& resolved = model.outgoing.rows[0];
    // The id joins source, line, occurrence and destination with colons: "a.md", 3, 0 and the
    // destination. The destination stays percent-encoded here, while the fragment below is decoded
    // to "Chapter two".
    EXPECT_EQ(resolved.id, "a.md:3:0:notes/b.md#Chapter%20two");
    EXPECT_EQ(resolved.symbol, "doc.text");
    EXPECT_EQ(resolved.fileID, "notes/b.md");
    EXPECT_EQ(resolved.title, "第二部分") << "an outgoing link is titled by its label";
    EXPECT_EQ(resolved.fragment, "Chapter two");
    EXPECT_FALSE(resolved.brokenText);
    EXPECT_EQ(resolved.context, "context of line 3");

    const auto& broken = model.outgoing.rows[1];
    EXPECT_EQ(broken.symbol, "link.badge.plus");
    EXPECT_FALSE(broken.fileID) << "a broken link can be neither opened nor previewed";
    EXPECT_EQ(broken.title, "缺失");
    EXPECT_EQ(broken.brokenText, "目标不存在或有多个同名文件：missing");

    EXPECT_EQ(model.incoming.rows[0].title, "gone.md") << "a source missing from the snapshot shows its id";
    EXPECT_EQ(model.incoming.rows[0].fileID, "gone.md");
    EXPECT_EQ(model.incoming.rows[1].title, "b") << "an incoming link is titled by its source's name";
    // The destination "../a.md" has no hash and linkFragment would give an empty string for it; an
    // incoming row must hold no fragment at all.
    for (const auto& row : model.incoming.rows) EXPECT_FALSE(row.fragment) << "incoming links carry no heading";
}

TEST(ReferencesPanelModelTest, TheFragmentIsEverythingAfterTheFirstHashDecoded)
{
    // An empty string and std::nullopt mean different things here. A destination without a hash,
    // or with nothing after it, gives an empty string. The escape %FF decodes to a byte that is
    // not valid UTF-8, so there is no fragment. Only the first hash splits, so "b.md#a#b" gives
    // "a#b".
    const struct {
        const char* destination;
        std::optional<std::string> fragment;
    } cases[] = {
        {"b.md", ""},
        {"b.md#", ""},
        {"b.md#%E4%BA%8C", "二"},
        {"b.md#a#b", "a#b"},
        {"b.md#%FF", std::nullopt},
        {"#top", "top"},
    };
    for (const auto& c : cases) EXPECT_EQ(linkFragment(c.destination), c.fragment) << c.destination;
}

TEST_F(ReferencesFixture, WhileDiscoveryRunsOnlyTheProgressLineShows)
{
    // A link, an unreadable note and a cut-off snapshot are all set up, so the empty lists and the
    // missing warning can only be due to the loading flag.
    discovery.outgoing["a.md"] = {link("a.md", "notes/b.md", "notes/b.md", "b", 1)};
    discovery.notes["notes/b.md"].readError = kNoteUnreadableMessage;
    snapshot.isTruncated = true;
    loading = true;
    const auto model = panel();
    EXPECT_TRUE(model.loading);
    EXPECT_TRUE(model.outgoing.rows.empty());
    EXPECT_TRUE(model.outgoing.header.empty());
    EXPECT_TRUE(model.incoming.header.empty());
    EXPECT_FALSE(model.showsIncompleteWarning) << "neither list nor warning while the graph is recomputed";
}

TEST_F(ReferencesFixture, TheWarningShowsForAnUnreadNoteOrACutOffSnapshot)
{
    EXPECT_FALSE(panel().showsIncompleteWarning);
    snapshot.isTruncated = true;
    EXPECT_TRUE(panel().showsIncompleteWarning) << "even with every note analysed";
    // The flag is taken back first so that the note's error has to raise the warning on its own.
    snapshot.isTruncated = false;
    discovery.notes["notes/b.md"].readError = kNoteTooLargeMessage;
    EXPECT_TRUE(panel().showsIncompleteWarning);
    EXPECT_FALSE(panel().readError) << "another note's error is not this document's";
    discovery.notes["a.md"].readError = kNoteUnreadableMessage;
    EXPECT_EQ(panel().readError, kNoteUnreadableMessage);
}

TEST_F(ReferencesFixture, PreviewCardFollowsTheFileAndItsNote)
{
    discovery.notes["notes/b.md"].excerpt = "正文开头";
    discovery.notes["a.md"].readError = kNoteTooLargeMessage;
    using Style = LinkPreviewBodyStyle;
    // A read error takes the place of the excerpt, and media files get a fixed hint. With gone.md
    // only the loading flag differs between the two rows: it decides between a progress text and
    // no body, and the card cannot be opened in either case.
    const struct {
        const char* fileID;
        bool loading;
        std::string title;
        std::optional<std::string> body;
        Style style;
        bool open;
    } cases[] = {
        {"notes/b.md", false, "b", "正文开头", Style::excerpt, true},
        {"a.md", false, "a", kNoteTooLargeMessage, Style::notice, true},
        {"media/cat.png", false, "cat.png", "打开后查看媒体内容。", Style::notice, true},
        {"media/clip.webm", false, "clip.webm", "打开后查看媒体内容。", Style::notice, true},
        {"gone.md", true, "文件已不可用", "正在读取预览…", Style::notice, false},
        {"gone.md", false, "文件已不可用", std::nullopt, Style::notice, false},
    };
    const std::map<std::string, std::string> summaries;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fileID) + (c.loading ? " loading" : ""));
        const auto model = linkPreviewModel(&snapshot, discovery, c.loading, summaries, c.fileID);
        EXPECT_EQ(model.title, c.title);
        EXPECT_EQ(model.path, c.fileID);
        EXPECT_EQ(model.body, c.body);
        // Without a body the style has no meaning, so the one given in the last row is not
        // compared.
        if (c.body) EXPECT_EQ(model.bodyStyle, c.style);
        EXPECT_EQ(model.openEnabled, c.open);
        EXPECT_FALSE(model.summary);
    }

    // An empty excerpt is replaced by a fixed text, so a readable document without content still
    // gets a body.
    discovery.notes["notes/b.md"].excerpt.clear();
    EXPECT_EQ(linkPreviewModel(&snapshot, discovery, false, summaries, "notes/b.md").body, "文档暂无正文。");
    // The discovery still has a note for notes/b.md, yet the title and the open button depend on
    // the snapshot, which is null here.
    const auto unloaded = linkPreviewModel(nullptr, discovery, false, summaries, "notes/b.md");
    EXPECT_EQ(unloaded.title, "文件已不可用") << "without a library nothing can be opened";
    EXPECT_FALSE(unloaded.openEnabled);
}

TEST_F(ReferencesFixture, PreviewShowsOnlyANonEmptySummary)
{
    // An entry with an empty string counts as no summary, the same as a missing entry.
    const std::map<std::string, std::string> summaries{{"a.md", "一句话概述"}, {"notes/b.md", ""}};
    EXPECT_EQ(linkPreviewModel(&snapshot, discovery, false, summaries, "a.md").summary, "一句话概述");
    EXPECT_FALSE(linkPreviewModel(&snapshot, discovery, false, summaries, "notes/b.md").summary);
}

}  // namespace
}  // namespace sorvane::workspace::ui
