/*
 * Keeps a reader's scroll place and annotation highlights in step with the workspace state while
 * its page answers asynchronously. bind() adopts a document and installs the state's closures,
 * contentDidRender() starts a new epoch and picks the position to restore, and settleLayout()
 * scrolls there once the height has been quiet, then reveals a pending annotation. Answers that
 * carry an older contentEpoch_ are dropped. restoring_ holds back saves and scroll reports between
 * a render and its settle. attach() has to come before contentDidRender(), which otherwise returns
 * without marking the document rendered.
 */
#include "workspace/reader/WorkspaceReadingBridge.h"

#include "platform/concurrency/WeakCallback.h"
#include "platform/crypto/RandomUUID.h"
#include "workspace/library/ReadingMemory.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace sorvane::workspace {

namespace {

using nlohmann::json;

// The "?." in these scripts makes a call answer nothing instead of throwing while the page has no
// reading object yet.
constexpr const char* kResetScript = "window.__quarloReading?.reset();";
// Highlights what the page shows now; which passages are missing is only
// told once the page holds the whole note (see kOffsetScript).
constexpr const char* kApplyScript =
    "const missing = window.__quarloReading?.apply(JSON.parse(items));"
    " return document.documentElement.hasAttribute('data-md-rest-waits') ? null : missing;";
constexpr const char* kSelectionScript = "return window.__quarloReading?.selection();";
// The page appends the rest of a long note a while after its first screens
// and marks itself meanwhile: a passage there cannot be measured yet, and the
// reveal waits for the settle that follows the rest.
constexpr const char* kOffsetScript =
    "if (document.documentElement.hasAttribute('data-md-rest-waits')) return 'waiting';"
    " return window.__quarloReading?.offset(JSON.parse(anchor));";
// Must stay equal to the string kOffsetScript returns; otherwise a waiting page would fail the
// number check in revealAnnotation() and raise kRevealNotice.
constexpr const char* kWaitingAnswer = "waiting";

constexpr const char* kSelectionNotice = "请先在 Markdown 正文选中文字（最多 4,000 个字符），再添加高亮或批注。";
constexpr const char* kRevealNotice = "原文已变化，无法唯一定位这条摘录。笔记仍已保留。";

// The stored JSON form of annotations, as the page script receives them.
json annotationsJSON(const std::vector<ReadingAnnotation>& annotations)
{
    ReadingMemory memory;
    memory.annotations = annotations;
    return memory.toJSON().at("annotations");
}

// The replace handler turns invalid UTF-8 into U+FFFD, where the default strict handler would
// throw out of dump().
std::string jsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Reads a JSON number as an integer even when it arrives as a float: 12.0 gives 12, while 12.5 and
// a string give nothing.
std::optional<std::int64_t> integer(const json& value)
{
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The bound lies just below 2^53 (about 9.007e15), up to which a double holds each integer
        // exactly, and it keeps the cast within range.
        if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 9e15)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// The anchor of a selection answer; nothing unless every field has its type.
std::optional<TextAnchor> anchorFromJSON(const json& value)
{
    if (!value.is_object()) return std::nullopt;
    // Only the types are checked here; requestSelection() still asks isValid(). Keys beyond these
    // five are ignored.
    TextAnchor anchor;
    for (auto [key, field] : {std::pair{"quote", &anchor.quote}, {"prefix", &anchor.prefix}, {"suffix", &anchor.suffix}}) {
        const auto found = value.find(key);
        if (found == value.end() || !found->is_string()) return std::nullopt;
        *field = found->get<std::string>();
    }
    for (auto [key, field] : {std::pair{"start", &anchor.start}, {"end", &anchor.end}}) {
        const auto found = value.find(key);
        if (found == value.end()) return std::nullopt;
        const auto number = integer(*found);
        if (!number) return std::nullopt;
        *field = *number;
    }
    return anchor;
}

// The id of the document the workspace shows.
std::optional<std::string> shownDocumentID(const WorkspaceState& state)
{
    // The sample library takes precedence: while it is in use, an open document does not count as
    // shown.
    if (state.usingSample.get()) return state.selectedDocument().id;
    if (const auto& document = state.openDocument.get()) return document->id;
    return std::nullopt;
}

}  // namespace

// The constructor is private, so std::make_shared cannot reach it. Shared ownership has to exist
// before bind(), whose weak_from_this() would otherwise be empty and leave the closures without a
// target.
std::shared_ptr<WorkspaceReadingBridge> WorkspaceReadingBridge::create(concurrency::MainLoop& main)
{
    return std::shared_ptr<WorkspaceReadingBridge>(new WorkspaceReadingBridge(main));
}

