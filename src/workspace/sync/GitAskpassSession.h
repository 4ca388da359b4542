#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// A throw-away credential shim for one authenticated git command: a private
/// folder holding "askpass.sh", which git runs through GIT_ASKPASS with its
/// prompt as the only argument. The script answers the user name and password
/// prompts of exactly one host (git's "Username for 'https://HOST[:PORT]': "
/// and "Password for 'https://USER@HOST[:PORT]': ") and nothing else.
///
/// The secret is on disk only inside the owner-only folder and only until
/// cleanup(). The script is run by /bin/sh, whose built-in printf keeps the
/// secret out of every process's argument vector.
class GitAskpassSession {
public:
    static constexpr std::string_view folderPrefix = "velmora-sync-askpass-";

    /// Creates the folder (0700, a fresh name, never an existing one) under
    /// `base`, or the default base, and the script (0700). Throws SyncFailure
    /// with askpassSetupFailed when the host is empty or has characters other
    /// than ASCII letters, digits, "." and "-", when the folder cannot be made,
    /// or when the script cannot be written (the folder is then removed).
    GitAskpassSession(std::string host, std::string_view username, std::string_view password,
                      std::optional<std::filesystem::path> base = std::nullopt);

    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& scriptPath() const { return scriptPath_; }
    const std::string& host() const { return host_; }

    /// Removes the folder and its contents when its name has our prefix;
    /// errors are ignored, a second call does nothing.
    void cleanup() const;

    /// The script text for a host (already checked) and the two values.
    static std::string scriptText(std::string_view host, std::string_view username, std::string_view password);

    /// Where shim folders go: $XDG_RUNTIME_DIR when set, else the temporary
    /// folder ($TMPDIR or /tmp); a folder mounted noexec is replaced by a 0700
    /// "sorvane/askpass" folder in the user's cache folder, since git could
    /// not run the script there.
    static std::filesystem::path defaultBase();

    /// Removes shim folders of ours left in `base` by a process that died
    /// before its cleanup: folders with the prefix that we own and that are
    /// older than any git call may run (15 minutes).
    static void sweepStale(const std::filesystem::path& base);

private:
    std::filesystem::path directory_;
    std::filesystem::path scriptPath_;
    std::string host_;
};

}  // namespace sorvane::workspace
