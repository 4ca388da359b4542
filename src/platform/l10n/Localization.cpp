#include "platform/l10n/Localization.h"
#include "platform/paths/ResourcePaths.h"

#include <libintl.h>

#include <mutex>

namespace sorvane::platform {

void bindLocalizationDomain(const char* domain, const std::filesystem::path& localeFolder) {
    bindtextdomain(domain, localeFolder.c_str());
    bind_textdomain_codeset(domain, "UTF-8");
}

std::string localizedInDomain(const char* domain, const char* key, const char* comment) {
    if (!comment) return dgettext(domain, key);
    // The form xgettext and pgettext give a message with context:
    // context, EOT, text. dgettext answers its argument when nothing matched.
    std::string composed = std::string(comment) + '\004' + key;
    const char* translated = dgettext(domain, composed.c_str());
    return translated == composed.c_str() ? std::string(key) : std::string(translated);
}

std::string localized(const char* key, const char* comment) {
    static std::once_flag bound;
    std::call_once(bound, [] { bindLocalizationDomain(kLocalizationDomain, resourcePath("locale")); });
    return localizedInDomain(kLocalizationDomain, key, comment);
}

}  // namespace sorvane::platform
