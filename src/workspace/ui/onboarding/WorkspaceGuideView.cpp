/*
 * Builds the guide as one scrolled column, from the header with the library's name down to the
 * closing notes. Fixed texts come from constants and the actions from the guide's model functions;
 * the code here places them and connects the clicks. The page is built once from the current
 * state, and afterwards only the header and the search card's description follow changes. The
 * handlers hold the state by reference, so it has to outlive the page.
 */
#include "workspace/ui/onboarding/OnboardingStyle.h"
#include "workspace/ui/onboarding/OnboardingViews.h"
#include "workspace/ui/onboarding/core/GuideScreenModel.h"
#include "workspace/ui/settingswindow/WorkspacePaneParts.h"
#include "workspace/ui/style/WorkspaceSymbols.h"

#include <sigc++/adaptors/track_obj.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

namespace sorvane::workspace::ui {

namespace {

Gtk::Label* label(std::string_view value, std::initializer_list<const char*> classes)
{
    auto* label = Gtk::make_managed<Gtk::Label>(std::string(value));
    label->set_xalign(0);
    label->set_halign(Gtk::Align::START);
    label->set_wrap(true);
    // A word too wide for the line, such as a long folder name, is broken inside the word, so it
    // cannot force the page wider.
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    for (const char* name : classes) label->add_css_class(name);
    return label;
}

// The classes go to the icon as well as the text, so a colour class tints both alike.
Gtk::Box* iconLabel(const std::string& iconName, std::string_view value, std::initializer_list<const char*> classes)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(iconName);
    for (const char* name : classes) icon->add_css_class(name);
    row->append(*icon);
    row->append(*label(value, classes));
    return row;
}

// An empty box that takes the spare width of a row and pushes what follows to the far end. The
// minimum keeps a gap when no width is spare.
Gtk::Box* hspace(int minimum = 0)
{
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_size_request(minimum, -1);
    space->set_hexpand(true);
    return space;
}

// One step of the guide with a line below it. The line belongs to the step, so the last step ends
// with one too.
Gtk::Widget* stepRow(WorkspaceState& state, const GuideStep& step)
{
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    row->set_margin_top(24);
    row->set_margin_bottom(24);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(std::string(step.iconName));
    icon->set_pixel_size(22);
    // A slot of at least 30 around the 22 pixel icon makes the texts of the steps start at the
    // same place.
    icon->set_size_request(30, -1);
    icon->add_css_class("sv-secondary");
    row->append(*icon);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    texts->append(*label(step.title, {"sv-guide-prompt"}));
    texts->append(*label(step.description, {"sv-body", "sv-secondary"}));
    row->append(*texts);
    row->append(*hspace(16));
    // The pane is copied into the handler, so the step is not needed after this call. The state is
    // held by reference and is needed for as long as the link exists.
    auto* link = makeWorkspaceLink(step.linkText, [&state, pane = step.pane] { openSettingsOnPane(state, pane); });
    // The name is derived from the pane, so two steps leading to the same pane would share one
    // name.
    link->set_name(std::string("guide-") + std::string(rawValue(step.pane)));
    row->append(*link);
    column->append(*row);
    column->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    return column;
}

}  // namespace

