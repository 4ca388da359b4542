/*
 * Holds the panel's highlights and builds the address of the release page. The two functions share
 * no state. The highlights are assembled anew on every call, while the address takes its version
 * from kWhatsNewVersion, so the texts here and the constants in the header have to change together
 * for a new release.
 */
#include "document/popups/core/WhatsNewRelease.h"

#include "platform/l10n/Localization.h"

namespace sorvane::document::popups {

std::vector<WhatsNewFeature> makeWhatsNewFeatures() {
    // Each entry fills WhatsNewFeature by position: id, symbol, title, detail. All four are
    // strings, so swapped values would still compile.
    return {
        {"epub-export", "book.closed", SV_L10N("Export as EPUB", "What's New feature title"),
         SV_L10N("Turn long documents into a book for your e-book reader, with a table of contents and resizable "
                 "text.",
                 "What's New feature description")},
        {"japanese-persian-translations", "character.bubble",
         SV_L10N("Now in Japanese and Persian", "What's New feature title"),
         SV_L10N("Sorvane speaks two more languages, with every menu, setting, and dialog translated.",
                 "What's New feature description")},
        {"faster-first-window", "bolt", SV_L10N("Documents open faster", "What's New feature title"),
         SV_L10N("Your document opens up to 2× faster, before anything else loads.", "What's New feature description")},
        {"expand-tables", "arrow.up.left.and.arrow.down.right",
         SV_L10N("Expand tables in a window", "What's New feature title"),
         SV_L10N("Choose Expand Table to open a wide table in its own window.", "What's New feature description")},
        {"instant-auto-save", "clock.arrow.circlepath", SV_L10N("Instant auto save", "What's New feature title"),
         SV_L10N("Choose Instant in Settings → General to save two seconds after you stop typing.",
                 "What's New feature description")},
    };
}

std::optional<std::string> releaseNotesURL(const std::optional<std::string>& projectAddress) {
    if (!projectAddress || projectAddress->empty()) return std::nullopt;
    // The address is joined as it stands, so it has to come without a closing slash.
    return *projectAddress + "/releases/tag/v" + std::string(kWhatsNewVersion);
}

}  // namespace sorvane::document::popups
