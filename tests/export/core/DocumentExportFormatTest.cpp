/*
 * Checks how the chosen export format is stored and read back, what each format is called, and how
 * an export gets its title. The storage tests each create their own in-memory defaults, so they
 * share no state. Reading is strict: a value that is not exactly a known raw value falls back to
 * PDF. The title comes from the source path if there is one, then from the window title.
 */
#include "export/core/DocumentExportFormat.h"
#include "export/core/FileExportSource.h"

#include <gtest/gtest.h>

namespace sorvane::exporting {
namespace {

struct StoredCase {
    const char* name;
    std::optional<nlohmann::json> stored;
    DocumentExportFormat expected;
};

class StoredFormat : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredFormat, Reads)
{
    auto defaults = platform::makeInMemoryDefaults();
    // The "absent" row writes nothing, which keeps a missing key apart from a stored value of the
    // wrong type.
    if (GetParam().stored) defaults->set(kDocumentExportFormatKey, *GetParam().stored);
    EXPECT_EQ(storedExportFormat(defaults.get()), GetParam().expected);
}

// "HTML" is the row that proves case matters: it reads as PDF. "PDF" alone could not show it,
// since the fallback gives the same result.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredFormat,
    testing::Values(StoredCase{"absent", std::nullopt, DocumentExportFormat::pdf},
                    StoredCase{"upper_case", "PDF", DocumentExportFormat::pdf},
                    StoredCase{"upper_case_html", "HTML", DocumentExportFormat::pdf},
                    StoredCase{"other_format", "docx", DocumentExportFormat::pdf},
                    StoredCase{"not_text", 3, DocumentExportFormat::pdf},
                    StoredCase{"html", "html", DocumentExportFormat::html},
                    StoredCase{"png", "png", DocumentExportFormat::png},
                    StoredCase{"epub", "epub", DocumentExportFormat::epub}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST(DocumentExportFormat, StoredUnderItsUnprefixedKey)
{
    auto defaults = platform::makeInMemoryDefaults();
    storeExportFormat(DocumentExportFormat::epub, defaults.get());
    // Reads with the key spelled out instead of the constant, so a changed key, which would lose
    // the users' stored choice, fails here.
    EXPECT_EQ(defaults->stringValue("DocumentExportFormat"), "epub");
    EXPECT_EQ(storedExportFormat(defaults.get()), DocumentExportFormat::epub);
    // Without any defaults the reader still answers, with the fallback.
    EXPECT_EQ(storedExportFormat(nullptr), DocumentExportFormat::pdf);
}

TEST(DocumentExportFormat, NamesTypesAndExtensionsInListOrder)
{
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> rows;
    for (DocumentExportFormat format : kAllDocumentExportFormats)
        rows.emplace_back(rawValue(format), displayName(format), mimeType(format), fileExtension(format));
    // The order is part of the expectation. PDF has neither a MIME type nor an extension here, so
    // callers must be ready for empty texts.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> expected = {
        {"pdf", "PDF Document", "", ""},
        {"html", "HTML Document", "text/html", "html"},
        {"png", "PNG Image", "image/png", "png"},
        {"epub", "EPUB Book", "application/epub+zip", "epub"}};
    EXPECT_EQ(rows, expected);
    for (DocumentExportFormat format : kAllDocumentExportFormats)
        EXPECT_EQ(documentExportFormatFromRawValue(rawValue(format)), format);
    EXPECT_EQ(documentExportFormatFromRawValue("Epub"), std::nullopt);
}

struct TitleCase {
    const char* name;
    std::optional<std::filesystem::path> source;
    const char* windowTitle;
    const char* expected;
};

class ExportTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(ExportTitle, Falls)
{
    EXPECT_EQ(exportTitle(GetParam().source, GetParam().windowTitle), GetParam().expected);
}

// Only the last extension goes: "a.b.c.md" gives "a.b.c", and its window title "Window" is ignored
// because a source exists. "Untitled" is used when both are lacking.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportTitle,
    testing::Values(TitleCase{"last_extension_only", "/tmp/a.b.c.md", "Window", "a.b.c"},
                    TitleCase{"draft", "/home/ann/notes.draft.md", "", "notes.draft"},
                    TitleCase{"no_extension", "/home/ann/README", "", "README"},
                    TitleCase{"untitled_document_takes_the_window_title", std::nullopt, "Shopping list", "Shopping list"},
                    TitleCase{"empty_window_title", std::nullopt, "", "Untitled"}),
    [](const testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::exporting
