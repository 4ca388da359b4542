/*
 * Runs LibraryDiscovery::discover over small libraries written to a temporary folder and checks
 * the notes and link graph it returns. The usual path is to write files through dir_, scan them
 * into a LibrarySnapshot and hand that to discover, optionally with notes from an earlier pass, a
 * stop token and a reader that stands in for file access. Because the scan comes first, several
 * tests use the gap before discover to swap files, rewrite them or edit the snapshot. Counting,
 * failing and stopping readers reveal which files a pass opens. The last test checks ReadingStatus
 * conversions without touching the disk.
 */
#include "workspace/library/discovery/LibraryDiscovery.h"
#include "workspace/library/discovery/ReadingStatusJSON.h"

#include "workspace/library/LibraryScanner.h"

#include "platform/files/FileReading.h"
#include "platform/text/Graphemes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sorvane::workspace {
namespace {

// Counts the files a pass opens.
struct CountingReader {
    // Bare file names in the order of opening, so files of the same name in different folders look
    // alike here.
    std::vector<std::string> opened;
    // The returned function captures this, so the counter must stay alive and in place for as long
    // as the reader is used.
    NoteFileReader reader()
    {
        return [this](const std::filesystem::path& path) {
            // Recorded before the read, so an attempt that fails still counts as an opening.
            opened.push_back(path.filename().string());
            return platform::readWholeFile(path);
        };
    }
};

// Flattens links to strings such as "notes/c.md <- b.md:3", with "-" for a link that resolved to
// no file. Order and duplicates are kept, so comparing the result checks both.
std::vector<std::string> targetsOf(const std::vector<ResolvedNoteLink>& links)
{
    std::vector<std::string> out;
    for (const auto& link : links) out.push_back(link.targetID.value_or("-") + " <- " + link.sourceID + ":" + std::to_string(link.link.line));
    return out;
}

class LibraryDiscoveryTest : public ::testing::Test {
protected:
    LibrarySnapshot scan() const
    {
        // The check here has to be an EXPECT: ASSERT macros return without a value and cannot be
        // used in a function that returns a snapshot. After a failed scan the caller carries on
        // with an empty one.
        auto snapshot = LibraryScanner::scan(dir_.path());
        EXPECT_TRUE(snapshot.has_value());
        return snapshot.value_or(LibrarySnapshot{});
    }

