// What the export dialog proposes and remembers.
#include "export/core/ExportDialogRules.h"

#include <gtest/gtest.h>

namespace sorvane::exporting {
namespace {

using Format = DocumentExportFormat;

// A source path takes precedence over the window title, and a nameless document becomes Untitled.
// Only the last extension is replaced, so a.b.c.md gives a.b.c.html, while README has none and
// simply gains .png.
TEST(ExportDialogRules, ProposedNamesTakeTheFormatsExtension)
{
    struct Case {
        std::optional<std::filesystem::path> source;
        std::string windowTitle;
        Format format;
        std::string expected;
    };
    const Case cases[] = {
        {"/home/ann/F/report.md", "report.md", Format::epub, "report.epub"},
        {"/home/ann/F/report.md", "report.md", Format::pdf, "report.pdf"},
        {"/tmp/a.b.c.md", "", Format::html, "a.b.c.html"},
        {"/tmp/README", "", Format::png, "README.png"},
        {std::nullopt, "Untitled", Format::html, "Untitled.html"},
        {std::nullopt, "notes.md", Format::png, "notes.png"},
        {std::nullopt, "", Format::epub, "Untitled.epub"},
        // A title never smuggles a folder into the proposed name.
        {std::nullopt, "../../etc/x.md", Format::html, "x.html"},
        // The chooser takes only UTF-8: a byte that is none shows as U+FFFD.
        {"/tmp/caf\xE9 notes.md", "", Format::pdf, "caf\uFFFD notes.pdf"},
        {"/tmp/\xFF\xFE.md", "", Format::epub, "\uFFFD\uFFFD.epub"},
    };
    // The expected name is printed with a failure because all rows share this one assertion.
    for (const auto& c : cases)
        EXPECT_EQ(proposedExportFileName(c.source, c.windowTitle, c.format), c.expected) << c.expected;
}

// The second folder is used only when there is no source file; with neither, nothing is proposed
// and the caller has to cope with nullopt.
TEST(ExportDialogRules, ProposedFolderPrefersTheSourceFile)
{
    EXPECT_EQ(proposedExportFolder(std::filesystem::path("/home/ann/F/report.md"), std::filesystem::path("/other")),
              std::filesystem::path("/home/ann/F"));
    EXPECT_EQ(proposedExportFolder(std::nullopt, std::filesystem::path("/home/ann/G")),
              std::filesystem::path("/home/ann/G"));
    EXPECT_EQ(proposedExportFolder(std::nullopt, std::nullopt), std::nullopt);
}

// The extension comes without a leading dot.
TEST(ExportDialogRules, ChooserOffersEachFormatsType)
{
    EXPECT_EQ(exportChooserMimeType(Format::pdf), "application/pdf");
    EXPECT_EQ(exportChooserMimeType(Format::epub), "application/epub+zip");
    EXPECT_EQ(exportChooserExtension(Format::pdf), "pdf");
    EXPECT_EQ(exportChooserExtension(Format::html), "html");
}

// A format passed to the constructor applies to that dialog alone: the store still says png
// afterwards. Only selectFormat, the user's own choice, writes to the store, and the next dialog
// opened without a preset picks that up.
TEST(ExportDialogState, PreselectedFormatIsNotRemembered)
{
    // An in-memory store keeps the test away from the real settings.
    auto defaults = platform::makeInMemoryDefaults();
    storeExportFormat(Format::png, defaults.get());

    ExportDialogState asPDF(Format::pdf, defaults.get());
    EXPECT_EQ(asPDF.selectedFormat(), Format::pdf);
    EXPECT_EQ(storedExportFormat(defaults.get()), Format::png);

    ExportDialogState plain(std::nullopt, defaults.get());
    EXPECT_EQ(plain.selectedFormat(), Format::png);
    plain.selectFormat(Format::epub, defaults.get());
    EXPECT_EQ(storedExportFormat(defaults.get()), Format::epub);
    EXPECT_EQ(ExportDialogState(std::nullopt, defaults.get()).selectedFormat(), Format::epub);
}

TEST(ExportDialogState, OneSaveAtATime)
{
    // With a preset format the state works without a store, so null is accepted here.
    ExportDialogState state(Format::html, nullptr);
    EXPECT_TRUE(state.saveEnabled());
    // beginSaving both asks and claims: the first call returns true and blocks further ones until
    // endSaving, so a second click cannot start a second save.
    EXPECT_TRUE(state.beginSaving());
    EXPECT_FALSE(state.beginSaving());
    EXPECT_FALSE(state.saveEnabled());
    state.endSaving();
    EXPECT_TRUE(state.saveEnabled());
    EXPECT_TRUE(state.beginSaving());
}

}  // namespace
}  // namespace sorvane::exporting
