/*
 * Turns a failed install into localised text, chosen by kind and completed with the system's
 * reason where there is one.
 */
#include "app/launch/CommandLineToolInstallError.h"

#include "platform/l10n/Localization.h"

#include <fmt/format.h>

namespace sorvane::app {

std::string CommandLineToolInstallError::message() const {
    switch (kind) {
    case Kind::bundledToolMissing:
        return SV_L10N("The bundled Sorvane CLI could not be found.", "CLI installer error");
    case Kind::installerScriptWriteFailed:
        // The translated template is known only at run time, so fmt cannot check it while
        // compiling; a missing reason leaves the placeholder empty.
        return fmt::format(fmt::runtime(SV_L10N("Failed to write CLI installer script: {}", "CLI installer error")),
                           detail.value_or(""));
    case Kind::terminalAutomationFailed:
        if (detail && !detail->empty()) {
            return fmt::format(fmt::runtime(SV_L10N("Running the installer in a terminal failed: {}", "CLI installer error")),
                               *detail);
        }
        return SV_L10N("Running the installer in a terminal failed.", "CLI installer error");
    }
    return {};
}

}  // namespace sorvane::app
