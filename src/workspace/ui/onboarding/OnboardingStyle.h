#pragma once

namespace sorvane::workspace::ui {

/// Installs the style sheet of the welcome screen and the guide on the
/// default display, once. Main thread.
void installOnboardingStyle();

}  // namespace sorvane::workspace::ui
