/*
 * Holds the style sheet for the welcome screen, its illustration and the guide, and adds it to the
 * default display. The view builders call the install function first and then attach the class
 * names defined in the sheet. The two sides are linked by these strings alone, so a class renamed
 * on one side loses its styling without an error.
 */
#include "workspace/ui/onboarding/OnboardingStyle.h"

#include "workspace/ui/style/DisplayStyle.h"

#include "workspace/ui/settingswindow/WorkspacePaneParts.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace sorvane::workspace::ui {

namespace {

// view_bg_color is the theme's text background; the material of the
// illustration's sidebar and search field is a translucent fill.
constexpr const char* kStyle = R"css(
.sv-onboarding { background-color: @theme_base_color; }
.sv-welcome-title { font-size: 32px; font-weight: 600; letter-spacing: -0.6px; }
.sv-welcome-subtitle { font-size: 15px; }
.sv-welcome-small { font-size: 12px; }
button.sv-welcome-open { background-color: #006be6; color: white; font-size: 14px; padding: 8px 22px; border-radius: 8px; }
.sv-accent-text { color: #006be6; }
.sv-ill-card {
  border-radius: 14px;
  background-color: @theme_base_color;
  box-shadow: 0 10px 22px alpha(black, 0.08), inset 0 0 0 0.6px alpha(black, 0.08);
}
.sv-ill-sidebar { background-color: alpha(@theme_bg_color, 0.8); padding: 14px; }
.sv-ill-selected { background-color: alpha(#006be6, 0.07); border-radius: 7px; padding: 11px; }
.sv-ill-document { background-color: @theme_base_color; padding: 20px; }
.sv-ill-search {
  border-radius: 11px;
  padding: 0 14px;
  background-color: alpha(@theme_bg_color, 0.92);
  box-shadow: 0 4px 10px alpha(black, 0.06), inset 0 0 0 0.6px alpha(black, 0.08);
}
.sv-ill-11 { font-size: 11px; }
.sv-ill-12 { font-size: 12px; }
.sv-ill-13 { font-size: 13px; }
.sv-ill-17 { font-size: 17px; }
.sv-ill-strong { font-weight: 600; }
.sv-guide-card {
  border-radius: 9px;
  padding: 24px;
  background-color: alpha(currentColor, 0.045);
  border: 0.6px solid alpha(currentColor, 0.14);
}
.sv-guide-prompt { font-size: 16px; font-weight: 600; }
.sv-guide-heading { font-size: 15px; font-weight: 600; }
.sv-guide-step-icon { font-size: 22px; }
)css";

}  // namespace

void installOnboardingStyle()
{
    // This runs on every call, before the flag is looked at, so the pane styles are requested even
    // when this sheet is already in place.
    installWorkspacePaneStyle();
    static bool installed = false;
    // The flag takes the result of the attempt: after false the next call tries again, after true
    // the sheet is not added a second time. Access to the flag is not synchronised, so calls have
    // to stay on one thread.
    if (!installed) installed = addStyleToDefaultDisplay(kStyle);
}

}  // namespace sorvane::workspace::ui
