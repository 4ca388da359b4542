#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/detail/DefaultsValues.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileReading.h"
#include "platform/files/UniqueFd.h"
#include "platform/log/Logger.h"
#include "platform/paths/XdgPaths.h"

#include <glib.h>

#include <cassert>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::platform {
namespace {

Logger defaultsLog() { return Logger{appSubsystem(), "defaults"}; }

// Far deeper than any setting nests. Copying, comparing and writing a value
// recurse once per level, so a file nested thousands deep would overflow the
// stack at the first read; such a file is treated as damaged instead.
constexpr int kMaxNesting = 256;

struct TooDeep {};

// The parsed file, or a discarded value when it is not JSON or nests too deeply.
nlohmann::json parsedSettings(const std::string& text) {
    const nlohmann::json::parser_callback_t limitNesting = [](int depth, nlohmann::json::parse_event_t,
                                                              nlohmann::json&) {
        if (depth > kMaxNesting) throw TooDeep{};
        return true;
    };
    try {
        return nlohmann::json::parse(text, limitNesting, false);
    } catch (const TooDeep&) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

// What identifies one version of the file: every write renames a new inode
// into place, and the times and size catch editors that rewrite in place.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;

    bool operator==(const FileIdentity&) const = default;
};

std::int64_t nanoseconds(const timespec& time) { return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

FileIdentity identityOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    return {true, info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

std::string utcTimestamp() {
    GDateTime* now = g_date_time_new_now_utc();
    gchar* text = g_date_time_format(now, "%Y%m%dT%H%M%SZ");
    std::string result(text ? text : "unknown");
    g_free(text);
    g_date_time_unref(now);
    return result;
}

// Holds the side lock file's exclusive advisory lock: every process writing
// the domain takes it around its read-modify-write.
class DomainLock {
public:
    explicit DomainLock(const std::filesystem::path& lockFile) {
        fd_.reset(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
        if (!fd_.valid() && errno == ENOENT && ensurePrivateDirectory(lockFile.parent_path()))
            fd_.reset(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
        if (!fd_.valid()) {
            defaultsLog().error("cannot open the settings lock {}: {}", lockFile.string(), g_strerror(errno));
            return;
        }
        while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }

private:
    UniqueFd fd_;
};

class FileDefaults final : public UserDefaults {
public:
    explicit FileDefaults(std::filesystem::path file)
        : file_(std::move(file)), lockFile_(file_.string() + ".lock") {}

    std::optional<nlohmann::json> object(std::string_view key) const override {
        std::optional<nlohmann::json> result;
        bool outsideChange;
        {
            std::lock_guard lock(mutex_);
            outsideChange = refresh();
            auto found = values_.find(std::string(key));
            if (found != values_.end()) result = *found;
        }
        if (outsideChange) changed_.emit(std::string());
        return result;
    }

    void set(std::string_view key, nlohmann::json value) override {
        const auto name = detail::normalizedKey(key);
        const auto normalized = detail::normalizedValue(value);
        bool outsideChange = false;
        bool didChange = false;
        {
            std::lock_guard lock(mutex_);
            DomainLock domainLock(lockFile_);
            // Re-read under the lock so that another process's keys written
            // since our last read are kept.
            auto [identity, fresh, corruptInPlace, unreadable] = load(true);
            // What this process last read stands in for a file it cannot
            // read now; writing would replace every other key with nothing.
            if (unreadable) {
                fresh = values_;
            } else {
                applyUnsaved(fresh);
            }
            outsideChange = loaded_ && fresh != values_;
            didChange = detail::applyChange(fresh, name, normalized);
            // Changes refused earlier are written along with this one.
            const bool toWrite = didChange || !unsaved_.empty();
            bool written = false;
            if (toWrite && corruptInPlace) {
                defaultsLog().error("settings not saved: {} is corrupt and could not be moved aside", file_.string());
            } else if (toWrite && unreadable) {
                defaultsLog().error("settings not saved: {} could not be read", file_.string());
            } else if (toWrite) {
                auto text = fresh.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
                text += '\n';
                if (auto status = writeFileAtomically(file_, text, 0600)) {
                    identity = identityOf(file_);
                    written = true;
                    unsaved_.clear();
                } else {
                    defaultsLog().error("settings not saved: {}", status.error().message);
                }
            }
            // Kept for this session, over whatever the disk holds, until a
            // write takes it.
            if (didChange && !written) unsaved_.insert_or_assign(name, normalized);
            values_ = std::move(fresh);
            identity_ = identity;
            loaded_ = true;
        }
        if (outsideChange) changed_.emit(std::string());
        if (didChange) changed_.emit(name);
    }

    void remove(std::string_view key) override { set(key, nullptr); }

    nlohmann::json dictionaryRepresentation() const override {
        bool outsideChange;
        nlohmann::json result;
        {
            std::lock_guard lock(mutex_);
            outsideChange = refresh();
            result = values_;
        }
        if (outsideChange) changed_.emit(std::string());
        return result;
    }

private:
    // Picks up the file when it changed since the last look: one stat when it
    // did not. True when another writer changed the values. Needs mutex_.
    bool refresh() const {
        if (loaded_ && identityOf(file_) == identity_) return false;
        auto [identity, fresh, corruptInPlace, unreadable] = load(false);
        if (unreadable) {
            // Keep what was read before; the file is looked at again once it changes.
            identity_ = identity;
            loaded_ = true;
            return false;
        }
        applyUnsaved(fresh);
        bool outsideChange = loaded_ && fresh != values_;
        values_ = std::move(fresh);
        identity_ = identity;
        loaded_ = true;
        return outsideChange;
    }

    // The changes of this process that no write has taken yet. Needs mutex_.
    void applyUnsaved(nlohmann::json& values) const {
        for (const auto& [key, value] : unsaved_) detail::applyChange(values, key, value);
    }

    struct Loaded {
        // Taken before reading, so that a newer file is read again next
        // time rather than missed.
        FileIdentity identity;
        nlohmann::json values = nlohmann::json::object();
        // A corrupt file that could not be moved aside: never write over it.
        bool corruptInPlace = false;
        // A file that is there but could not be read (too large, no
        // permission, out of descriptors): never write over it either.
        bool unreadable = false;
    };

    Loaded load(bool holdingDomainLock) const {
        const auto identity = identityOf(file_);
        if (!identity.exists) return {identity};
        auto contents = readWholeFile(file_);
        if (!contents) {
            if (contents.error().kind == FileErrorKind::notFound) return {identity};
            defaultsLog().error("settings not read: {}", contents.error().message);
            return {identity, nlohmann::json::object(), false, true};
        }
        if (contents.value().find_first_not_of(" \t\r\n") == std::string::npos) return {identity};
        auto parsed = parsedSettings(contents.value());
        if (parsed.is_object()) return {identity, std::move(parsed)};

        if (holdingDomainLock) {
            setAside(identity);
        } else {
            DomainLock domainLock(lockFile_);
            setAside(identity);
        }
        // Still there: remember it, so that reads do not retry on every call.
        // Gone or replaced: an empty identity makes the next read look again.
        if (identityOf(file_) == identity) return {identity, nlohmann::json::object(), true};
        return {FileIdentity{}};
    }

    // Moves a corrupt file out of the way, once, so that the next write does
    // not destroy what a user may want to recover. Needs the domain lock; a
    // file that changed since it was read is left for the next look.
    void setAside(const FileIdentity& corrupt) const {
        if (identityOf(file_) != corrupt) return;
        const auto base = file_.string() + ".corrupt-" + utcTimestamp();
        for (int attempt = 1; attempt < 100; ++attempt) {
            auto aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
            auto moved = renameNoReplace(file_, aside);
            if (moved) {
                defaultsLog().error("settings file {} was not valid JSON; kept as {}", file_.string(), aside);
                return;
            }
            if (moved.error().kind != FileErrorKind::alreadyExists) {
                defaultsLog().error("settings file {} is not valid JSON: {}", file_.string(), moved.error().message);
                return;
            }
        }
    }

    const std::filesystem::path file_;
    const std::filesystem::path lockFile_;
    mutable std::mutex mutex_;
    mutable nlohmann::json values_ = nlohmann::json::object();
    mutable FileIdentity identity_;
    mutable bool loaded_ = false;
    // A null value stands for a removal.
    std::map<std::string, nlohmann::json> unsaved_;
};

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

std::shared_ptr<UserDefaults> openDefaultsFile(const std::filesystem::path& file) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<UserDefaults>> stores;
    std::error_code error;
    auto absolute = std::filesystem::absolute(file, error);
    auto key = (error ? file : absolute).lexically_normal();
    std::lock_guard lock(mutex);
    auto& store = stores[key];
    if (!store) store = std::make_shared<FileDefaults>(key);
    return store;
}

std::shared_ptr<UserDefaults> openDefaultsDomain(std::string_view domain) {
    assert(isPlainFileName(domain) && "a defaults domain is a plain file name");
    std::string name = isPlainFileName(domain) ? std::string(domain) : std::string("invalid-domain");
    auto folder = appConfigDirectory();
    auto base = folder ? *folder : configHome() / "sorvane";
    return openDefaultsFile(base / (name + ".json"));
}

}  // namespace sorvane::platform
