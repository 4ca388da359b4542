/*
 * Imports one starred repository: checks its name, fetches the README, renders the note, chooses a
 * file for it and replaces its manifest entry. The manifest holds the hash of what was last
 * written, and a file whose bytes no longer match that hash counts as the user's and is neither
 * overwritten nor deleted; the new text then goes to an alternate name. Network requests come
 * first, and the file and manifest steps follow without suspending, so cancellation cannot fall
 * between them. Problems of a single repository become a failed outcome with the manifest
 * untouched, while other errors pass to the caller.
 */
#include "workspace/github/StarredRepositoryImport.h"

#include "platform/crypto/Sha256.h"
#include "workspace/github/StarNote.h"
#include "workspace/github/StarsCancellation.h"
#include "workspace/github/StarsImportError.h"

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view allowedNameCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";

const char* const editedOldFileReason = "旧文件内容与导入时不一致（可能被手动修改过），已保留旧文件。";
const char* const failedRemovalReason = "旧文件无法删除，已保留旧文件。";
const char* const unsafeOldNameReason = "清单中记录的旧文件名不安全，未处理旧文件。";
const char* const publishRaceReason = "目标/备用文件名在写入瞬间被其他程序占用，已跳过本仓库，重新导入即可重试。";
const char* const readmeWithheldReason = "README 因法律原因无法获取（HTTP 451），已跳过本仓库，下次导入会重试。";
const char* const repositoryBlockedReason = "README 因仓库被 GitHub 封禁无法获取（HTTP 403），已跳过本仓库，下次导入会重试。";

StarsItemResult failed(std::string reason) {
    return StarsItemResult{StarsItemOutcome{StarsItemOutcome::Failed{std::move(reason)}}, std::nullopt, false};
}

bool isDestinationExists(const StarsImportFailure& failure) {
    return failure.error().kind == StarsImportError::Kind::destinationExists;
}

// The README, or why GitHub refuses it for this one repository: withheld for
// legal reasons (451) or the repository blocked for GitHub's terms (a 403
// naming the block). Such an answer concerns the repository, not the token
// or the account, so it must not end the whole import. Every other failure
// is passed on.
struct ReadmeAnswer {
    // One of the two is set: result for an answer, refusal for the reason to report.
    std::optional<ReadmeResult> result;
    const char* refusal = nullptr;
};

asio::awaitable<ReadmeAnswer> readmeUnlessRefused(const GitHubStarsClient& client, std::string owner, std::string repo,
                                                  std::optional<std::string> etag) {
    const char* refusal = nullptr;
    try {
        auto result = co_await client.readme(std::move(owner), std::move(repo), std::move(etag));
        co_return ReadmeAnswer{std::move(result)};
    } catch (const StarsImportFailure& failure) {
        const auto& error = failure.error();
        if (error.kind == StarsImportError::Kind::apiError && error.status == 451) {
            refusal = readmeWithheldReason;
        } else if (isRepositoryAccessBlocked(error)) {
            refusal = repositoryBlockedReason;
        } else {
            // Errors that are not about this one repository go on to the caller instead of being
            // reported as a failed item.
            throw;
        }
    }
    co_return ReadmeAnswer{std::nullopt, refusal};
}

std::string replacedAll(std::string text, const std::string& what, std::string_view with) {
    // An empty search text would match at each position and the loop would not end. The search
    // goes on behind the inserted text, so a replacement that contains the search text is not
    // replaced again.
    if (what.empty()) return text;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// The manifest's file name of an entry, only when it can only mean a file
// directly in the root.
std::optional<fs::path> recordedPath(const StarsFileStore& store, const std::optional<StarsManifestItem>& entry) {
    if (!entry || !StarsFileStore::isPlainFileName(entry->fileName)) return std::nullopt;
    return store.url(entry->fileName);
}

// wrote is false when the earlier alternate note already held exactly these bytes.
struct AlternateWrite {
    std::string fileName;
    bool wrote = false;
};

AlternateWrite writeAlternateNote(const std::string& targetName, const std::optional<StarsManifestItem>& previous,
                                  const std::string& bytes, StarsFileStore& store, bool reuse) {
    // An untouched note that already lives under an alternate name is updated in place. Without
    // this, each changed README would leave one more alternate file while the target name stays
    // taken. A missing hash or a mismatch means the note may hold the user's text, so a new name
    // is used.
    if (reuse && previous && previous->fileName != targetName && previous->writtenContentSHA256) {
        if (auto path = recordedPath(store, previous); path && store.exists(*path)) {
            const auto existing = store.read(*path);
            if (existing && contentSHA256Hex(*existing) == *previous->writtenContentSHA256) {
                if (*existing == bytes) return {previous->fileName, false};
                store.write(bytes, *path, true);
                return {previous->fileName, true};
            }
        }
    }
    // Another program can take the free name between the lookup and the write, which refuses to
    // replace a file. Attempts 1 and 2 then look for a new name; the third passes
    // destinationExists on.
    for (int attempt = 1;; ++attempt) {
        const auto alternate = store.firstAvailableConflictURL(targetName);
        try {
            store.write(bytes, alternate, false);
            return {alternate.filename().string(), true};
        } catch (const StarsImportFailure& failure) {
            if (!isDestinationExists(failure) || attempt >= 3) throw;
        }
    }
}

}  // namespace

