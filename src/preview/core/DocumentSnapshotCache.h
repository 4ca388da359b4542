#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/defaults/UserDefaults.h"
#include "preview/core/DocumentSnapshotMetadata.h"
#include "preview/core/SnapshotPicture.h"

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::preview {

/// One picture of the rendered top of each recently shown document, kept so
/// that a window can show it while its page loads. Pictures are PNG files
/// named after the document's path, each carrying its metadata as JSON in a
/// "Description" text chunk; at most kMaximumPictures stay after a write.
/// The cache decides nothing about when pictures are taken or shown, and
/// every failure is silent.
class DocumentSnapshotCache {
public:
    using Metadata = DocumentSnapshotMetadata;
    using Picture = SnapshotPicture;

    static constexpr std::size_t kMaximumPictures = 40;
    /// The longest the main thread waits for a prefetched picture.
    static constexpr std::chrono::milliseconds prefetchWaitTimeout{30};

    /// The background read of one document's picture, shared by the document
    /// and the read.
    class Prefetch : public std::enable_shared_from_this<Prefetch> {
    public:
        Prefetch(std::string contentHash, concurrency::Clock& clock);

        /// contentHash() of the Markdown that was read.
        const std::string& contentHash() const { return contentHash_; }

        /// The prefetched picture when its metadata equals `expected` (both
        /// absent counts as equal), else null. Waits for the read at most
        /// prefetchWaitTimeout on the cache's clock; once the read has ended
        /// every call answers at once. Main thread.
        std::shared_ptr<const Picture> image(const std::optional<Metadata>& expected);

        /// Called by the read, once, when it ends; `picture` and `metadata`
        /// are both set or both absent.
        void finish(std::shared_ptr<const Picture> picture, std::optional<Metadata> metadata);

    private:
        const std::string contentHash_;
        concurrency::Clock& clock_;
        std::mutex mutex_;
        std::condition_variable finished_;
        bool done_ = false;
        std::shared_ptr<const Picture> picture_;
        std::optional<Metadata> metadata_;
    };

    /// Where the cache keeps its pictures and runs its work.
    struct Environment {
        /// The picture folder, created 0700 at the first write.
        std::filesystem::path folder;
        /// The application's own defaults, for "Sorvane.disableDocumentSnapshots";
        /// may be null (snapshots on).
        std::shared_ptr<platform::UserDefaults> defaults;
        /// Writes run one at a time, in the order of the saves, on a strand
        /// over this executor.
        asio::any_io_executor writeExecutor;
        /// Reads run here, concurrently with the main thread and with writes.
        asio::any_io_executor readExecutor;
        /// Times the prefetch wait (null: the steady clock); must outlive the
        /// cache and its prefetches.
        concurrency::Clock* clock = nullptr;
    };

    explicit DocumentSnapshotCache(Environment environment);

    /// The process's cache: $XDG_CACHE_HOME/sorvane/DocumentSnapshots, the
    /// standard defaults, the shared worker pool and the steady clock.
    static DocumentSnapshotCache& shared();

    /// The 64 lower-case hexadecimal digits of the SHA-256 of the text's
    /// UTF-8 bytes. Any thread.
    static std::string contentHash(std::string_view text);

    /// The picture file of a document: the hash of its absolute path without
    /// "." and ".." segments, plus ".png", in the folder.
    std::filesystem::path snapshotURL(const std::filesystem::path& document) const;

    /// Whether a picture file of the document exists (it may still be of
    /// another text or size) and snapshots are on. Main thread.
    bool holdsSnapshot(const std::filesystem::path& document) const;

    /// Queues the picture for writing (PNG, 0600, replacing the document's
    /// old picture atomically, then pruning) and returns at once. Nothing is
    /// written when snapshots are switched off, the picture's size differs
    /// from the metadata's pixel size or its pixel buffer does not fit its
    /// size. Main thread (any thread is safe).
    void save(Picture image, Metadata metadata, const std::filesystem::path& document);

    /// Starts reading the document's picture in the background and returns
    /// at once; nothing when snapshots are switched off or there is no
    /// document path. Main thread.
    std::shared_ptr<Prefetch> beginPrefetch(std::string_view markdown,
                                            const std::optional<std::filesystem::path>& document);

private:
    bool snapshotsDisabled() const;
    static void writeSnapshot(const Picture& image, const Metadata& metadata, const std::filesystem::path& target);
    static void pruneSnapshots(const std::filesystem::path& folder);
    static void loadSnapshot(Prefetch& prefetch, const std::filesystem::path& source);

    Environment environment_;
    asio::strand<asio::any_io_executor> writeQueue_;
};

}  // namespace sorvane::preview