Gtk::Widget* makeGuideView(WorkspaceState& state)
{
    installOnboardingStyle();
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_name("guide-view");
    scroll->add_css_class("sv-onboarding");
    // Without horizontal scrolling the content's minimum width becomes the scroller's own, so the
    // wrapping of the labels is what lets the page become narrow.
    scroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroll->set_hexpand(true);
    scroll->set_vexpand(true);

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    stack->set_margin_start(56);
    stack->set_margin_end(56);
    stack->set_margin_top(30);
    stack->set_margin_bottom(30);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header->set_margin_bottom(25);
    // The helper copies the text while it runs, so the view of this temporary string is not used
    // after it is gone. The label is kept in a variable for the refresh below.
    auto* libraryName = label(guideHeaderText(state.folderName.get()), {"sv-welcome-small", "sv-secondary"});
    libraryName->set_name("guide-header");
    header->append(*libraryName);
    header->append(*hspace());
    auto* finish = makeWorkspaceLink(kGuideFinishLink, [&state] { guideFinish(state); });
    finish->set_name("guide-finish");
    header->append(*finish);
    stack->append(*header);

    stack->append(*makePaneTitle(kGuideTitle, kGuideSubtitle));

    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 24);
    card->add_css_class("sv-guide-card");
    auto* cardTexts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 9);
    cardTexts->append(*iconLabel("object-select-symbolic", kGuideSearchReady, {"sv-welcome-small", "sv-secondary"}));
    cardTexts->append(*label(kGuideSearchPrompt, {"sv-guide-prompt"}));
    auto* description = label(guideSearchCardDescription(state.usingSample.get()), {"sv-body", "sv-secondary"});
    description->set_name("guide-card-description");
    cardTexts->append(*description);
    card->append(*cardTexts);
    card->append(*hspace());
    auto* trySearch = Gtk::make_managed<Gtk::Button>(std::string(kGuideSearchButton));
    trySearch->set_name("guide-try-search");
    trySearch->add_css_class("sv-welcome-open");
    trySearch->add_css_class("suggested-action");
    // Without this the button would be stretched to the height of the texts beside it.
    trySearch->set_valign(Gtk::Align::CENTER);
    trySearch->signal_clicked().connect([&state] { guideTrySearch(state); });
    card->append(*trySearch);
    stack->append(*card);

    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    heading->set_margin_top(30);
    heading->set_margin_bottom(8);
    heading->append(*label(kGuideSectionHeading, {"sv-guide-heading"}));
    heading->append(*hspace());
    heading->append(*label(kGuideSectionNote, {"sv-welcome-small", "sv-secondary"}));
    stack->append(*heading);

    // The steps come from the model's array, so a new entry there appears here with its link and
    // needs no change to this view.
    for (const GuideStep& step : kGuideSteps) stack->append(*stepRow(state, step));

    auto* more = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 22);
    more->set_margin_top(22);
    more->append(*label(kGuideMoreLabel, {"sv-body", "sv-secondary"}));
    auto* sync = makeWorkspaceLink(kGuideSyncLink, [&state] { openSettingsOnPane(state, WorkspaceSettingsPane::sync); });
    sync->set_name("guide-sync");
    more->append(*sync);
    auto* stars = makeWorkspaceLink(kGuideStarsLink, [&state] { openSettingsOnPane(state, WorkspaceSettingsPane::stars); });
    stars->set_name("guide-stars");
    more->append(*stars);
    stack->append(*more);

    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_size_request(-1, 70);
    // The gap is at least 70 and also takes any spare height, which keeps the closing notes at the
    // bottom of a tall window.
    space->set_vexpand(true);
    stack->append(*space);
    stack->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    auto* hint = iconLabel(workspaceIconName("questionmark.circle"), kGuideReopenHint, {"sv-welcome-small", "sv-secondary"});
    hint->set_margin_top(16);
    stack->append(*hint);
    auto* note = makeDemoNote(kGuideDemoNote);
    note->set_margin_top(10);
    stack->append(*note);

    // Both labels were given their texts when they were made, so this runs only on changes. It
    // rewrites both whichever value changed, which lets the two signals share it.
    const auto refresh = [libraryName, description, &state] {
        libraryName->set_text(guideHeaderText(state.folderName.get()));
        description->set_text(std::string(guideSearchCardDescription(state.usingSample.get())));
    };
    // The state can outlive the page, and a bare lambda would then be called with pointers to
    // destroyed labels. Tracking the scroller, which contains them, ends the connection when it is
    // destroyed.
    state.folderName.changed().connect(sigc::track_object(refresh, *scroll));
    state.usingSample.changed().connect(sigc::track_object(refresh, *scroll));

    // The finished column is put into the scroller last; as a managed widget it then belongs to
    // it.
    scroll->set_child(*stack);
    return scroll;
}

}  // namespace sorvane::workspace::ui
