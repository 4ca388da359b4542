/*
 * Writes a document as an HTML file and derives the folder URL and the title that exports use.
 * Page building and the atomic file write are delegated, so this code only joins them.
 */
#include "export/core/FileExportSource.h"

#include "export/core/ExportPage.h"
#include "platform/files/AtomicFile.h"
#include "platform/l10n/Localization.h"
#include "preview/core/AssetURLs.h"
#include "render/settings/SharedDefaults.h"

namespace sorvane::exporting {

platform::FileStatus FileExportSource::writeHTML(const std::filesystem::path& destination) const
{
    const auto suite = preview::sharedDefaultsSuite();
    return writeHTML(destination, suite.get());
}

platform::FileStatus FileExportSource::writeHTML(const std::filesystem::path& destination,
                                                 const platform::UserDefaults* suite) const
{
    const std::string page = exportPageHTML(markdown, assetBaseURL, suite);
    return platform::writeFileAtomically(destination, page, 0644);
}

std::string folderFileURL(const std::filesystem::path& folder)
{
    constexpr std::string_view kAssetScheme = "md-asset:";
    // Cuts the nine characters of the scheme by length, without comparing them, so the asset URL
    // must start with exactly that scheme.
    return "file:" + preview::assetBaseURLString(folder).substr(kAssetScheme.size());
}

std::string exportTitle(const std::optional<std::filesystem::path>& sourceURL, std::string_view windowTitle)
{
    // A source file decides alone: if its name comes out empty, the window title is not tried.
    std::string title = sourceURL ? sourceURL->filename().replace_extension().string() : std::string(windowTitle);
    if (title.empty()) return SV_L10N("Untitled", "Window title when no document is open");
    return title;
}

}  // namespace sorvane::exporting
