#include "workspace/sync/GitAskpassSession.h"

#include "platform/files/UniqueFd.h"
#include "workspace/sync/SyncError.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <vector>

namespace sorvane::workspace {

namespace {

constexpr long staleAfterSeconds = 15 * 60;
constexpr std::string_view allowedHostCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";

std::string upperCaseUuid() {
    std::array<unsigned char, 16> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        auto n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SyncFailure(SyncError::askpassSetupFailed(std::string("could not create private credential directory: ") +
                                                            std::strerror(errno)));
        }
        got += static_cast<std::size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

/// A value inside single quotes: each ' becomes '\'' .
std::string singleQuoted(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

bool isUsableFolder(const char* path) {
    struct stat info {};
    return path && *path && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool isNoExec(const std::filesystem::path& path) {
    struct statvfs info {};
    return ::statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_NOEXEC) != 0;
}

std::filesystem::path privateCacheFolder() {
    std::filesystem::path cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        cache = std::filesystem::path(home) / ".cache";
    } else {
        cache = "/tmp";
    }
    auto folder = cache / "sorvane" / "askpass";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

void removeFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Shim folders whose command has not finished. A normal exit never resumes
// a run waiting for git (the worker pool is stopped first), so its cleanup
// would never come: at exit the folders still here are removed. Leaked on
// purpose, so that they outlive every other static.
std::mutex& liveShimsLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<std::filesystem::path>& liveShims() {
    static auto* folders = new std::vector<std::filesystem::path>;
    return *folders;
}

void removeLiveShimsAtExit() {
    std::lock_guard guard(liveShimsLock());
    for (const auto& folder : liveShims()) removeFolder(folder);
    liveShims().clear();
}

void rememberShim(const std::filesystem::path& folder) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        liveShimsLock();
        liveShims();
        std::atexit(removeLiveShimsAtExit);
    });
    std::lock_guard guard(liveShimsLock());
    liveShims().push_back(folder);
}

void forgetShim(const std::filesystem::path& folder) {
    std::lock_guard guard(liveShimsLock());
    std::erase(liveShims(), folder);
}

void sweepOnce(const std::filesystem::path& base) {
    static std::mutex lock;
    static std::vector<std::filesystem::path> swept;
    std::lock_guard guard(lock);
    for (const auto& done : swept) {
        if (done == base) return;
    }
    swept.push_back(base);
    GitAskpassSession::sweepStale(base);
}

}  // namespace

GitAskpassSession::GitAskpassSession(std::string host, std::string_view username, std::string_view password,
                                     std::optional<std::filesystem::path> base)
    : host_(std::move(host)) {
    if (host_.empty() || host_.find_first_not_of(allowedHostCharacters) != std::string::npos) {
        throw SyncFailure(SyncError::askpassSetupFailed("remote host contains unsupported characters: " + host_));
    }
    const auto folderBase = base.value_or(defaultBase());
    // Another process of ours may have died with its secret still on disk.
    sweepOnce(folderBase);

    directory_ = folderBase / (std::string(folderPrefix) + upperCaseUuid());
    // mkdir fails on an existing name, so a folder planted in a shared /tmp is
    // never adopted.
    if (::mkdir(directory_.c_str(), 0700) != 0) {
        throw SyncFailure(SyncError::askpassSetupFailed(std::string("could not create private credential directory: ") +
                                                        std::strerror(errno)));
    }
    rememberShim(directory_);
    const auto fail = [this](int error) {
        removeFolder(directory_);
        forgetShim(directory_);
        return SyncFailure(SyncError::askpassSetupFailed(std::string("could not write credential shim: ") +
                                                         std::strerror(error)));
    };
    if (::chmod(directory_.c_str(), 0700) != 0) throw fail(errno);

    scriptPath_ = directory_ / "askpass.sh";
    const auto text = scriptText(host_, username, password);
    {
        // Closed before git runs: an open writer makes exec fail with ETXTBSY.
        platform::UniqueFd fd(::open(scriptPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
        if (!fd.valid()) throw fail(errno);
        std::size_t written = 0;
        while (written < text.size()) {
            auto n = ::write(fd.get(), text.data() + written, text.size() - written);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw fail(errno);
            }
            written += static_cast<std::size_t>(n);
        }
        if (::fchmod(fd.get(), 0700) != 0) throw fail(errno);
        if (::close(fd.release()) != 0) throw fail(errno);
    }
}

void GitAskpassSession::cleanup() const {
    if (!directory_.filename().string().starts_with(folderPrefix)) return;
    removeFolder(directory_);
    forgetShim(directory_);
}

std::string GitAskpassSession::scriptText(std::string_view host, std::string_view username, std::string_view password) {
    const std::string h(host);
    // Git's prompts name the address they want: "Username for 'https://host"
    // or "Password for 'https://user@host", then "'" or ":port". Matching
    // exactly there keeps a redirect to a look-alike host (127.0.0.11 for
    // 127.0.0.1, example.org.evil.test) from getting the secret, and the
    // scheme at the start keeps a redirect to plain http from getting it in
    // the clear.
    std::string text;
    text += "#!/bin/sh\n";
    text += "# Temporary credential shim created by Quarlo sync.\n";
    text += "# This file is deleted as soon as the git operation finishes.\n";
    text += "prompt=$1\n";
    text += "case \"$prompt\" in\n";
    text += "  \"Username for 'https://" + h + "'\"*|\"Username for 'https://" + h + ":\"*|\"Password for 'https://\"*\"@" +
            h + "'\"*|\"Password for 'https://\"*\"@" + h + ":\"*)\n";
    text += "    case \"$prompt\" in\n";
    text += "      Username*) printf '%s\n";
    text += "' " + singleQuoted(username) + " ;;\n";
    text += "      Password*) printf '%s\n";
    text += "' " + singleQuoted(password) + " ;;\n";
    text += "      *) exit 1 ;;\n";
    text += "    esac\n";
    text += "    ;;\n";
    text += "  *) exit 1 ;;\n";
    text += "esac";
    return text;
}

std::filesystem::path GitAskpassSession::defaultBase() {
    std::filesystem::path base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); isUsableFolder(runtime)) {
        base = runtime;
    } else if (const char* tmp = std::getenv("TMPDIR"); isUsableFolder(tmp)) {
        base = tmp;
    } else {
        base = "/tmp";
    }
    if (isNoExec(base)) return privateCacheFolder();
    return base;
}

void GitAskpassSession::sweepStale(const std::filesystem::path& base) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        if (!name.starts_with(folderPrefix)) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        // A folder younger than the longest git call may belong to a command
        // that another instance is running right now.
        if (::time(nullptr) - info.st_mtime < staleAfterSeconds) continue;
        removeFolder(it->path());
    }
}

}  // namespace sorvane::workspace
