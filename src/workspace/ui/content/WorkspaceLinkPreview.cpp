/*
 * Builds the card's widgets from a model computed out of the state and the file ID. Changes to the
 * library, the discovery or the summaries lead through repaint_ to repaint, which computes the
 * model again and rebuilds the content only if it differs from the one on show.
 */
#include "workspace/ui/content/WorkspaceLinkPreview.h"

#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceText.h"

namespace sorvane::workspace::ui {

namespace {

// A label that wraps within the card's width and ends in "…" after `lines`.
Gtk::Label* cardLabel(const std::string& text, std::initializer_list<const char*> classes, int lines)
{
    auto* label = makePlainLabel(text, classes);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // Keeps the label's natural width tiny so long text cannot widen the card; hexpand then gives
    // it the available width to wrap in.
    label->set_max_width_chars(1);
    label->set_hexpand(true);
    label->set_xalign(0);
    // Zero means no limit: the text wraps in full and is never cut.
    if (lines > 0) {
        label->set_lines(lines);
        label->set_ellipsize(Pango::EllipsizeMode::END);
    }
    return label;
}

}  // namespace

WorkspaceLinkPreview::WorkspaceLinkPreview(std::shared_ptr<WorkspaceState> state, std::string fileID,
                                           std::function<void()> open)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      state_(std::move(state)),
      fileID_(std::move(fileID)),
      action_(std::move(open))
{
    WorkspaceStyle::installForDefaultDisplay();
    set_size_request(kWidth, -1);
    set_halign(Gtk::Align::START);
    // At 360 px wide, a margin of 20 on both sides leaves 320 px for the labels.
    content_.set_margin(20);
    append(content_);
    open_.set_label(std::string(kLinkPreviewOpenTitle));
    open_.set_halign(Gtk::Align::START);
    open_.signal_clicked().connect([this] {
        if (action_) action_();
    });
    if (state_) {
        for (auto* signal : {&state_->libraryTree.changed(), &state_->discovery.changed(),
                             &state_->discoveryLoading.changed(), &state_->summaryTexts.changed()})
            repaint_.follow(*signal);
    }
    repaint();
}

void WorkspaceLinkPreview::repaint()
{
    // Without a state the model comes from empty inputs, so the card can still be painted.
    auto model = state_ ? linkPreviewModel(*state_, fileID_)
                        : linkPreviewModel(nullptr, LibraryDiscovery{}, false, {}, fileID_);
    // painted_ makes the first call go through even if the model equals the default one.
    if (painted_ && model == model_) return;
    model_ = std::move(model);
    painted_ = true;
    while (auto* child = content_.get_first_child()) content_.remove(*child);

    content_.append(*cardLabel(model_.title, {"workspace-size-15", "workspace-semibold"}, 0));
    content_.append(*cardLabel(model_.path, {"workspace-size-11", "workspace-secondary"}, 2));
    if (model_.summary) content_.append(*cardLabel(*model_.summary, {"workspace-size-13"}, 5));
    if (model_.body) {
        if (model_.bodyStyle == LinkPreviewBodyStyle::excerpt)
            content_.append(*cardLabel(*model_.body, {"workspace-size-12", "workspace-secondary"}, 9));
        else
            content_.append(*cardLabel(*model_.body, {"workspace-secondary"}, 0));
    }
    open_.set_sensitive(model_.openEnabled);
    // The button is a member, so clearing the box only detached it; it goes back in last, below
    // the new labels, with its click handler intact.
    content_.append(open_);
}

}  // namespace sorvane::workspace::ui