bool isSafeRepositoryNameComponent(std::string_view component) {
    // The leading-dot rule shuts out "." and "..", and the character set shuts out separators, so
    // a component cannot lead to another folder.
    if (component.empty() || component.front() == '.' || component.size() > 100) return false;
    return component.find_first_not_of(allowedNameCharacters) == std::string_view::npos;
}

std::optional<std::pair<std::string, std::string>> splitRepositoryFullName(std::string_view fullName) {
    const auto slash = fullName.find('/');
    // Exactly one slash is accepted: "a/b" gives a and b, while "a", "a/b/c" and "/b" give
    // nothing.
    if (slash == std::string_view::npos || fullName.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
    const auto owner = fullName.substr(0, slash);
    const auto repo = fullName.substr(slash + 1);
    if (!isSafeRepositoryNameComponent(owner) || !isSafeRepositoryNameComponent(repo)) return std::nullopt;
    return std::pair{std::string(owner), std::string(repo)};
}

// The result is compared as text with hashes stored in the manifest; another format would make
// untouched notes look edited.
std::string contentSHA256Hex(std::string_view bytes) {
    std::string out;
    for (const auto& byte : platform::hexString(platform::sha256(bytes))) out += byte;
    return out;
}

std::optional<std::string> readmeSHAFromETag(const std::optional<std::string>& etag) {
    if (!etag) return std::nullopt;
    std::string_view text = *etag;
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    // Only a validator that is 40 hex digits inside its quotes qualifies. A weak one such as
    // W/"..." keeps its prefix and gives nothing.
    if (text.size() != 40 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) return std::nullopt;
    return std::string(text);
}

// The item is taken by value and lives in the coroutine, but manifest, store and client are
// references and must outlive the awaitable.
asio::awaitable<StarsItemResult> importStarredRepository(StarListItem item, StarsManifest& manifest, StarsFileStore& store,
                                                         const GitHubStarsClient& client, std::optional<std::string> token,
                                                         std::function<std::chrono::system_clock::time_point()> now) {
    const GitHubRepo& repo = item.repo;
    const auto names = splitRepositoryFullName(repo.fullName);
    const auto targetName = names ? StarsFileStore::fileName(names->first, names->second) : std::nullopt;
    if (!names || !targetName) {
        co_return failed("仓库标识不合法（full_name=\"" + repo.fullName + "\"），为安全起见已跳过。");
    }

    std::optional<StarsManifestItem> previous;
    // Copied, because a pointer into the manifest would have to stay valid across the awaits
    // below.
    if (const auto* stored = manifest.item(repo.id)) previous = *stored;
    // Empty both without an entry and with a recorded name that is not a plain file name; the
    // clean-up of the old note tells the two apart.
    const auto previousPath = recordedPath(store, previous);
    // Two absent update times count as equal.
    const bool metadataUnchanged = previous && previous->repoUpdatedAt == repo.updatedAt && previous->fullName == repo.fullName;
    const bool active = previous && !previous->unstarred;

    // A repository known to have no README is skipped without a request while its metadata is
    // unchanged and its note exists. A new update time, a new name, a deleted note or a star that
    // had been removed leads to a fresh request.
    if (active && metadataUnchanged && previousPath && store.exists(*previousPath) && previous->readmeMissing) {
        co_return StarsItemResult{StarsItemOutcome{StarsItemOutcome::Skipped{}}, std::nullopt, false};
    }

    // The README, conditionally on the validator kept from the last import.
    const std::optional<std::string> sentETag = previous ? previous->readmeETag : std::nullopt;
    std::optional<std::string> readme;
    bool readmeMissing = false;
    std::optional<std::string> etag;
    auto asked = co_await readmeUnlessRefused(client, names->first, names->second, sentETag);
    if (!asked.result) co_return failed(asked.refusal);
    auto answer = std::move(*asked.result);
    // Anything but Content is taken as a missing README, so NotModified has to be handled before
    // this is called.
    const auto take = [&](const ReadmeResult& result, const std::optional<std::string>& fallbackETag) {
        if (const auto* content = std::get_if<ReadmeResult::Content>(&result.kind)) {
            readme = content->text;
            etag = result.etag ? result.etag : fallbackETag;
        } else {
            readmeMissing = true;
            etag.reset();
        }
    };
    if (std::holds_alternative<ReadmeResult::NotModified>(answer.kind)) {
        // If the 304 answer names no validator, the one that was sent remains valid.
        etag = answer.etag ? answer.etag : sentETag;
        // Only a note that still holds what the import wrote there: text the
        // user added under the README is theirs, not the README.
        std::optional<std::string> cached;
        if (previousPath) {
            const auto old = store.read(*previousPath);
            // Without a recorded hash the note cannot be checked, and its README section is used
            // as it stands.
            if (old && (!previous->writtenContentSHA256 || contentSHA256Hex(*old) == *previous->writtenContentSHA256)) {
                cached = readmeBodyFromNote(old);
            }
        }
        if (cached) {
            readme = std::move(cached);
        } else {
            // The README text is unchanged but no longer available locally, so it is requested
            // again without a validator. The earlier one is kept in case the full answer carries
            // none.
            const auto kept = etag;
            auto askedAgain = co_await readmeUnlessRefused(client, names->first, names->second, std::nullopt);
            if (!askedAgain.result) co_return failed(askedAgain.refusal);
            auto again = std::move(*askedAgain.result);
            // No validator was sent, so a 304 leaves no text to write; the entry stays as it was
            // and the next import asks again.
            if (std::holds_alternative<ReadmeResult::NotModified>(again.kind)) {
                co_return failed("README 获取异常（本地无缓存却收到 304），已跳过，下次导入会重试。");
            }
            take(again, kept);
        }
    } else {
        take(answer, sentETag);
    }

    co_await stopIfStarsCancelled();

    // From here on nothing suspends: decisions, writes and the manifest change.
    const auto starredAt = item.starredAt ? item.starredAt : (previous ? previous->starredAt : std::nullopt);
    std::string bytes = renderStarNote(repo, starredAt, readme, readmeMissing);
    // Must come before hashing and the comparisons below: the hash has to describe the bytes that
    // reach the disk, or the next import would take its own note for an edited one.
    if (token && !token->empty()) bytes = replacedAll(std::move(bytes), *token, "«已脱敏»");
    const std::string hash = contentSHA256Hex(bytes);

    const fs::path targetPath = store.url(*targetName);
    std::string finalName = *targetName;
    bool wrote = false;
    // adopted marks a file no entry claims that is now recorded as this repository's note; it can
    // be set without a write.
    bool adopted = false;
    std::optional<std::string> conflictReason;
    // After a rename the old alternate note belongs to the former name. It is not reused but goes
    // through the clean-up below.
    const bool reuse = previous && previous->fullName == repo.fullName;
    try {
        const auto claimedBy = manifest.repoID(*targetName);
        if (!store.exists(targetPath)) {
            store.write(bytes, targetPath, false);
            wrote = true;
        } else if (!claimedBy) {
            const auto existing = store.read(targetPath);
            // An unclaimed file with exactly these bytes is taken over without a write, for
            // instance one whose manifest entry was not saved.
            if (existing && *existing == bytes) {
                adopted = true;
            } else {
                auto written = writeAlternateNote(*targetName, previous, bytes, store, reuse);
                finalName = written.fileName;
                wrote = adopted = written.wrote;
                // A conflict is reported only when something was written. An alternate note that
                // is already current falls through to the ordinary outcomes.
                if (written.wrote) conflictReason = "目标文件已存在且内容不同（可能是您手动创建的文件），已另存。";
            }
        } else if (*claimedBy == repo.id && previous) {
            const auto existing = store.read(targetPath);
            // Without a recorded hash the file counts as the import's own. With one, a file that
            // cannot be read does not match and is left alone.
            const bool ours = !previous->writtenContentSHA256 ||
                              (existing && contentSHA256Hex(*existing) == *previous->writtenContentSHA256);
            if (ours) {
                // Equal bytes are not written again, so an unchanged note keeps its modification
                // time.
                if (!(existing && *existing == bytes)) {
                    store.write(bytes, targetPath, true);
                    wrote = true;
                }
            } else {
                auto written = writeAlternateNote(*targetName, previous, bytes, store, reuse);
                finalName = written.fileName;
                wrote = written.wrote;
                if (written.wrote) conflictReason = "之前导入的文件被手动修改过，为避免覆盖已另存新内容。";
            }
        } else {
            // The name belongs to another entry: if repository 9 claims the file that repository 7
            // would use, 7 gets an alternate name and the note of 9 stays untouched.
            auto written = writeAlternateNote(*targetName, previous, bytes, store, reuse);
            finalName = written.fileName;
            wrote = written.wrote;
            if (written.wrote) conflictReason = "目标文件名已被其他导入的仓库占用，已另存。";
        }
    } catch (const StarsImportFailure& failure) {
        // A name taken by another program concerns this repository alone and can be retried. Other
        // store errors go to the caller.
        if (!isDestinationExists(failure)) throw;
        co_return failed(publishRaceReason);
    }

    // The old note of a repository whose note moved.
    std::optional<StarsRenameRecord> rename;
    bool deletedOldNote = false;
    // The target name is excluded because an old note there was kept on purpose: if the user
    // edited it, the new text went to an alternate name and the edited file must survive.
    if (previous && previous->fileName != finalName && previous->fileName != *targetName) {
        bool removed = false;
        std::optional<std::string> keptReason;
        if (!previousPath) {
            keptReason = unsafeOldNameReason;
        } else if (!store.exists(*previousPath)) {
            // An old note that is already gone counts as removed.
            removed = true;
        } else if (!previous->writtenContentSHA256) {
            keptReason = editedOldFileReason;
        } else if (auto old = store.read(*previousPath); old && contentSHA256Hex(*old) == *previous->writtenContentSHA256) {
            try {
                store.remove(*previousPath);
                removed = true;
                deletedOldNote = true;
            } catch (const std::exception&) {
                // The new note is already in place, so a failed removal is only recorded as the
                // reason the old file was kept.
                keptReason = failedRemovalReason;
            }
        } else {
            keptReason = editedOldFileReason;
        }
        // A note can also move without a rename, such as from an alternate name back to a target
        // that became free. That clean-up gets no rename record.
        if (previous->fullName != repo.fullName) {
            rename = StarsRenameRecord{repo.id, repo.fullName, previous->fileName, finalName, removed, keptReason};
        }
    }

    StarsItemOutcome outcome;
    if (conflictReason) {
        outcome.value = StarsItemOutcome::Conflicted{*targetName, finalName, *conflictReason};
    } else if (wrote || adopted) {
        // Writing for an entry that is still starred is an update. A first import, a returning
        // star and an adopted file count as imported.
        if (wrote && active) {
            outcome.value = StarsItemOutcome::Updated{finalName, readmeMissing};
        } else {
            outcome.value = StarsItemOutcome::Imported{finalName, readmeMissing};
        }
    } else if (!previous) {
        outcome.value = StarsItemOutcome::Imported{finalName, readmeMissing};
    } else if (metadataUnchanged) {
        outcome.value = StarsItemOutcome::Skipped{};
    } else {
        outcome.value = StarsItemOutcome::Updated{finalName, readmeMissing};
    }

    StarsManifestItem entry;
    entry.repoID = repo.id;
    entry.fullName = repo.fullName;
    entry.fileName = finalName;
    entry.repoUpdatedAt = repo.updatedAt;
    entry.starredAt = starredAt;
    // No validator is kept for a missing README, so the next request is unconditional.
    entry.readmeETag = readmeMissing ? std::nullopt : etag;
    entry.readmeSHA = readmeSHAFromETag(entry.readmeETag);
    entry.readmeMissing = readmeMissing;
    // Holds in each branch above: the file at finalName was either written with these bytes or
    // found to contain them.
    entry.writtenContentSHA256 = hash;
    entry.unstarred = false;
    // Cut to whole seconds, so 12:00:00.9 is recorded as 12:00:00.
    entry.lastImportedAt = std::chrono::floor<std::chrono::seconds>(now());
    manifest.upsert(std::move(entry));
    // The third value is true only on this path, where the manifest entry was replaced; the last
    // one tells whether a note was written or deleted on disk.
    co_return StarsItemResult{std::move(outcome), std::move(rename), true, wrote || deletedOldNote};
}

}  // namespace sorvane::workspace
