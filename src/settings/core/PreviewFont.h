#pragma once

#include "render/settings/DocumentFontSetting.h"

#include <string>

namespace sorvane::settings {

/// The font families that show a document-font setting in the theme screens,
/// as a Pango family list ("Georgia, serif"): the page's own CSS font stack
/// with its generic names given as fontconfig's aliases (system-ui and
/// ui-rounded as sans-serif, ui-serif as serif, ui-monospace as monospace;
/// the other platform's private system names left out), so that a sample and
/// the page resolve to the same face. No weight is implied.
std::string previewFontFamilies(preview::DocumentFontSetting font);

/// The one face fontconfig picks for previewFontFamilies(font), as
/// `fc-match` does: the family name the theme screens then draw with, so the
/// sample never falls back differently from the page. The family list itself
/// when fontconfig has no answer. Answers are kept for the process. Any
/// thread.
std::string previewFontFace(preview::DocumentFontSetting font);

}  // namespace sorvane::settings
