#pragma once

#include <filesystem>
#include <string>

// Localised texts, looked up by their English text. The English text is the
// key and the answer when no translation exists, so untranslated builds and
// languages read correctly without any catalog.
//
// Catalogs are GNU gettext message catalogs of the domain "sorvane", installed
// as <resource folder>/locale/<language>/LC_MESSAGES/sorvane.mo. The comment
// of each text goes to translators as the message context, which also keeps
// apart equal English words that need different translations ("Open" the
// verb in a menu, "Open" a state in a list). Extract with (one line)
//
//   xgettext --language=C++ --from-code=UTF-8 --keyword=SV_L10N:1,2c
//            --package-name=sorvane --output=po/sorvane.pot <sources>
//
// which writes each SV_L10N(key, comment) as msgctxt "<comment>" plus
// msgid "<key>". Both arguments must therefore be string literals.
//
// gettext follows the process locale: the program calls setlocale(LC_ALL, "")
// at start-up (gtk_init does), and LANGUAGE may list the languages to try.

namespace sorvane::platform {

inline constexpr const char* kLocalizationDomain = "sorvane";

/// The translation of `key` for the current language in the application's
/// catalogs, or `key` itself. The first call binds the domain to
/// resourcePath("locale") with UTF-8 output. Any thread; never fails.
std::string localized(const char* key, const char* comment);

/// The lower layer: binds gettext `domain` to `localeFolder` (UTF-8 output).
/// Process-wide; call before the domain's first lookup.
void bindLocalizationDomain(const char* domain, const std::filesystem::path& localeFolder);

/// The translation of `key` with context `comment` in `domain`, or `key`.
/// A null comment looks the key up without context.
std::string localizedInDomain(const char* domain, const char* key, const char* comment);

}  // namespace sorvane::platform

/// A localised text; `key` is the English text and `comment` explains it to
/// translators (both string literals, so that xgettext finds them).
#define SV_L10N(key, comment) ::sorvane::platform::localized(key, comment)
