/*
 * Keeps the published summary state in step with the summary service and sends requests to it.
 * Events arrive in batches, are filtered to the current library and folded into drafts that are
 * each published at most once; after lost events, a snapshot of the service's records and statuses
 * is merged instead. New texts then reach the open document and the index queue. Service calls run
 * as coroutines that hold the state weakly, and those that ask about one library compare the root
 * again after waiting, since the library may have changed.
 */
#include "workspace/state/WorkspaceState.h"

#include "workspace/state/detail/UnheldTask.h"

namespace sorvane::workspace {

namespace {

std::string unavailableText(SummaryUnavailableReason reason)
{
    switch (reason) {
    case SummaryUnavailableReason::neverRequested: return "尚未为此文档生成概述。";
    case SummaryUnavailableReason::localRuntimeNotRegistered: return "本地模型运行时尚未就绪。";
    case SummaryUnavailableReason::remoteNotConfigured: return "尚未配置摘要服务（API 地址或模型）。";
    case SummaryUnavailableReason::remoteMissingAPIKey: return "尚未保存 API 密钥。";
    case SummaryUnavailableReason::remoteNotAuthorized: return "尚未授权把文档内容发送到外部 API。";
    case SummaryUnavailableReason::noProviderAvailable: return "本地模型与远端 API 均不可用。";
    }
    // Reached only for a value outside the listed cases. Without it such a value would run off the
    // end of a function that must return a string.
    return "本地模型与远端 API 均不可用。";
}

// Changes a copy and sets it whole, because a published value is replaced and not edited in place.
template <class T>
void withInserted(Published<std::set<T>>& set, const T& value)
{
    auto copy = set.get();
    copy.insert(value);
    set.set(std::move(copy));
}

template <class Container, class Key>
void withErased(Published<Container>& container, const Key& key)
{
    auto copy = container.get();
    copy.erase(key);
    container.set(std::move(copy));
}

// A published value copied on its first change and written once at the end.
template <class T>
class Draft {
public:
    explicit Draft(Published<T>& published) : published_(published) {}
    // Reads see the draft's own edits once there are any, and the published value before that.
    const T& get() const { return copy_ ? *copy_ : published_.get(); }
    T& edit()
    {
        if (!copy_) copy_ = published_.get();
        return *copy_;
    }
    void insert(const std::string& key)
    {
        // The check comes first so that a key already there does not cause a copy. A draft that
        // never changes is never published.
        if (!get().contains(key)) edit().insert(key);
    }
    void erase(const std::string& key)
    {
        if (get().contains(key)) edit().erase(key);
    }
    void assign(const std::string& key, const std::string& value)
    {
        const auto found = get().find(key);
        // Writing the text that is already stored counts as no change.
        if (found == get().end() || found->second != value) edit()[key] = value;
    }
    bool changed() const { return copy_.has_value(); }
    void publish()
    {
        // Moves the copy out but leaves the optional engaged, so a draft must not be read or
        // edited after this call.
        if (copy_) published_.set(std::move(*copy_));
    }

private:
    Published<T>& published_;
    std::optional<T> copy_;
};

}  // namespace

// Gives the path only if the document belongs to the library open now. The published maps are
// keyed by relative path alone, so a note of the same path in another library would otherwise be
// mixed in.
std::optional<std::string> WorkspaceState::currentLibraryRelativePath(const SummaryDocument& document) const
{
    const auto root = libraryIdentity->rootPath();
    if (!root || document.libraryID != *root) return std::nullopt;
    return document.relativePath;
}

void WorkspaceState::applySummaryEvent(const SummaryProgressEvent& event)
{
    applySummaryEvents({event});
}

// Folds a batch in order, so later events win. Queued, Started and Completed for "a.md" in one
// batch add and remove its working mark, store its text, clear its failure and stale mark, and
// list it once in completed.
void WorkspaceState::applySummaryEvents(const std::vector<SummaryProgressEvent>& events)
{
    Draft<std::set<std::string>> working(summaryWorking);
    Draft<std::map<std::string, std::string>> failures(summaryFailureTexts);
    Draft<std::map<std::string, std::string>> texts(summaryTexts);
    Draft<std::set<std::string>> stale(staleSummaries);
    std::vector<std::string> completed;
    for (const auto& event : events) {
        std::visit(
            [&](const auto& value) {
                using Event = std::decay_t<decltype(value)>;
                // ActiveLibraryChanged is left out at compile time, because this branch reads
                // value.document.
                if constexpr (!std::is_same_v<Event, SummaryProgressEvent::ActiveLibraryChanged>) {
                    const auto path = currentLibraryRelativePath(value.document);
                    if (!path) return;
                    if constexpr (std::is_same_v<Event, SummaryProgressEvent::Queued> ||
                                  std::is_same_v<Event, SummaryProgressEvent::Started>) {
                        working.insert(*path);
                    } else if constexpr (std::is_same_v<Event, SummaryProgressEvent::Completed>) {
                        working.erase(*path);
                        failures.erase(*path);
                        texts.assign(*path, value.summary.text);
                        stale.erase(*path);
                        completed.push_back(*path);
                    } else if constexpr (std::is_same_v<Event, SummaryProgressEvent::Failed>) {
                        working.erase(*path);
                        // A failure leaves the earlier text and stale mark as they are, so an
                        // older summary stays available beside the message.
                        failures.assign(*path, value.failure.message);
                    } else if constexpr (std::is_same_v<Event, SummaryProgressEvent::Unavailable>) {
                        working.erase(*path);
                        failures.assign(*path, unavailableText(value.reason));
                    } else if constexpr (std::is_same_v<Event, SummaryProgressEvent::Cancelled> ||
                                         std::is_same_v<Event, SummaryProgressEvent::UpToDate>) {
                        working.erase(*path);
                    } else if constexpr (std::is_same_v<Event, SummaryProgressEvent::MarkedStale>) {
                        stale.insert(*path);
                    }
                }
            },
            event.value);
    }
    // The drafts go out before the open document is refreshed, because refreshOpenDocumentSummary
    // reads summaryTexts.
    working.publish();
    failures.publish();
    texts.publish();
    stale.publish();
    if (completed.empty()) return;
    refreshOpenDocumentSummary();
    enqueueIndexChanges(completed, {}, false);
}

// Fetches the service's statuses and records and merges them into the state. The state is not held
// during the two queries, so it may be gone afterwards.
asio::awaitable<void> WorkspaceState::catchUpSummaries(std::weak_ptr<WorkspaceState> weak,
                                                      std::shared_ptr<SummaryService> service)
{
    std::optional<std::string> root;
    if (auto state = weak.lock()) root = state->libraryIdentity->rootPath();
    if (!root) co_return;
    auto statuses = co_await service->statuses(*root);
    auto records = co_await service->summaries(*root);
    auto state = weak.lock();
    // Statuses and records were asked for under the old root. If the library changed meanwhile
    // they are dropped, since applySummarySnapshot looks at relative paths only.
    if (!state || state->libraryIdentity->rootPath() != root) co_return;
    state->applySummarySnapshot(statuses, records);
}

// Merges the fetched data and publishes only what differs. Texts without a matching record are
// kept, while the working marks are rebuilt from the statuses alone.
void WorkspaceState::applySummarySnapshot(const std::unordered_map<SummaryDocument, SummaryStatus>& statuses,
                                          const std::vector<DocumentSummary>& records)
{
    // Texts and stale marks as cached; a text new to this window means the
    // note was completed, which clears its earlier failure.
    auto texts = summaryTexts.get();
    auto stale = staleSummaries.get();
    auto failures = summaryFailureTexts.get();
    std::vector<std::string> changed;
    for (const auto& record : records) {
        // try_emplace leaves an existing entry alone, so the old text can still be compared. With
        // "old" stored and "new" in the record, added is false, the texts differ, and the path
        // goes into changed.
        auto [entry, added] = texts.try_emplace(record.relativePath, record.text);
        if (added || entry->second != record.text) {
            entry->second = record.text;
            changed.push_back(record.relativePath);
            failures.erase(record.relativePath);
        }
        if (record.isStale) stale.insert(record.relativePath);
        else stale.erase(record.relativePath);
    }
    // Working marks and failures as the service holds them now.
    std::set<std::string> working;
    // Runs after the records, so a failure the service still reports is put back even if a new
    // text has just cleared it.
    for (const auto& [document, status] : statuses) {
        if (std::holds_alternative<SummaryStatus::InProgress>(status.value)) {
            working.insert(document.relativePath);
        } else if (const auto* failed = std::get_if<SummaryStatus::Failed>(&status.value)) {
            failures[document.relativePath] = failed->failure.message;
        }
    }
    if (working != summaryWorking.get()) summaryWorking.set(std::move(working));
    if (failures != summaryFailureTexts.get()) summaryFailureTexts.set(std::move(failures));
    if (!changed.empty()) summaryTexts.set(std::move(texts));
    if (stale != staleSummaries.get()) staleSummaries.set(std::move(stale));
    if (changed.empty()) return;
    refreshOpenDocumentSummary();
    enqueueIndexChanges(changed, {}, false);
}

// Copies the stored text for the open note into openDocument, or an empty text if there is none.
// An equal text returns early, so the document is not published again for nothing.
void WorkspaceState::refreshOpenDocumentSummary()
{
    const auto& open = openDocument.get();
    if (!open) return;
    const auto found = summaryTexts.get().find(open->id);
    const std::string text = found == summaryTexts.get().end() ? std::string() : found->second;
    if (text == open->summary) return;
    auto copy = *open;
    copy.summary = text;
    openDocument.set(std::move(copy));
}

void WorkspaceState::refreshSummaryLibraryProgress(const std::string& libraryID)
{
    auto body = [](std::weak_ptr<WorkspaceState> weak, std::shared_ptr<SummaryService> service,
                   std::string libraryID) -> asio::awaitable<void> {
        auto progress = co_await service->libraryProgress(libraryID);
        auto state = weak.lock();
        // An answer for a library that is no longer open is dropped, so it cannot overwrite the
        // progress of the current one.
        if (!state || state->libraryIdentity->rootPath() != libraryID) co_return;
        state->summaryLibraryProgress.set(progress);
    };
    detail::spawnUnheld(main_, unheldTasks_, body(weak_from_this(), summaries, libraryID), summaries);
}

void WorkspaceState::refreshSummaryAvailability()
{
    auto body = [](std::weak_ptr<WorkspaceState> weak,
                   std::shared_ptr<SummaryService> service) -> asio::awaitable<void> {
        auto availability = co_await service->availability();
        if (auto state = weak.lock()) state->summaryAvailability.set(availability);
    };
    detail::spawnUnheld(main_, unheldTasks_, body(weak_from_this(), summaries), summaries);
}

// Replaces texts and stale marks with the cached records of this library, unlike
// applySummarySnapshot, which merges. Entries left from before do not survive.
void WorkspaceState::loadCachedSummaries(const std::string& libraryID)
{
    auto body = [](std::weak_ptr<WorkspaceState> weak, std::shared_ptr<SummaryService> service,
                   std::string libraryID) -> asio::awaitable<void> {
        auto records = co_await service->summaries(libraryID);
        auto state = weak.lock();
        if (!state || state->libraryIdentity->rootPath() != libraryID) co_return;
        std::map<std::string, std::string> texts;
        std::set<std::string> stale;
        for (const auto& record : records) {
            texts[record.relativePath] = record.text;
            if (record.isStale) stale.insert(record.relativePath);
        }
        state->summaryTexts.set(std::move(texts));
        state->staleSummaries.set(std::move(stale));
    };
    detail::spawnUnheld(main_, unheldTasks_, body(weak_from_this(), summaries, libraryID), summaries);
}

// Does nothing unless summaries are enabled, a tree is loaded and a root is known. Files of other
// kinds than document are not sent.
void WorkspaceState::summarizeLibrary()
{
    if (!settings.summaryEnabled()) return;
    const auto snapshot = libraryTree.get();
    if (!snapshot) return;
    const auto root = libraryIdentity->rootPath();
    if (!root) return;
    std::vector<LibraryFile> files;
    libraryFiles(snapshot->children, files);
    std::vector<SummaryDocument> documents;
    for (const auto& file : files) {
        if (file.kind == LibraryFileKind::document) documents.push_back({*root, file.id});
    }
    if (documents.empty()) return;
    detail::spawnUnheld(main_, unheldTasks_, summaries->requestSummaries(std::move(documents)), summaries);
}

void WorkspaceState::requestDocumentSummary(const std::optional<std::string>& relativePath)
{
    if (!relativePath) return;
    if (!settings.summaryEnabled()) return;
    const auto root = libraryIdentity->rootPath();
    if (!root) return;
    // Marked as working at once, before the service reports anything. The mark goes when an event
    // such as Completed, Failed or UpToDate arrives; the old failure text is cleared so that it
    // does not stand beside the new attempt.
    withInserted(summaryWorking, *relativePath);
    withErased(summaryFailureTexts, *relativePath);
    detail::spawnUnheld(main_, unheldTasks_, summaries->requestSummary({*root, *relativePath}), summaries);
}

void WorkspaceState::regenerateOpenDocumentSummary()
{
    // requestDocumentSummary would return silently here, so the notice is given first.
    if (!settings.summaryEnabled()) {
        notice.set("概述未启用。可在「设置 · 文档概述」开启。");
        return;
    }
    const auto& open = openDocument.get();
    requestDocumentSummary(open ? std::optional(open->id) : std::nullopt);
}

// Leaves the working mark in place; the Cancelled event removes it in applySummaryEvents.
void WorkspaceState::cancelOpenDocumentSummary()
{
    const auto& open = openDocument.get();
    if (!open) return;
    const auto root = libraryIdentity->rootPath();
    if (!root) return;
    detail::spawnUnheld(main_, unheldTasks_, summaries->cancelSummary({*root, open->id}), summaries);
}

}  // namespace sorvane::workspace
