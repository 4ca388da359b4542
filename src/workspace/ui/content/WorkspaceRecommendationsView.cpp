/*
 * Runs the ranking for one note and shows its result as rows in a collapsible section. Two paths
 * lead through the view: changed inputs go to followInputs(), which may start a new run, and
 * changed results go to repaint(), which reads them back from the shared state. The task never
 * hands rows to the view directly. A change of the library tree takes both paths, as it can alter
 * both the ranking and what is shown of it.
 */
#include "workspace/ui/content/WorkspaceRecommendationsView.h"

#include "workspace/ui/content/core/RecommendationsViewModel.h"
#include "workspace/ui/style/WorkspaceLink.h"
#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceText.h"

#include <gtkmm/spinner.h>

namespace sorvane::workspace::ui {

namespace {

constexpr double kTertiaryOpacity = 0.45;

}  // namespace

WorkspaceRecommendationsView::WorkspaceRecommendationsView(std::shared_ptr<WorkspaceState> state,
                                                           std::string documentID, LinkFactory links)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      state_(std::move(state)),
      documentID_(std::move(documentID)),
      links_(std::move(links))
{
    WorkspaceStyle::installForDefaultDisplay();
    add_css_class("workspace-recommendations");
    if (!links_) {
        // The link holds the state weakly, so a click after the state is gone does nothing, and
        // the link does not keep it alive.
        links_ = [weak = std::weak_ptr<WorkspaceState>(state_)](const std::string& fileID, const std::string& title) {
            return Gtk::make_managed<WorkspaceLink>(title, std::nullopt, [weak, fileID] {
                if (auto state = weak.lock()) state->openLinkTarget(fileID, std::nullopt);
            });
        };
    }
    section_.set_label(std::string(kRecommendationsTitle));
    section_.add_css_class("workspace-size-13");
    section_.set_margin_top(24);
    section_.set_margin_bottom(24);
    section_.set_expanded(true);
    content_.set_margin_top(12);
    content_.set_margin_bottom(12);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    progress_.append(*spinner);
    progress_.append(*makePlainLabel(std::string(kRecommendationsLoadingText), {"workspace-secondary"}));
    content_.append(progress_);
    auto* empty = makePlainLabel(std::string(kRecommendationsEmptyText), {"workspace-secondary"});
    empty->set_wrap(true);
    empty_.append(*empty);
    content_.append(empty_);
    section_.set_child(content_);
    append(section_);

    for (auto* signal : {&state_->recommendations.changed(), &state_->recommendationsLoading.changed(),
                         &state_->libraryTree.changed()})
        repaint_.follow(*signal);
    for (auto* signal : {&state_->libraryTree.changed(), &state_->usingSample.changed(), &state_->discovery.changed(),
                         &state_->discoveryLoading.changed(), &state_->semanticAvailable.changed(),
                         &state_->recommendationRevision.changed()})
        connections_.push_back(signal->connect([this] { followInputs(); }));
    followInputs();
    repaint();
}

WorkspaceRecommendationsView::~WorkspaceRecommendationsView()
{
    // Signals go first: one that arrived after the cancel could otherwise start another run for a
    // view on its way out.
    for (auto& connection : connections_) connection.disconnect();
    task_.cancel();
}

void WorkspaceRecommendationsView::followInputs()
{
    const auto identity = recommendationsTaskIdentity(*state_, documentID_);
    // The stored identity starts out empty, so the counter makes sure the first run starts
    // whatever identity is computed. Later signals that leave the identity as it was do not
    // disturb the current run.
    if (runsStarted_ > 0 && identity == runIdentity_) return;
    task_.cancel();
    runIdentity_ = identity;
    ++runsStarted_;
    auto state = state_;
    // The task takes its own copies of the state and the id and never touches the view. Its
    // outcome is dropped because repaint() reads the results from the state.
    task_ = concurrency::spawnTask(
        state_->mainLoop().executor(),
        [state, id = documentID_](std::stop_token stop) { return state->loadRecommendations(id, std::move(stop)); },
        [](concurrency::TaskOutcome<void>) {});
}

void WorkspaceRecommendationsView::repaint()
{
    const auto model = recommendationsViewModel(*state_);
    progress_.set_visible(model.showsProgress);
    empty_.set_visible(model.showsEmptyText);

    // Rows by id: a kept row keeps its link (and any preview it shows).
    std::map<std::string, Row> kept;
    Gtk::Widget* previous = &empty_;
    for (const auto& entry : model.entries) {
        // The title is part of the key because the link is built with it: when "a.md" goes from
        // "A" to "B", the key changes and a new row is made. Changed reasons alone keep the row
        // and are set below.
        const std::string key = entry.fileID + "\n" + entry.title;
        // A repeated entry is skipped before any widget is made; a second box for the same key
        // would sit in the content with nothing tracking it.
        if (kept.contains(key)) continue;
        Row row;
        if (auto found = rows_.find(key); found != rows_.end()) {
            row = found->second;
            // Reused rows leave the old map, so what remains in it after the loop is exactly what
            // is no longer listed.
            rows_.erase(found);
        } else {
            row.box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
            if (auto* link = links_(entry.fileID, entry.title)) {
                link->set_halign(Gtk::Align::START);
                row.box->append(*link);
            }
            row.reasons = makePlainLabel({}, {"workspace-secondary"});
            row.reasons->set_wrap(true);
            row.box->append(*row.reasons);
            auto* path = makePlainLabel(entry.fileID, {"workspace-size-11"});
            path->set_opacity(kTertiaryOpacity);
            path->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
            row.box->append(*path);
            content_.append(*row.box);
        }
        setPlainText(*row.reasons, entry.reasons);
        // Starting from the empty text, each row is placed after the one before it, which gives
        // the model's order for old and new rows alike.
        content_.reorder_child_after(*row.box, *previous);
        previous = row.box;
        kept.emplace(key, row);
    }
    // Removing a managed box also ends its life, so the old map's pointers must not be used after
    // this; the next line replaces them.
    for (auto& [key, row] : rows_) content_.remove(*row.box);
    rows_ = std::move(kept);
}

}  // namespace sorvane::workspace::ui
