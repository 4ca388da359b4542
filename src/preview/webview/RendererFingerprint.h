#pragma once

#include <optional>

namespace sorvane::preview {

/// The renderer scripts a loaded page carries (math, Mermaid, code
/// highlighting), taken from the flags of the page that was loaded.
struct RendererFingerprint {
    bool math = false;
    bool mermaid = false;
    bool code = false;

    bool operator==(const RendererFingerprint&) const = default;

    /// True when this page carries every renderer that `needed` asks for.
    bool covers(const RendererFingerprint& needed) const {
        return (!needed.math || math) && (!needed.mermaid || mermaid) && (!needed.code || code);
    }
};

/// Whether new content needing `needed` can replace the article of the
/// loaded page in place: only a finished page that carries every needed
/// renderer; otherwise the whole page is loaded.
inline bool canUpdateInPlace(bool isPageReady, const std::optional<RendererFingerprint>& loaded,
                             const RendererFingerprint& needed) {
    return isPageReady && loaded && loaded->covers(needed);
}

}  // namespace sorvane::preview
