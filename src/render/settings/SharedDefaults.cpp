/*
 * Opens the two preference domains through the platform layer, asking it again on each call, and
 * falls back to the application's own domain when the shared suite is null.
 */
#include "render/settings/SharedDefaults.h"

namespace sorvane::preview {

std::shared_ptr<platform::UserDefaults> sharedDefaultsSuite() {
    return platform::openDefaultsDomain(platform::kSharedSuiteDomain);
}

std::shared_ptr<platform::UserDefaults> standardDefaults() {
    return platform::openDefaultsDomain(platform::kApplicationDefaultsDomain);
}

std::shared_ptr<platform::UserDefaults> suiteOrStandardDefaults() {
    if (auto suite = sharedDefaultsSuite()) return suite;
    return standardDefaults();
}

}  // namespace sorvane::preview
