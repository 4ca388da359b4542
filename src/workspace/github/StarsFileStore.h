#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

enum class StarsWriteStage { temporaryWrite, publish };

/// The only way the stars import touches the note folder: every write stays
/// inside the root, lands under its final name only when complete, and a new
/// note never replaces a file someone else put there. One store per run;
/// one thread at a time.
class StarsFileStore {
public:
    /// Called before each stage of a write; a non-null answer stops the write
    /// with that error (tests use it to stand in for other writers).
    using FailureHook = std::function<std::exception_ptr(const std::filesystem::path& destination, StarsWriteStage)>;

    /// Creates the root with its missing parents. Throws StarsImportFailure
    /// (outputDirectoryInvalid) when it cannot be created or resolved.
    explicit StarsFileStore(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    /// The root with "." and ".." removed and symbolic links resolved.
    const std::string& rootPath() const { return rootPath_; }

    FailureHook injectFailure;

    /// Removes leftovers ".zrt-stars-*.tmp" directly in the root. Never fails.
    void sweepTemporaryFiles() const;
    /// Names of every entry directly in the root; empty when unreadable.
    std::vector<std::string> listFileNames() const;

    /// The safe form of one name component, or nothing when there is none.
    static std::optional<std::string> sanitizeComponent(std::string_view component);
    /// "<owner>--<repo>.md" of the sanitised parts, or nothing.
    static std::optional<std::string> fileName(std::string_view owner, std::string_view repo);
    /// True for a name that may only ever mean an entry directly in the root:
    /// not empty, no "/", not "." or "..".
    static bool isPlainFileName(std::string_view name);

    /// The root joined with `fileName` (not validated).
    std::filesystem::path url(std::string_view fileName) const;
    /// Anything at the path (links followed).
    bool exists(const std::filesystem::path& path) const;
    /// The whole file, or nothing.
    std::optional<std::string> read(const std::filesystem::path& path) const;
    /// Writes through a temporary file next to the destination, then
    /// publishes it. Without `replacingExisting` an existing destination
    /// (also one that appears just before the publish) fails with
    /// destinationExists and stays untouched. Throws StarsImportFailure or
    /// std::system_error; no temporary file is left behind on failure.
    void write(std::string_view bytes, const std::filesystem::path& destination, bool replacingExisting);
    /// Throws std::system_error when the item cannot be removed.
    void remove(const std::filesystem::path& path) const;
    /// Whether the path, links resolved, lies inside the root. A path that
    /// does not exist yet, or a last link that cannot be followed (its target
    /// missing, a loop), is judged by its resolved parent.
    bool contains(const std::filesystem::path& path) const;
    /// "<base> (i).<ext>" for the first free i of 1 to 99, else a UUID in
    /// place of i (untested).
    std::filesystem::path firstAvailableConflictURL(std::string_view fileName) const;

private:
    std::filesystem::path root_;
    std::string rootPath_;
};

}  // namespace sorvane::workspace