WorkspaceReadingBridge::WorkspaceReadingBridge(concurrency::MainLoop& main)
    : main_(main), sessionID_(platform::randomUUIDString())
{
}

void WorkspaceReadingBridge::attach(ReaderScrollSurface& surface, ReadingPage& page)
{
    surface_ = &surface;
    page_ = &page;
}

// Asked again at entry points and in page answers, because the state may have moved on in between.
// A newer bridge bound to the same state overwrites readerSessionID, which turns this one's answer
// false. A true result also means state_ still locks, which callers rely on when they dereference
// state_.lock() right afterwards.
bool WorkspaceReadingBridge::isCurrent() const
{
    const auto state = state_.lock();
    if (!state || state->readerSessionID != sessionID_) return false;
    const auto root = state->currentLibraryRootPath();
    if (!root || *root != root_) return false;
    if (shownDocumentID(*state) != documentID_) return false;
    return state->route.get() == WorkspaceRoute::reader;
}

void WorkspaceReadingBridge::bind(const std::shared_ptr<WorkspaceState>& state, const std::string& documentID)
{
    const auto root = state ? state->currentLibraryRootPath() : std::nullopt;
    const bool keep = documentID == documentID_ && state && root && *root == root_;
    if (!keep) {
        // Answers still on their way for the old document now fail their epoch check.
        ++contentEpoch_;
        // Has to run before the fields below change: it records under the old documentID_ and
        // root_ and needs rendered_ still set. It records nothing if the state already shows
        // another document.
        savePosition();
        rendered_ = false;
        lastAnnotations_.clear();
        restorationPosition_.reset();
        unshownPosition_.reset();
        layoutTask_.cancel();
    }
    state_ = state;
    documentID_ = documentID;
    root_ = root.value_or("");
    if (!state || root_.empty()) return;

    // Takes the reader role from whichever bridge held it; that bridge's detach() then sees a
    // foreign id and leaves the closures below alone.
    state->readerSessionID = sessionID_;
    const std::weak_ptr<WorkspaceReadingBridge> weak = weak_from_this();
    state->captureReadingPosition = concurrency::weakCallback(weak, &WorkspaceReadingBridge::savePosition);
    state->requestReadingSelection = concurrency::weakCallback(weak, &WorkspaceReadingBridge::requestSelection);
    state->revealReadingAnnotation = concurrency::weakCallback(weak, &WorkspaceReadingBridge::revealAnnotation);
    // Still set only when the same document is bound again. The page keeps its highlights then, so
    // a list that has not changed is not sent again.
    if (rendered_) applyAnnotations(false);
}

void WorkspaceReadingBridge::contentDidRender(std::function<void()> afterLayout)
{
    if (!isCurrent() || !page_ || !surface_) return;
    const auto state = state_.lock();
    rendered_ = true;
    ++contentEpoch_;
    // Until the settle or cancelRestoration() lowers this, scroll reports caused by the new
    // content neither schedule a save nor clear unshownPosition_.
    restoring_ = true;
    afterLayout_ = std::move(afterLayout);
    restorationPosition_ = positionToRestore(*state);
    unshownPosition_ = restorationPosition_;
    page_->call(kResetScript, json::object(), [](std::optional<json>) {});
    lastAnnotations_.clear();
    applyAnnotations(true);
    scheduleLayoutSettle();
}

std::optional<ReadingPosition> WorkspaceReadingBridge::positionToRestore(const WorkspaceState& state) const
{
    // A heading being followed, or an annotation about to be revealed, takes
    // the place of the remembered position.
    if (state.pendingLinkFragment.get() || state.pendingAnnotation) return std::nullopt;
    return state.pendingReadingPosition.get();
}

void WorkspaceReadingBridge::contentUpdateSent()
{
    if (!isCurrent() || !page_ || !surface_) return;
    const auto position = positionToRestore(*state_.lock());
    if (!position) {
        // The page keeps its scroll across content handed in place: a note
        // shown here for the first time with no place to restore starts at
        // its top, not where the note before it was left.
        if (!rendered_) surface_->placeInNewContent(ReadingPosition{}, {});
        return;
    }
    // The page answers after the update's own completion, whose render then
    // took the next epoch; any other change since drops the answer.
    const std::int64_t renderEpoch = contentEpoch_ + 1;
    surface_->placeInNewContent(*position, [weak = weak_from_this(), renderEpoch, position = *position] {
        const auto self = weak.lock();
        // cancelRestoration() empties restorationPosition_, so the comparison also drops an answer
        // that comes after the user has moved; the page is not pulled back.
        if (!self || self->contentEpoch_ != renderEpoch || !self->isCurrent() || !self->surface_ ||
            self->restorationPosition_ != position)
            return;
        self->scrollTo(position.restoredOffset(std::max(0.0, self->surface_->maximum())));
        self->state_.lock()->pendingReadingPosition.set(std::nullopt);
    });
}

