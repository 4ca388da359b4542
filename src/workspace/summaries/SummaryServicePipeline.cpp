/*
 * Takes one document from request to stored summary in a coroutine: the text is read, its hash and
 * the configuration fingerprint are compared with the cached record, and on a miss an import is
 * taken or a summary generated. One copy of the configuration serves the whole run, so the
 * fingerprint stored with a generated summary describes the settings it was made with. Only
 * generation goes through the slot queue, where a finished run hands its slot to the oldest
 * waiter. Success, cancellation and failure meet in one tail that clears the shared sets, frees
 * the slot and may start another run.
 */
#include "workspace/summaries/SummaryService.h"

#include "workspace/summaries/SummaryContentHasher.h"
#include "workspace/summaries/SummaryImportParser.h"
#include "workspace/summaries/detail/SummaryText.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace sorvane::workspace {

// A run counts as cancelled when its stop token fires or when another library has become active.
// With no active library only the token decides. Both IDs are brought to NFC, so a composed and a
// decomposed spelling of one ID do not cancel the run.
bool SummaryService::isCancelled(const SummaryDocument& document, const std::stop_token& stop) const
{
    if (stop.stop_requested()) return true;
    return activeLibraryID_ && detail::nfc(*activeLibraryID_) != detail::nfc(document.libraryID);
}

asio::awaitable<std::string> SummaryService::configurationFingerprint(SummaryServiceConfiguration configuration)
{
    return call(fingerprintOnActor(std::move(configuration)));
}

// Hashes the settings that shape a generated summary, so changing one of them turns a cached
// generated summary into a miss. The hashed text reads like
// v1|prompt=2|lang=zh|len=80..120|provider=remote:none. The argument is taken by value because the
// coroutine can suspend after the caller's own object is gone.
asio::awaitable<std::string> SummaryService::fingerprintOnActor(SummaryServiceConfiguration configuration)
{
    const SummaryGenerationConfig& generation = configuration.generation;
    const std::string remoteText = "remote:" + (configuration.remote ? configuration.remote->model : std::string("none"));
    std::string provider;
    if (generation.providerSelection == SummaryProviderSelection::remoteOnly) {
        provider = remoteText;
    } else {
        // The local runtime outranks the remote model unless the selection is remoteOnly. The
        // fingerprint therefore changes when a runtime appears or goes away, even with the
        // configuration untouched.
        auto runtime = co_await currentRuntime();
        if (runtime) {
            provider = "local:" + runtime->identifier();
        } else {
            provider = generation.providerSelection == SummaryProviderSelection::localOnly ? "local:none" : remoteText;
        }
    }
    const std::string text = "v1|prompt=" + std::to_string(generation.promptTemplateVersion) + "|lang=" + generation.language +
                             "|len=" + std::to_string(generation.lengthRange.lower) + ".." +
                             std::to_string(generation.lengthRange.upper) + "|provider=" + provider;
    co_return SummaryContentHasher::hash(text);
}

// Only a cached sidecar import needs this check, because the document's content hash does not
// cover the sidecar file. A sidecar that has disappeared counts as a mismatch; with no cached
// record or another origin the answer is true without any read.
asio::awaitable<bool> SummaryService::importStillMatches(std::optional<DocumentSummary> cached, SummaryDocument document)
{
    if (!cached || cached->origin != SummaryOrigin::sidecarFile) co_return true;
    auto sidecar = co_await deps_.documentSource->sidecarSummary(std::move(document));
    co_return sidecar && detail::nfc(*sidecar) == detail::nfc(cached->text);
}

