/*
 * Keeps one PNG picture per document path, with its metadata inside the file, and loads it back in
 * the background. save checks a picture and posts it to a strand, which encodes it, replaces the
 * file atomically and then prunes the folder. beginPrefetch posts a read and returns a Prefetch at
 * once; the read ends in finish, and image waits for that until a deadline. The file name comes
 * from the document's path and the Markdown's hash sits in the metadata, so a picture of an older
 * text is found but not handed out.
 */
#include "preview/core/DocumentSnapshotCache.h"

#include "platform/concurrency/ThreadPool.h"
#include "platform/crypto/Sha256.h"
#include "platform/files/AtomicFile.h"
#include "platform/paths/XdgPaths.h"
#include "preview/core/AssetURLs.h"
#include "render/settings/SharedDefaults.h"
#include "preview/core/detail/SnapshotPNG.h"

#include <asio/post.hpp>

#include <algorithm>
#include <system_error>
#include <vector>

namespace sorvane::preview {
namespace {

constexpr std::string_view kDisableSnapshotsKey = "Sorvane.disableDocumentSnapshots";

// A temporary picture younger than this may be a write another window is
// doing right now; older, it is what a write that never finished left.
constexpr auto kLeftoverAge = std::chrono::minutes(15);

bool isLowerHex(std::string_view text) {
    // True for an empty text as well; the caller has already fixed the length.
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The name the atomic write gives the temporary file of a picture: ".",
// the picture's name (64 hexadecimal digits and ".png"), ".tmp-" and six
// characters.
bool isTemporaryPictureName(std::string_view name) {
    constexpr std::size_t hashLength = 64;
    constexpr std::string_view middle = ".png.tmp-";
    constexpr std::size_t uniqueLength = 6;
    // The full length is 1 + 64 + 9 + 6 = 80 characters. Testing it first keeps the substr calls
    // below within the name.
    if (name.size() != 1 + hashLength + middle.size() + uniqueLength || !name.starts_with('.')) return false;
    if (!isLowerHex(name.substr(1, hashLength)) || name.substr(1 + hashLength, middle.size()) != middle) return false;
    const auto unique = name.substr(1 + hashLength + middle.size());
    return std::all_of(unique.begin(), unique.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

}  // namespace

// ---- Prefetch ---------------------------------------------------------------

DocumentSnapshotCache::Prefetch::Prefetch(std::string contentHash, concurrency::Clock& clock)
    : contentHash_(std::move(contentHash)), clock_(clock) {}

// Gives the picture only if its metadata equals what the caller expects. A timeout, a failed read
// and a mismatch all give null, so the caller cannot tell them apart.
std::shared_ptr<const SnapshotPicture> DocumentSnapshotCache::Prefetch::image(
    const std::optional<Metadata>& expected) {
    std::unique_lock lock(mutex_);
    if (!done_) {
        // The clock is called without the mutex, because the timer's callback takes it.
        lock.unlock();
        const auto deadline = clock_.now() + prefetchWaitTimeout;
        // The timer wakes the wait when a clock other than the real one
        // reaches the deadline; on the real clock the bounded wait below
        // ends by itself.
        auto timer = clock_.schedule(deadline, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                // Taking the mutex keeps this notification from falling between the waiter's look
                // at the clock and its wait, where it would be lost.
                std::lock_guard guard(self->mutex_);
                self->finished_.notify_all();
            }
        });
        lock.lock();
        // The read may have finished while the mutex was free, and a wait can wake early, so both
        // the result and the time are checked on each round.
        while (!done_) {
            auto now = clock_.now();
            if (now >= deadline) break;
            finished_.wait_for(lock, deadline - now);
        }
        lock.unlock();
        clock_.cancel(timer);
        lock.lock();
        // Tested again because finish may have run during the cancel; such a late result is still
        // used.
        if (!done_) return nullptr;
    }
    if (metadata_ != expected) return nullptr;
    return picture_;
}

void DocumentSnapshotCache::Prefetch::finish(std::shared_ptr<const Picture> picture, std::optional<Metadata> metadata) {
    std::lock_guard lock(mutex_);
    // The first result stands. Since nothing changes after done_ is set, every later image call
    // sees the same picture and metadata.
    if (done_) return;
    // Both are set or neither is, so a failed read leaves the metadata empty and the picture null.
    if (picture && metadata) {
        picture_ = std::move(picture);
        metadata_ = std::move(metadata);
    }
    done_ = true;
    finished_.notify_all();
}

// ---- The cache --------------------------------------------------------------

DocumentSnapshotCache::DocumentSnapshotCache(Environment environment)
    : environment_(std::move(environment)), writeQueue_(asio::make_strand(environment_.writeExecutor)) {
    if (!environment_.clock) environment_.clock = &concurrency::steadyClock();
}

DocumentSnapshotCache& DocumentSnapshotCache::shared() {
    static DocumentSnapshotCache cache(Environment{
        platform::cacheHome() / "sorvane" / "DocumentSnapshots",
        standardDefaults(),
        concurrency::workerExecutor(),
        concurrency::workerExecutor(),
        &concurrency::steadyClock(),
    });
    return cache;
}

// Serves both for a document's path, as the file name, and for its Markdown, as the mark of the
// text a picture shows. The result has the 64 digits that isTemporaryPictureName expects.
std::string DocumentSnapshotCache::contentHash(std::string_view text) {
    std::string hex;
    for (const auto& byte : platform::hexString(platform::sha256(text))) hex += byte;
    return hex;
}

std::filesystem::path DocumentSnapshotCache::snapshotURL(const std::filesystem::path& document) const {
    // The path is standardised first, so "/home/ann/x/../Trip.md" and "/home/ann/Trip.md" share a
    // picture. A document reached through a symbolic link gets its own.
    return environment_.folder / (contentHash(standardizedFilePath(document).string()) + ".png");
}

// Tells only that a file is there, not that it shows the current text; a file that cannot be
// examined counts as absent.
bool DocumentSnapshotCache::holdsSnapshot(const std::filesystem::path& document) const {
    std::error_code error;
    return !snapshotsDisabled() && std::filesystem::is_regular_file(snapshotURL(document), error);
}

bool DocumentSnapshotCache::snapshotsDisabled() const {
    // Without defaults, or with the key not set, snapshots are on.
    return environment_.defaults && environment_.defaults->boolValue(kDisableSnapshotsKey).value_or(false);
}

void DocumentSnapshotCache::save(Picture image, Metadata metadata, const std::filesystem::path& document) {
    if (snapshotsDisabled()) return;
    // The metadata is what a later image call compares, so its size must be that of the pixels
    // stored with it.
    if (image.pixelWidth != metadata.pixelWidth || image.pixelHeight != metadata.pixelHeight) return;
    if (!image.isWellFormed()) return;
    auto target = snapshotURL(document);
    // The job owns the picture, the metadata and the path and does not capture the cache, so it
    // needs nothing from the caller once posted.
    auto job = [image = std::move(image), metadata = std::move(metadata), target = std::move(target)] {
        writeSnapshot(image, metadata, target);
    };
    // The strand runs one write at a time in the order posted, so of two saves for one document
    // posted in turn the later one stays, and the prunings of this cache do not overlap.
    asio::post(writeQueue_, std::move(job));
}

void DocumentSnapshotCache::writeSnapshot(const Picture& image, const Metadata& metadata,
                                          const std::filesystem::path& target) {
    auto description = encodeSnapshotMetadata(metadata);
    if (!description) return;
    const auto folder = target.parent_path();
    // Pictures of documents are private: the folder 0700, the files 0600.
    platform::ensurePrivateDirectory(folder);
    auto bytes = detail::encodeSnapshotPNG(image, *description);
    if (!bytes) return;
    // A reader sees the old picture or the complete new one, never a part.
    if (!platform::writeFileAtomically(target, *bytes, 0600)) return;
    pruneSnapshots(folder);
}

void DocumentSnapshotCache::pruneSnapshots(const std::filesystem::path& folder) {
    struct Entry {
        std::filesystem::path path;
        std::filesystem::file_time_type modified;
    };
    std::vector<Entry> pictures;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) return;
        auto name = entries->path().filename().string();
        std::error_code timeError;
        if (isTemporaryPictureName(name)) {
            const auto modified = entries->last_write_time(timeError);
            if (!timeError && std::filesystem::file_time_type::clock::now() - modified >= kLeftoverAge) {
                std::error_code removeError;
                std::filesystem::remove(entries->path(), removeError);
            }
            // Leftovers are never counted as pictures, whether or not they were old enough to
            // remove.
            continue;
        }
        if (name.starts_with('.') || entries->path().extension() != ".png") continue;
        auto modified = entries->last_write_time(timeError);
        // A picture whose time cannot be read sorts as the oldest and is the first to go.
        pictures.push_back({entries->path(), timeError ? std::filesystem::file_time_type::min() : modified});
    }
    // A failed increment also ends the loop, so the error is tested here: a partial list must not
    // decide what is oldest. The size test keeps the subtraction below from wrapping around.
    if (error || pictures.size() <= kMaximumPictures) return;
    std::stable_sort(pictures.begin(), pictures.end(),
                     [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    // With three pictures over the limit, the three oldest are removed. A removal that fails is
    // ignored, and the file is counted again at the next pruning.
    for (std::size_t i = 0; i < pictures.size() - kMaximumPictures; ++i) {
        std::error_code removeError;
        std::filesystem::remove(pictures[i].path, removeError);
    }
}

std::shared_ptr<DocumentSnapshotCache::Prefetch> DocumentSnapshotCache::beginPrefetch(
    std::string_view markdown, const std::optional<std::filesystem::path>& document) {
    if (snapshotsDisabled() || !document) return nullptr;
    auto prefetch = std::make_shared<Prefetch>(contentHash(markdown), *environment_.clock);
    // The job shares ownership of the prefetch, so the read can finish even if the caller has
    // dropped it.
    asio::post(environment_.readExecutor,
               [prefetch, source = snapshotURL(*document)] { loadSnapshot(*prefetch, source); });
    return prefetch;
}

void DocumentSnapshotCache::loadSnapshot(Prefetch& prefetch, const std::filesystem::path& source) {
    std::optional<Metadata> metadata;
    // The pixels are decoded here, off the main thread, and only for a
    // picture of the same Markdown.
    auto contents = detail::readSnapshotPNG(source, [&](const std::string& description) {
        metadata = decodeSnapshotMetadata(description);
        // A picture of another version of the text is refused here by its hash.
        return metadata && metadata->contentHash == prefetch.contentHash();
    });
    if (!contents || !contents->picture || !metadata) {
        // Every outcome has to reach finish; otherwise image would wait until its deadline for a
        // result that never comes.
        prefetch.finish(nullptr, std::nullopt);
        return;
    }
    prefetch.finish(std::make_shared<const Picture>(std::move(*contents->picture)), std::move(metadata));
}

}  // namespace sorvane::preview
