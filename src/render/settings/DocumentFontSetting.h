#pragma once

#include "platform/defaults/UserDefaults.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::preview {

/// The font of the document text; raw values are the case names.
enum class DocumentFontSetting {
    system,
    athelas,
    avenirNext,
    charter,
    georgia,
    iowan,
    newYork,
    palatino,
    rounded,
    seravek,
    timesNewRoman,
    monospace,
};

/// Every font, in the order the settings list them.
inline constexpr std::array<DocumentFontSetting, 12> kAllDocumentFonts = {
    DocumentFontSetting::system,   DocumentFontSetting::athelas,  DocumentFontSetting::avenirNext,
    DocumentFontSetting::charter,  DocumentFontSetting::georgia,  DocumentFontSetting::iowan,
    DocumentFontSetting::newYork,  DocumentFontSetting::palatino, DocumentFontSetting::rounded,
    DocumentFontSetting::seravek,  DocumentFontSetting::timesNewRoman, DocumentFontSetting::monospace,
};

std::string_view rawValue(DocumentFontSetting font);
/// The font of a raw value; nothing for any other text.
std::optional<DocumentFontSetting> documentFontFromRawValue(std::string_view raw);

/// The name shown in the settings, localised.
std::string title(DocumentFontSetting font);
/// The value of the page's document-font custom property.
std::string_view cssFontStack(DocumentFontSetting font);

/// The font stored under "Sorvane.documentFont": a raw value gives its font,
/// the older value "serif" gives `newYork`, anything else (and a null store)
/// `system`. Any thread.
DocumentFontSetting currentDocumentFont(const platform::UserDefaults* defaults);

/// Writes the font's raw value; `system` removes the key. Nothing without a
/// store.
void storeDocumentFont(DocumentFontSetting font, platform::UserDefaults* defaults);

}  // namespace sorvane::preview