// Returns once the caller owns a generation slot, which it must give back with exactly one
// releaseSlot. The limit is read afresh on each call and is at least 1, so a configured 0 still
// lets one run proceed.
asio::awaitable<void> SummaryService::acquireSlot()
{
    const std::int64_t limit = std::max<std::int64_t>(1, deps_.configuration().maxConcurrentGenerations);
    if (runningGenerations_ < limit) {
        ++runningGenerations_;
        co_return;
    }
    // The timer never expires by itself and serves only as a wake-up signal. On waking,
    // runningGenerations_ is not raised, because the releasing run left its own count in place for
    // this one.
    auto waiter = std::make_shared<asio::steady_timer>(executor(), asio::steady_timer::time_point::max());
    slotWaiters_.push_back(waiter);
    // Only a release wakes the waiter: the wait takes no cancellation.
    std::error_code ignored;
    auto token = asio::bind_cancellation_slot(asio::cancellation_slot(), asio::redirect_error(asio::use_awaitable, ignored));
    co_await waiter->async_wait(token);
}

void SummaryService::releaseSlot()
{
    if (!slotWaiters_.empty()) {
        // The count stays as it is when a slot is handed over: with a limit of 2 and one waiter,
        // it remains 2 throughout. Lowering it here would let a newcomer take the same slot as the
        // woken run.
        auto waiter = std::move(slotWaiters_.front());
        slotWaiters_.pop_front();
        waiter->cancel();  // the slot passes to that run
        return;
    }
    --runningGenerations_;
}