    test::TempDir dir_{"sorvane-discovery"};
};

struct AttributeCase {
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    std::string text;
    std::vector<std::string> tags;
    std::string source;
    ReadingStatus status;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from the fixture.
class NoteAttributesTest : public LibraryDiscoveryTest, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(NoteAttributesTest, ReadsTheFrontMatter)
{
    const AttributeCase& c = GetParam();
    dir_.write("note.md", c.text);
    // The empty second argument means there are no earlier notes to reuse, so the file is read.
    const LibraryDiscovery discovery = LibraryDiscovery::discover(scan(), {});
    ASSERT_TRUE(discovery.notes.contains("note.md"));
    const LibraryNote& note = discovery.notes.at("note.md");
    EXPECT_EQ(note.tags, c.tags);
    EXPECT_EQ(note.source, c.source);
    EXPECT_EQ(note.status, c.status);
    EXPECT_FALSE(note.readError);
}

// Empty pieces between commas are dropped before "#" is trimmed, not after: "a, #b,,c" gives a, b,
// c, while "a, ##" keeps an empty second tag. Tag rows add up with duplicates kept, whereas for
// status the first row decides. Keys match in any case, and an unknown status falls back to
// unread.
const std::vector<AttributeCase> kAttributeCases = {
    {"TagsValueSplitAtCommas", "---\ntags: \"a, #b,,c\"\n---\n", {"a", "b", "c"}, "", ReadingStatus::unread},
    {"TagsListTrimmed", "---\ntags: [\" x \", \"#y\"]\n---\n", {"x", "y"}, "", ReadingStatus::unread},
    {"TagsDashList", "---\ntags:\n  - one\n  - \"#two#\"\n---\n", {"one", "two"}, "", ReadingStatus::unread},
    {"TwoTagRowsInOrder", "---\nTags: p\ntags: q, p\n---\n", {"p", "q", "p"}, "", ReadingStatus::unread},
    {"TagEmptiedByTrimmingKept", "---\ntags: \"a, ##\"\n---\n", {"a", ""}, "", ReadingStatus::unread},
    {"StatusDone", "---\nstatus: Done\n---\n", {}, "", ReadingStatus::read},
    {"ReadingStatusChinese", "---\nreading_status: 已读\n---\n", {}, "", ReadingStatus::read},
    {"StatusReading", "---\nstatus: 在读\n---\n", {}, "", ReadingStatus::reading},
    {"StatusUnknown", "---\nstatus: todo\n---\n", {}, "", ReadingStatus::unread},
    {"FirstStatusRowCounts", "---\nstatus: reading\nreading_status: read\n---\n", {}, "", ReadingStatus::reading},
    {"SourceKey", "---\nSource: https://a.example\nurl: https://b.example\n---\n", {}, "https://a.example",
     ReadingStatus::unread},
    {"UrlKey", "---\nURL: https://b.example\n---\n", {}, "https://b.example", ReadingStatus::unread},
    {"TomlFrontMatter", "+++\ntags = [\"t1\", \"t2\"]\nstatus = \"read\"\nsource = \"s\"\n+++\n", {"t1", "t2"}, "s",
     ReadingStatus::read},
    {"NoFrontMatter", "tags: a\nstatus: read\n", {}, "", ReadingStatus::unread},
};

INSTANTIATE_TEST_SUITE_P(Cases, NoteAttributesTest, ::testing::ValuesIn(kAttributeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryDiscoveryTest, NoteFieldsComeFromTheBody)
{
    std::string body;
    for (int i = 0; i < 200; ++i) body += "word" + std::to_string(i % 10) + "😀 ";  // 7 characters each
    // 11 characters of link and space plus 200 × 7 make 1411, enough to exceed the 1200 expected
    // of the excerpt. The cut falls after 169 whole words (11 + 1183 = 1194) and six more
    // characters, right behind an emoji. Each emoji takes four bytes in UTF-8, so counting bytes
    // would give a different result.
    const std::string text = "[[target]] " + body;
    dir_.write("Garden Plans.md", "---\ntitle: t\ncolour: green\n---\n" + text);
    dir_.write("target.md", "");
    dir_.write("photo.png", "not really a picture");
    const LibraryDiscovery discovery = LibraryDiscovery::discover(scan(), {});
    const LibraryNote& note = discovery.notes.at("Garden Plans.md");
    ASSERT_EQ(note.links.size(), 1u);
    EXPECT_EQ(note.links[0].line, 1);  // counted from the first line after the front matter
    EXPECT_EQ(platform::graphemeCount(note.excerpt), 1200u);
    EXPECT_TRUE(text.starts_with(note.excerpt));
    // "garden" and "plans" occur only in the file name, so these two checks show that its words
    // are lower-cased and join the topic terms. "target" comes from the link in the body.
    EXPECT_TRUE(note.topicTerms.contains("garden"));
    EXPECT_TRUE(note.topicTerms.contains("plans"));
    EXPECT_TRUE(note.topicTerms.contains("target"));

    const LibraryNote& image = discovery.notes.at("photo.png");
    // A file that is not a note still gets an entry, with just its file set and the other fields
    // at their defaults.
    EXPECT_EQ(image, (LibraryNote{image.file}));
    EXPECT_EQ(discovery.unreadableNoteCount(), 0u);
}

struct SwapCase {
    const char* name;
    // Runs after the scan, with the library folder and a folder outside it
    // that holds "secret.md" and "sub/b.md".
    std::function<void(const std::filesystem::path& library, const std::filesystem::path& outside)> swap;
    // Looked up after the swap, so it must be an id the scan recorded, not a path the swap
    // created.
    const char* id;
};

class SwappedAfterScanTest : public LibraryDiscoveryTest, public ::testing::WithParamInterface<SwapCase> {};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SwapCase. Without it, failure messages would show the parameter as raw bytes.
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

// Scans real files, then replaces one behind the snapshot's back, so discover works from ids whose
// paths now lead elsewhere. The outside notes carry a tag, text and a link; comparing the whole
// note with an otherwise empty one shows that none of these got through.
TEST_P(SwappedAfterScanTest, IsNotReadThroughALink)
{
    namespace fs = std::filesystem;
    dir_.write("library/a.md", "# A");
    dir_.write("library/sub/b.md", "# B");
    dir_.write("outside/secret.md", "---\ntags: [private]\n---\nthe secret [[a]]");
    dir_.write("outside/sub/b.md", "---\ntags: [private]\n---\nthe secret [[a]]");
    // Only the library folder is scanned; "outside" is its sibling and must not appear in the
    // snapshot.
    const auto snapshot = LibraryScanner::scan(dir_ / "library");
    ASSERT_TRUE(snapshot);
    GetParam().swap(dir_ / "library", dir_ / "outside");

    const LibraryDiscovery discovery = LibraryDiscovery::discover(*snapshot, {});
    const LibraryNote& note = discovery.notes.at(GetParam().id);
    EXPECT_EQ(note.readError, kNoteUnreadableMessage);
    EXPECT_EQ(note, (LibraryNote{note.file, {}, {}, ReadingStatus::unread, {}, {}, {}, kNoteUnreadableMessage}));
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SwappedAfterScanTest,
    ::testing::Values(SwapCase{"NoteForALink",
                               [](const std::filesystem::path& library, const std::filesystem::path& outside) {
                                   std::filesystem::remove(library / "a.md");
                                   std::filesystem::create_symlink(outside / "secret.md", library / "a.md");
                               },
                               "a.md"},
                      SwapCase{"FolderForALink",
                               [](const std::filesystem::path& library, const std::filesystem::path& outside) {
                                   std::filesystem::rename(library / "sub", library / "sub-aside");
                                   // Here the link is a parent folder, and "b.md" itself is an
                                   // ordinary file at the far end. A check of the last path
                                   // component alone would miss it.
                                   std::filesystem::create_directory_symlink(outside / "sub", library / "sub");
                               },
                               "sub/b.md"},
                      SwapCase{"NoteForANamedPipe",
                               [](const std::filesystem::path& library, const std::filesystem::path&) {
                                   std::filesystem::remove(library / "a.md");
                                   // Opening a pipe for reading normally blocks until a writer
                                   // appears, and none ever does here, so a plain open would hang
                                   // the test instead of failing it.
                                   ASSERT_EQ(::mkfifo((library / "a.md").c_str(), 0600), 0);
                               },
                               "a.md"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryDiscoveryTest, BuildsTheLinkGraph)
{
    // The second line mixes targets that are left out of the graph (a bare fragment, a web
    // address, a "//host" path) with a missing note, which stays as an unresolved link.
    dir_.write("notes/a.md",
               "[c](c.md) [self](a.md) [[a]]\n"
               "[top](#top) [web](https://example.org) [net](//host/x) [gone](missing.md)\n"
               "[[photo.png]] [c again](c.md#part)\n");
    dir_.write("b.md", "[[c]]\n\n[c](notes/c.md)\n");
    dir_.write("notes/c.md", "no links\n");
    // Linked as plain "photo.png" from another folder, so the wiki link has to be resolved by file
    // name.
    dir_.write("media/photo.png", "png");
    // "é" written decomposed sorts after "f" once composed.
    dir_.write("e\xCC\x81.md", "[[c]]");
    dir_.write("f.md", "[[c]]");
    const LibraryDiscovery discovery = LibraryDiscovery::discover(scan(), {});

    ASSERT_TRUE(discovery.outgoing.contains("notes/a.md"));
    EXPECT_EQ(targetsOf(discovery.outgoing.at("notes/a.md")),
              (std::vector<std::string>{"notes/c.md <- notes/a.md:1", "notes/a.md <- notes/a.md:1",
                                        "notes/a.md <- notes/a.md:1", "- <- notes/a.md:2",
                                        "notes/c.md <- notes/a.md:3", "media/photo.png <- notes/a.md:3"}));
    // A note without links gets no entry at all, so callers must test for the key before using
    // at().
    EXPECT_FALSE(discovery.outgoing.contains("notes/c.md"));

    ASSERT_TRUE(discovery.incoming.contains("notes/c.md"));
    // Sources are sorted by id, and repeated links from one source are kept. Compared in raw
    // bytes, the decomposed "é" would start with "e" and land between b.md and f.md; composed, it
    // comes last.
    EXPECT_EQ(targetsOf(discovery.incoming.at("notes/c.md")),
              (std::vector<std::string>{"notes/c.md <- b.md:1", "notes/c.md <- b.md:3", "notes/c.md <- f.md:1",
                                        "notes/c.md <- notes/a.md:1", "notes/c.md <- notes/a.md:3",
                                        "notes/c.md <- e\xCC\x81.md:1"}));
    EXPECT_EQ(targetsOf(discovery.incoming.at("media/photo.png")),
              (std::vector<std::string>{"media/photo.png <- notes/a.md:3"}));
    // Self links and broken links reach no incoming list.
    EXPECT_FALSE(discovery.incoming.contains("notes/a.md"));
    EXPECT_EQ(discovery.incoming.size(), 2u);
    EXPECT_EQ(discovery.outgoing.at("notes/a.md")[0].id(), "notes/a.md:1:0:c.md");
}

TEST_F(LibraryDiscoveryTest, SizeLimitAndLatin1)
{
    const std::size_t limit = 10 * 1024 * 1024;
    std::string big = "[[latin]]\n";
    // Pads the 10-byte link line up to exactly 10,485,760 bytes, the largest size still read. The
    // single byte added below tips the second file over.
    big.resize(limit, 'x');
    dir_.write("at-limit.md", big);
    big.push_back('x');
    dir_.write("over-limit.md", big);
    // Neither high byte is followed by a UTF-8 continuation byte, so the text is invalid as UTF-8
    // and has to be decoded as Latin-1. When editing, note that a hex escape swallows any hex
    // digits after it; the space and the "v" end these two.
    dir_.write("latin.md", "caf\xE9 [[at-limit]] na\xEFve\n");

    CountingReader counter;
    const LibraryDiscovery discovery = LibraryDiscovery::discover(scan(), {}, {}, counter.reader());
    const LibraryNote& atLimit = discovery.notes.at("at-limit.md");
    EXPECT_FALSE(atLimit.readError);
    EXPECT_EQ(atLimit.links.size(), 1u);
    const LibraryNote& over = discovery.notes.at("over-limit.md");
    EXPECT_EQ(over.readError, kNoteTooLargeMessage);
    EXPECT_EQ(over, (LibraryNote{over.file, {}, {}, ReadingStatus::unread, {}, {}, {}, kNoteTooLargeMessage}));
    // over-limit.md is missing from the list: its size rules it out before it is opened.
    EXPECT_EQ(counter.opened, (std::vector<std::string>{"at-limit.md", "latin.md"}));

    const LibraryNote& latin = discovery.notes.at("latin.md");
    EXPECT_EQ(latin.excerpt, "café [[at-limit]] naïve\n");
    EXPECT_TRUE(latin.topicTerms.contains("café"));
    ASSERT_EQ(latin.links.size(), 1u);
    EXPECT_EQ(discovery.incoming.at("at-limit.md").size(), 1u);
    // A note that is too large counts as unreadable, even though no read was attempted.
    EXPECT_EQ(discovery.unreadableNoteCount(), 1u);
}

TEST_F(LibraryDiscoveryTest, UnreadableFileGetsReadErrorAndIsRetried)
{
    dir_.write("a.md", "[[b]]");
    dir_.write("b.md", "text");
    const LibrarySnapshot snapshot = scan();
    int calls = 0;
    const NoteFileReader failing = [&](const std::filesystem::path& path) -> platform::FileResult<std::string> {
        ++calls;
        if (path.filename() == "a.md") return platform::FileError{platform::FileErrorKind::permissionDenied, 13, "no"};
        return platform::readWholeFile(path);
    };
    const LibraryDiscovery first = LibraryDiscovery::discover(snapshot, {}, {}, failing);
    EXPECT_EQ(first.notes.at("a.md").readError, kNoteUnreadableMessage);
    EXPECT_TRUE(first.notes.at("a.md").links.empty());
    EXPECT_EQ(first.unreadableNoteCount(), 1u);

    calls = 0;
    CountingReader counter;
    const LibraryDiscovery second = LibraryDiscovery::discover(snapshot, first.notes, {}, counter.reader());
    // The snapshot is unchanged, so b.md is reused, but a note whose read failed is tried again
    // despite its matching file fields.
    EXPECT_EQ(counter.opened, std::vector<std::string>{"a.md"});
    EXPECT_FALSE(second.notes.at("a.md").readError);
    // The graph covers reused and newly read notes together: the link comes from the reread a.md
    // and its target from the reused b.md.
    EXPECT_EQ(second.incoming.at("b.md").size(), 1u);
}

TEST_F(LibraryDiscoveryTest, SecondPassOverUnchangedFilesOpensNothing)
{
    dir_.write("a.md", "[[b]]");
    dir_.write("b.md", "[a](a.md)");
    dir_.write("sub/c.md", "# c");
    std::string big(10 * 1024 * 1024 + 1, 'x');
    // One byte over the limit, so this note carries a read error. Unlike a failed read, that must
    // not cause an opening on the second pass.
    dir_.write("big.md", big);
    const LibrarySnapshot snapshot = scan();
    const LibraryDiscovery first = LibraryDiscovery::discover(snapshot, {});

    CountingReader counter;
    const LibraryDiscovery second = LibraryDiscovery::discover(snapshot, first.notes, {}, counter.reader());
    EXPECT_TRUE(counter.opened.empty());
    EXPECT_EQ(second, first);
}

TEST_F(LibraryDiscoveryTest, ReusesByFileFieldsNotContent)
{
    dir_.write("a.md", "[[old]]");
    const LibrarySnapshot snapshot = scan();
    const LibraryDiscovery first = LibraryDiscovery::discover(snapshot, {});

    // New content, same file fields: the old note stays.
    dir_.write("a.md", "[[new]]");
    // Copied rather than scanned again, since a new scan could pick up a new modification date and
    // defeat the check.
    LibrarySnapshot same = snapshot;
    const LibraryDiscovery kept = LibraryDiscovery::discover(same, first.notes);
    EXPECT_EQ(kept.notes.at("a.md").links.at(0).destination, "old");

    // Only the modification date changed: read again.
    LibrarySnapshot touched = snapshot;
    touched.filesByID.at("a.md").modified += std::chrono::seconds(1);
    // The snapshot holds each file's fields both by id and in the folder tree, so both copies are
    // moved together. Child 0 is a.md because it is the only file.
    std::get<LibraryFile>(touched.children.at(0).node).modified += std::chrono::seconds(1);
    CountingReader counter;
    const LibraryDiscovery reread = LibraryDiscovery::discover(touched, first.notes, {}, counter.reader());
    EXPECT_EQ(counter.opened, std::vector<std::string>{"a.md"});
    EXPECT_EQ(reread.notes.at("a.md").links.at(0).destination, "new");
}

TEST_F(LibraryDiscoveryTest, StoppedPassReturnsEarly)
{
    dir_.write("a.md", "[[b]]");
    dir_.write("b.md", "[[a]]");
    dir_.write("c.md", "[[a]]");
    const LibrarySnapshot snapshot = scan();

    std::stop_source before;
    before.request_stop();
    CountingReader counter;
    const LibraryDiscovery none = LibraryDiscovery::discover(snapshot, {}, before.get_token(), counter.reader());
    // A stop requested beforehand leaves even the note list empty, so a stopped result must not be
    // taken for an empty library.
    EXPECT_TRUE(none.notes.empty());
    EXPECT_TRUE(counter.opened.empty());

    // A stop during the first read: no further file is opened and no graph built.
    std::stop_source during;
    int reads = 0;
    const NoteFileReader stopping = [&](const std::filesystem::path& path) {
        ++reads;
        during.request_stop();
        return platform::readWholeFile(path);
    };
    const LibraryDiscovery partial = LibraryDiscovery::discover(snapshot, {}, during.get_token(), stopping);
    EXPECT_EQ(reads, 1);
    // The note being read when the stop arrives is still kept. Each of the three files links to
    // another, so empty maps show that the graph step was skipped, not that there was nothing to
    // link.
    EXPECT_EQ(partial.notes.size(), 1u);
    EXPECT_TRUE(partial.outgoing.empty());
    EXPECT_TRUE(partial.incoming.empty());
}

TEST(ReadingStatusTest, RawValuesAndJSON)
{
    EXPECT_EQ(readingStatusFromRaw("在读"), ReadingStatus::reading);
    // Raw values are matched strictly: "read" works as a status in front matter but is not a raw
    // value.
    EXPECT_EQ(readingStatusFromRaw("read"), std::nullopt);
    EXPECT_EQ(nlohmann::json(ReadingStatus::read), nlohmann::json("已读"));
    EXPECT_EQ(nlohmann::json("待读").get<ReadingStatus>(), ReadingStatus::unread);
    // JSON has no fallback either: an unknown status throws, where front matter would yield
    // unread.
    EXPECT_THROW((void)nlohmann::json("done").get<ReadingStatus>(), nlohmann::json::exception);
}

}  // namespace
}  // namespace sorvane::workspace
