#pragma once

#include "platform/defaults/UserDefaults.h"
#include "preview/core/AppearanceMode.h"

#include <functional>
#include <string>
#include <string_view>

namespace sorvane::glimpsa {

// ---- The preview plug-in's page ---------------------------------------------------
//
// One Markdown file to one self-contained page with the application's
// rendering passes and the reading settings of the shared suite. The page
// differs from the document window's on purpose: the colour scheme is forced
// by an attribute, there is no base element (the page is loaded from a
// string), the libraries are written inline and the article is filled in
// before they run. Pure apart from once-built constant texts; any thread;
// never fails.

/// Builds the page. `suite` is the shared suite (null: every setting at its
/// default); only the document font, the reading layout, strict line breaks
/// and the text alignment are read from it. `markdown` that is not valid
/// UTF-8 is read with U+FFFD in place of bad bytes.
std::string buildQuickLookPage(std::string_view markdown, bool isDark, const platform::UserDefaults* suite);

/// Tells whether the desktop prefers a dark colour scheme; called only for
/// the automatic appearance.
using SystemPrefersDark = std::function<bool()>;

/// Light gives false, dark true, automatic asks `systemPrefersDark` (no
/// function counts as light).
bool isDarkAppearance(preview::AppearanceMode mode, const SystemPrefersDark& systemPrefersDark);

/// The view window's bottom spacing, inserted right after the first "<head>";
/// a page without one is returned unchanged.
std::string withBottomSpacing(std::string_view page);

}  // namespace sorvane::glimpsa