// Each call replaces the timer of the one before: height changes at 0, 50 and 100 ms lead to a
// single settle at 180 ms.
void WorkspaceReadingBridge::scheduleLayoutSettle()
{
    if (!rendered_ || !isCurrent()) return;
    layoutTask_.cancel();
    layoutTask_ = concurrency::runAfter(main_.executor(), main_.clock(), kSettleDelay,
                                        concurrency::weakCallback(weak_from_this(), &WorkspaceReadingBridge::settleLayout));
}

void WorkspaceReadingBridge::settleLayout()
{
    if (!isCurrent() || !surface_) return;
    const auto state = state_.lock();
    // The position is kept after scrolling, so every later settle restores it again as the page
    // grows. restoring_ may already be false by then and is raised again, so that a report
    // arriving during scrollTo() is not taken for the user's own movement.
    if (restorationPosition_) {
        restoring_ = true;
        scrollTo(restorationPosition_->restoredOffset(std::max(0.0, surface_->maximum())));
        state->pendingReadingPosition.set(std::nullopt);
    }
    restoring_ = false;
    // Formulas, diagrams and highlighted code replace text after the first
    // paint: locate the annotations again, so the unresolved set follows.
    applyAnnotations(true);
    // Not cleared after the call, so it runs at each settle until the next render replaces it. It
    // may change the state, hence the second isCurrent().
    if (afterLayout_) afterLayout_();
    if (!isCurrent()) return;
    if (state->pendingAnnotation && state->pendingAnnotation->fileID == documentID_) {
        // Copied and cleared before the reveal: a reference would not survive the reset, and a
        // waiting page makes revealAnnotation() store the annotation there again for the next
        // settle.
        const ReadingAnnotation annotation = *state->pendingAnnotation;
        state->pendingAnnotation.reset();
        revealAnnotation(annotation);
    }
}

void WorkspaceReadingBridge::scrollDidChange()
{
    if (!rendered_ || restoring_ || !isCurrent()) return;
    // The page moved: where it stands now is the reader's place.
    unshownPosition_.reset();
    saveTask_.cancel();
    saveTask_ = concurrency::runAfter(main_.executor(), main_.clock(), kSaveDelay,
                                      concurrency::weakCallback(weak_from_this(), &WorkspaceReadingBridge::savePosition));
}

void WorkspaceReadingBridge::savePosition()
{
    if (!rendered_ || restoring_ || !isCurrent() || !surface_) return;
    double offset = 0;
    double maximum = 0;
    // A place being restored, or one the user left before the page ever
    // showed it, is still the reader's place.
    if (const auto& kept = restorationPosition_ ? restorationPosition_ : unshownPosition_) {
        // The kept numbers go back unchanged. With a place at 5000 of 9000 and a page that so far
        // scrolls only to 3000, reading the surface would record 3000 at most and lose the place.
        offset = kept->offset;
        maximum = kept->maximum;
    } else {
        // A negative maximum counts as 0, since std::clamp is undefined when its upper bound lies
        // below the lower one.
        maximum = std::max(0.0, surface_->maximum());
        offset = std::clamp(surface_->offset(), 0.0, maximum);
    }
    state_.lock()->recordReadingPosition(documentID_, root_, offset, maximum);
}

void WorkspaceReadingBridge::cancelRestoration()
{
    restorationPosition_.reset();
    if (const auto state = state_.lock()) state->pendingReadingPosition.set(std::nullopt);
    // Lowered at once rather than at the next settle, so that the scrolling which led here can
    // already be saved.
    restoring_ = false;
}

void WorkspaceReadingBridge::detach()
{
    // Comes first because saving needs the session id and the surface, both given up below.
    savePosition();
    saveTask_.cancel();
    layoutTask_.cancel();
    // If another bridge has become the state's reader meanwhile, the closures belong to it and
    // have to survive.
    if (const auto state = state_.lock(); state && state->readerSessionID == sessionID_) {
        state->captureReadingPosition = nullptr;
        state->requestReadingSelection = nullptr;
        state->revealReadingAnnotation = nullptr;
        state->readerSessionID.reset();
    }
    surface_ = nullptr;
    page_ = nullptr;
}

