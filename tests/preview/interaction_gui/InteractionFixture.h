#pragma once

#include "PreviewTestSupport.h"
#include "preview/interaction/DesktopLauncher.h"
#include "preview/webview/MarkdownWebView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::preview::interaction::test {

/// Records what would have opened; names an application for every scheme
/// but "nohandler" and for every file.
class RecordingLauncher final : public DesktopLauncher {
public:
    std::optional<std::string> applicationNameForURI(const std::string& uri) override;
    std::optional<std::string> applicationNameForFile(const std::filesystem::path& file) override;
    void openURI(const std::string& uri) override { openedURIs.push_back(uri); }
    void openFile(const std::filesystem::path& file) override { openedFiles.push_back(file); }

    std::vector<std::string> openedURIs;
    std::vector<std::filesystem::path> openedFiles;
};

/// A MarkdownWebView in an 800×600 window, whose "Markdown" is taken as the
/// article's HTML and wrapped in the real page script.
class InteractionFixture : public preview::test::WebViewWindowFixture {
protected:
    void SetUp() override;

    /// Shows `article` with `baseFolder` and waits until the page is ready.
    void show(const std::string& article, std::optional<std::filesystem::path> baseFolder = std::nullopt);
    /// The value of a page expression (null when it fails).
    nlohmann::json page(const std::string& expression);
    /// Waits until the page's scroll offset stays at one value, and answers it.
    /// The page's scroll position once it has reached `expected` (within
    /// `tolerance`) and held still for five frames (each wait gives up after
    /// 20 s, and then the last position read is returned); a
    /// loaded machine may start a scroll late, so reaching is waited for first.
    double settledScrollY(double expected, double tolerance);
    /// Waits until the view has heard the page's scroll offset `y`.
    bool waitForReportedScrollY(double y);

    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
};

/// An article of `sections` headings ("md-heading-N", text "Section N"), each
/// followed by `paragraphs` paragraphs.
std::string tallArticle(int sections, int paragraphs);

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000);
void pump(int ms);

}  // namespace sorvane::preview::interaction::test
