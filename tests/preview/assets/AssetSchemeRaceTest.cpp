// A page's requests racing a folder of the document being swapped for a link
// to a folder outside the allowed ones.
#include "preview/assets/MarkdownAssetScheme.h"
#include "preview/core/AssetURLs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace sorvane::preview {
namespace {

namespace fs = std::filesystem;

TEST(AssetSchemeRaceTest, aFolderSwappedForALinkServesNothingOutside) {
    test::TempDir dir{"asset-race"};
    dir.write("notes/doc.md", "# Doc");
    dir.write("notes/pictures/pic.png", "inside");
    dir.write("secret/pic.png", "SECRET");
    fs::create_directory_symlink(dir / "secret", dir / "notes/swap");

    MarkdownAssetScheme scheme(dir / "vendor");
    scheme.setBaseURL("md-asset://" + percentEncodeLinkPath((dir / "notes").string()) + "/");
    const auto snapshot = scheme.snapshot();
    const std::string request = "md-asset://" + percentEncodeLinkPath((dir / "notes/pictures/pic.png").string());

    std::atomic<bool> done{false};
    std::atomic<long> servedInside{0}, servedOutside{0};
    // Exchanging the names is atomic: "pictures" is always the real folder
    // or the link, never missing.
    std::thread swapper([&] {
        const auto a = dir / "notes/pictures", b = dir / "notes/swap";
        while (!done.load(std::memory_order_relaxed))
            ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0);
    });

    constexpr int kThreads = 4;
    constexpr int kRequests = 200'000;
    std::vector<std::thread> requesters;
    for (int t = 0; t < kThreads; ++t) {
        requesters.emplace_back([&] {
            for (int i = 0; i < kRequests / kThreads; ++i) {
                auto reply = MarkdownAssetScheme::serve(request, snapshot);
                auto* asset = std::get_if<DocumentAsset>(&reply);
                if (!asset) continue;
                char buffer[8] = {};
                const ssize_t count = ::pread(asset->file.fd.get(), buffer, sizeof buffer - 1, 0);
                (std::string(buffer, count > 0 ? std::size_t(count) : 0) == "inside" ? servedInside : servedOutside)++;
            }
        });
    }
    for (auto& requester : requesters) requester.join();
    done = true;
    swapper.join();

    EXPECT_EQ(servedOutside.load(), 0);
    // The race must have been run, not lost by every request.
    EXPECT_GT(servedInside.load(), 0);
}

}  // namespace
}  // namespace sorvane::preview