asio::awaitable<void> SummaryService::process(SummaryDocument document, std::stop_token stop)
{
    // Cancellation is seen at the checkpoints; no wait throws on its own.
    co_await asio::this_coro::throw_if_cancelled(false);
    // Let the request that started this task finish storing it first.
    co_await asio::post(executor(), asio::use_awaitable);

    // The value done also covers a cache hit and an unavailable provider; both have sent whatever
    // event they need before the tail is reached.
    enum class End { done, cancelled, failed };
    End end = End::done;
    SummaryFailure failure;
    bool holdsSlot = false;

    auto fail = [&](SummaryFailure raised) {
        failure = std::move(raised);
        end = End::failed;
    };
    const auto unknownError = [&] {
        return SummaryFailure{SummaryFailureCode::contentUnavailable, "处理文档时发生未知错误：" + document.relativePath};
    };

    try {
        // The loop body runs once; it exists so that break can leave from any depth and still
        // reach the shared tail.
        do {
            if (isCancelled(document, stop)) {
                end = End::cancelled;
                break;
            }
            const SummaryServiceConfiguration configuration = deps_.configuration();
            if (auto checked = configuration.generation.validate(); !checked) {
                fail({SummaryFailureCode::invalidConfiguration, checked.error().description()});
                break;
            }
            auto read = co_await deps_.documentSource->text(document);
            if (!read) {
                fail(read.error());
                break;
            }
            const std::string text = std::move(read).value();
            // The library may have changed while the read was suspended, so the check is repeated
            // before the result is used.
            if (isCancelled(document, stop)) {
                end = End::cancelled;
                break;
            }
            const std::string contentHash = SummaryContentHasher::hash(text);
            const std::string fingerprint = co_await fingerprintOnActor(configuration);
            std::optional<DocumentSummary> cached = co_await deps_.cache->summary(document);
            const bool importMatches = co_await importStillMatches(cached, document);
            // A hit needs the same text, a record not marked stale and, for a sidecar import, an
            // unchanged sidecar. Imported summaries skip the fingerprint comparison because they
            // carry none and do not depend on generation settings.
            if (cached && cached->contentHash == contentHash && !cached->isStale &&
                (isImported(cached->origin) || cached->configurationFingerprint == fingerprint) && importMatches) {
                if (tellCacheHit_.contains(document)) emit({SummaryProgressEvent::UpToDate{document}});
                break;
            }
            // Only a changed text or sidecar marks the old record stale. If just the fingerprint
            // differs, the record stays unmarked until a new summary replaces it.
            if (cached && (cached->contentHash != contentHash || !importMatches)) {
                if (auto stale = co_await deps_.cache->markStale(document)) {
                    emit({SummaryProgressEvent::MarkedStale{document, std::move(*stale)}});
                }
            }
            // Sent after the cache check, so a document whose summary is current is never
            // announced as queued.
            emit({SummaryProgressEvent::Queued{document}});

            std::optional<DocumentSummary> made;
            auto newSummary = [&](std::string summaryText, SummaryOrigin origin, std::optional<std::string> withFingerprint) {
                return DocumentSummary{document.libraryID, document.relativePath, std::move(summaryText), origin, contentHash,
                                       std::move(withFingerprint), deps_.clock(), false};
            };
            // Front matter wins over a sidecar, and a sidecar over generation. Imports take no
            // slot, so they are not held up by running generations.
            if (auto imported = SummaryImportParser::frontMatterSummary(text)) {
                if (isCancelled(document, stop)) {
                    end = End::cancelled;
                    break;
                }
                made = newSummary(imported->text, imported->origin, std::nullopt);
            } else {
                std::optional<ImportedSummary> sidecar;
                if (auto found = co_await deps_.documentSource->sidecarSummary(document)) {
                    sidecar = SummaryImportParser::sidecarSummary(*found);
                }
                if (sidecar) {
                    if (isCancelled(document, stop)) {
                        end = End::cancelled;
                        break;
                    }
                    made = newSummary(sidecar->text, SummaryOrigin::sidecarFile, std::nullopt);
                } else {
                    co_await acquireSlot();
                    // Set only after the slot is owned; the tail relies on it to release once, and
                    // not at all for runs that never got here.
                    holdsSlot = true;
                    // The wait for a slot can be long and ignores cancellation, so a run cancelled
                    // in the queue is caught here, before any generation starts.
                    if (isCancelled(document, stop)) {
                        end = End::cancelled;
                        break;
                    }
                    generating_.insert(document);
                    emit({SummaryProgressEvent::Started{document}});
                    GenerationResult generated = co_await generateSummary(text, configuration, document, stop);
                    if (std::holds_alternative<RunCancelled>(generated)) {
                        end = End::cancelled;
                        break;
                    }
                    if (auto* raised = std::get_if<SummaryFailure>(&generated)) {
                        fail(std::move(*raised));
                        break;
                    }
                    if (std::holds_alternative<RunUnknownError>(generated)) {
                        fail(unknownError());
                        break;
                    }
                    auto& outcome = std::get<SummaryGenerationOutcome>(generated);
                    // An unavailable provider is not a failure: nothing is stored and no entry is
                    // added to failures_.
                    if (auto* unavailable = std::get_if<SummaryGenerationOutcome::Unavailable>(&outcome.value)) {
                        emit({SummaryProgressEvent::Unavailable{document, unavailable->reason}});
                        break;
                    }
                    auto& result = std::get<SummaryGenerationOutcome::Generated>(outcome.value);
                    if (isCancelled(document, stop)) {
                        end = End::cancelled;
                        break;
                    }
                    made = newSummary(std::move(result.text), result.origin, fingerprint);
                }
            }
            // The record is stored before Completed is sent, and an exception from the store ends
            // the run as failed without that event.
            co_await deps_.cache->store(*made);
            failures_.erase(document);
            emit({SummaryProgressEvent::Completed{document, std::move(*made)}});
        } while (false);
    } catch (...) {
        // A wait that ended because the task was cancelled, or a failure with no code of its own.
        if (stop.stop_requested()) end = End::cancelled;
        else fail(unknownError());
    }

    // A cancelled run also drops the failure remembered from an earlier attempt, whereas a failed
    // run replaces it.
    if (end == End::cancelled) {
        failures_.erase(document);
        emit({SummaryProgressEvent::Cancelled{document}});
    } else if (end == End::failed) {
        failures_.insert_or_assign(document, failure);
        emit({SummaryProgressEvent::Failed{document, std::move(failure)}});
    }
    // The sets are cleared and the slot is given back before a possible restart, so the new run
    // does not meet leftovers of this one. Standing after the try block, this also happens when a
    // step above threw.
    activeTasks_.erase(document);
    generating_.erase(document);
    tellCacheHit_.erase(document);
    if (holdsSlot) releaseSlot();
    // Asked for again meanwhile (its file changed, say): another run reads
    // the text anew; an unchanged one is a cache hit.
    if (askedAgain_.erase(document) > 0 && end != End::cancelled && !isCancelled(document, stop)) startTask(document);
}

}  // namespace sorvane::workspace