// Sends the page this document's annotations, except those marked as missing their source, and
// stores the ids it could not place in unresolvedAnnotations. Without force, a list equal to the
// last one sent is skipped; with it the same list goes out again, because the page's text may have
// changed under it.
void WorkspaceReadingBridge::applyAnnotations(bool force)
{
    const auto state = state_.lock();
    if (!isCurrent() || !rendered_ || !state || !page_) return;
    std::vector<ReadingAnnotation> items;
    for (const auto& annotation : state->readingMemory.get().annotations) {
        if (annotation.fileID == documentID_ && !annotation.sourceMissing.value_or(false)) items.push_back(annotation);
    }
    if (!force && items == lastAnnotations_) return;
    lastAnnotations_ = items;
    const json arguments{{"items", jsonText(annotationsJSON(items))}};
    page_->call(kApplyScript, arguments,
                [weak = weak_from_this(), documentID = documentID_, epoch = contentEpoch_](std::optional<json> answer) {
                    const auto self = weak.lock();
                    if (!self || !self->isCurrent() || self->documentID_ != documentID || self->contentEpoch_ != epoch)
                        return;
                    // The script answers null while the rest of a long note is still to come.
                    // That, like a list holding a non-string id, leaves the earlier unresolved set
                    // as it was.
                    if (!answer || !answer->is_array()) return;
                    std::set<std::string> missing;
                    for (const auto& id : *answer) {
                        if (!id.is_string()) return;
                        missing.insert(id.get<std::string>());
                    }
                    self->state_.lock()->unresolvedAnnotations.set(std::move(missing));
                });
}

void WorkspaceReadingBridge::requestSelection()
{
    if (!isCurrent() || !rendered_ || !page_) return;
    page_->call(kSelectionScript, json::object(),
                [weak = weak_from_this(), epoch = contentEpoch_](std::optional<json> answer) {
                    const auto self = weak.lock();
                    if (!self || !self->isCurrent() || self->contentEpoch_ != epoch) return;
                    const auto state = self->state_.lock();
                    // No answer, a malformed one and an invalid anchor all end in the same notice.
                    const auto anchor = answer ? anchorFromJSON(*answer) : std::nullopt;
                    if (anchor && anchor->isValid()) {
                        state->beginAnnotation(*anchor, self->documentID_, self->root_);
                    } else {
                        state->notice.set(kSelectionNotice);
                    }
                });
}

void WorkspaceReadingBridge::revealAnnotation(const ReadingAnnotation& annotation)
{
    if (!isCurrent() || !rendered_ || annotation.fileID != documentID_ || annotation.sourceMissing.value_or(false) ||
        !page_)
        return;
    // Passing a one-element list through the same conversion gives the anchor the form that
    // apply() receives.
    const json anchor = annotationsJSON({annotation}).at(0).at("anchor");
    // Without this, a settle after the reveal would scroll back to the remembered position.
    cancelRestoration();
    page_->call(kOffsetScript, json{{"anchor", jsonText(anchor)}},
                [weak = weak_from_this(), annotation, epoch = contentEpoch_](std::optional<json> answer) {
                    const auto self = weak.lock();
                    if (!self || !self->isCurrent() || annotation.fileID != self->documentID_ ||
                        self->contentEpoch_ != epoch)
                        return;
                    if (answer && *answer == kWaitingAnswer) {
                        // settleLayout() takes the annotation from here and tries again. One
                        // already pending was requested in the meantime and is not overwritten.
                        auto& pending = self->state_.lock()->pendingAnnotation;
                        if (!pending) pending = annotation;
                        return;
                    }
                    if (!answer || !answer->is_number() || !self->surface_) {
                        self->state_.lock()->notice.set(kRevealNotice);
                        return;
                    }
                    // The page's answer is scaled by the zoom to get a surface offset. An answer
                    // of 1000 at zoom 1.5 becomes 1500 and, with a maximum of 4000, scrolls to
                    // 1420. An answer of 50 at zoom 1 would give -30 and ends at 0.
                    const double y = answer->get<double>() * self->surface_->zoom();
                    const double maximum = std::max(0.0, self->surface_->maximum());
                    self->scrollTo(std::max(0.0, std::min(std::max(y, 0.0), maximum) - kRevealInset));
                });
}

// Keeps the offset within the surface's range. A non-finite offset goes to the top, as std::clamp
// would pass NaN through.
void WorkspaceReadingBridge::scrollTo(double offset)
{
    if (!surface_) return;
    const double maximum = std::max(0.0, surface_->maximum());
    const double clamped = std::isfinite(offset) ? std::clamp(offset, 0.0, maximum) : 0.0;
    surface_->scrollTo(clamped);
    // The page now stands where it was sent, so once restorationPosition_ is empty too,
    // savePosition() reads the surface itself.
    unshownPosition_.reset();
}

}  // namespace sorvane::workspace
