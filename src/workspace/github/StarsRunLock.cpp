/*
 * Lets one import at a time work on an output folder. The constructor claims the folder's scope in
 * a process-wide set, then takes a flock on a file named after that scope's hash; the destructor
 * gives both back in reverse order. The mutex guards the set alone.
 */
#include "workspace/github/StarsRunLock.h"

#include "platform/crypto/Sha256.h"
#include "workspace/github/StarsImportError.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

std::mutex heldScopesLock;
std::set<std::string>& heldScopes() {
    static std::set<std::string> scopes;
    return scopes;
}

void forget(const std::string& scope) {
    std::lock_guard lock(heldScopesLock);
    heldScopes().erase(scope);
}

}  // namespace

std::string StarsRunLock::scopeOf(const fs::path& outputDirectory) {
    std::error_code error;
    fs::path path = fs::absolute(outputDirectory, error);
    if (error) path = outputDirectory;
    auto real = fs::weakly_canonical(path, error);
    const std::string text = (error ? path.lexically_normal() : real).string();
    std::string lowered;
    // The root locale keeps the result independent of the system language; /Data/Stars and
    // /data/stars share one scope.
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

fs::path StarsRunLock::lockFileURL(const fs::path& outputDirectory, const fs::path& lockDirectory) {
    std::string digits;
    for (const auto& byte : platform::hexString(platform::sha256(scopeOf(outputDirectory)))) digits += byte;
    return lockDirectory / ("stars-" + digits + ".lock");
}

StarsRunLock::StarsRunLock(const fs::path& outputDirectory, const fs::path& lockDirectory)
    : scope_(scopeOf(outputDirectory)) {
    {
        // The set also stops a second import in this process that uses another lockDirectory, and
        // so another lock file. The mutex must be free again before forget(), which locks it too.
        std::lock_guard lock(heldScopesLock);
        if (!heldScopes().insert(scope_).second) throw StarsImportFailure(StarsImportError::alreadyRunning());
    }
    std::error_code error;
    fs::create_directories(lockDirectory, error);
    if (!error && !fs::is_directory(lockDirectory, error) && !error) error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        // A constructor that throws does not run the destructor, so the failure paths give the
        // scope back themselves; otherwise the folder would stay blocked.
        forget(scope_);
        throw StarsImportFailure(StarsImportError::outputDirectoryInvalid("无法创建导入锁目录：" + error.message()));
    }
    const fs::path file = lockFileURL(outputDirectory, lockDirectory);
    descriptor_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0) {
        forget(scope_);
        throw StarsImportFailure(StarsImportError::outputDirectoryInvalid("无法打开导入锁文件"));
    }
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor_);
        forget(scope_);
        throw StarsImportFailure(StarsImportError::alreadyRunning());
    }
}

StarsRunLock::~StarsRunLock() {
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
    // Comes last so that a new lock in this process that gets the scope finds the flock already
    // released.
    forget(scope_);
}

}  // namespace sorvane::workspace
