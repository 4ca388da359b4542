/*
 * Joins three fixed text blocks with the parts that vary (policy, label, drawing and nonce) into
 * one HTML page. diagramPageHTML does the joining and calls the other helpers for the parts; the
 * blocks are cut in the middle of attributes, so their order and the quotes at their ends must
 * match. Once loaded, the page's script takes over the svg element and keeps one scale and one
 * offset, which fitting, zooming and dragging change. The window title is made separately but
 * shares its fallback text with the page's label.
 */
#include "document/popups/core/DiagramPage.h"

#include "platform/l10n/Localization.h"

#include <algorithm>
#include <cctype>

namespace sorvane::document::popups {

namespace {

// Ends inside an open, double-quoted attribute that the policy text fills; the policy's own quotes
// are single ones and do not end it.
constexpr std::string_view kPageHead = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content=")";

// Closes the policy attribute first and ends inside the stage's aria-label. The script's
// arithmetic needs `transform-origin: 0 0`: a drawing point p appears at tx + p * scale.
constexpr std::string_view kPageStyle = R"(">
<style>
html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; color-scheme: light dark; background: #ffffff; }
@media (prefers-color-scheme: dark) { html, body { background: #1e1e1e; } }
.stage { position: absolute; inset: 0; overflow: hidden; cursor: grab; touch-action: none; user-select: none; }
.stage.dragging { cursor: grabbing; }
.stage svg { position: absolute; left: 0; top: 0; display: block; transform-origin: 0 0; max-width: none; }
</style>
</head>
<body>
<div class="stage" role="img" aria-label=")";

// fit() never enlarges: a 2000 × 1000 drawing on a 1048 × 648 stage gets scale 0.5, tx 24, ty 74
// and a lower zoom limit of 0.05. It also runs on resize, which drops the reader's zoom and pan.
// zoom() keeps the point under the pointer still: from scale 1 to 2 at x 100 with tx 0, tx becomes
// -100 and the point lands at -100 + 200 = 100. Distances are capped at 40, so one event changes
// the scale by at most exp(0.6), about 1.8 times. One pointer drags at a time; others are ignored
// until it ends.
constexpr std::string_view kPageScript = R"(
(() => {
  // The diagram is a copy drawn for the scheme the page opens in; it cannot
  // follow a later switch, so neither does the background behind it.
  const dark = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches;
  for (const element of [document.documentElement, document.body]) {
    element.style.colorScheme = dark ? 'dark' : 'light';
    element.style.background = dark ? '#1e1e1e' : '#ffffff';
  }
  const stage = document.querySelector('.stage');
  const svg = stage && stage.querySelector('svg');
  if (!svg) return;
  const box = svg.viewBox && svg.viewBox.baseVal;
  const naturalWidth = (box && box.width) || parseFloat(svg.getAttribute('width')) || 1;
  const naturalHeight = (box && box.height) || parseFloat(svg.getAttribute('height')) || 1;
  svg.setAttribute('width', naturalWidth + 'px');
  svg.setAttribute('height', naturalHeight + 'px');
  svg.removeAttribute('style');
  let scale = 1;
  let minScale = 0.1;
  let tx = 0;
  let ty = 0;
  let drag = null;
  const apply = () => {
    svg.style.transform = 'translate(' + tx + 'px, ' + ty + 'px) scale(' + scale + ')';
  };
  const fit = () => {
    const availableWidth = Math.max(1, stage.clientWidth - 48);
    const availableHeight = Math.max(1, stage.clientHeight - 48);
    scale = Math.min(1, availableWidth / naturalWidth, availableHeight / naturalHeight);
    minScale = Math.min(0.1, scale / 10);
    tx = (stage.clientWidth - naturalWidth * scale) / 2;
    ty = (stage.clientHeight - naturalHeight * scale) / 2;
    apply();
  };
  const zoom = (distance, x, y) => {
    const magnitude = Math.min(Math.abs(distance), 40);
    const old = scale;
    let next = Math.exp(-Math.sign(distance) * magnitude * 0.015) * old;
    next = Math.max(minScale, Math.min(8, next));
    tx = x - (x - tx) * next / old;
    ty = y - (y - ty) * next / old;
    scale = next;
    apply();
  };
  window.velmoraReset = fit;
  window.velmoraZoom = zoom;
  window.addEventListener('keydown', (event) => {
    if (event.code === 'Space' || event.key === ' ') {
      event.preventDefault();
      fit();
    }
  });
  stage.addEventListener('wheel', (event) => {
    event.preventDefault();
    const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? stage.clientHeight : 1;
    const rect = stage.getBoundingClientRect();
    zoom(event.deltaY * unit, event.clientX - rect.left, event.clientY - rect.top);
  }, { passive: false });
  stage.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || drag) return;
    stage.setPointerCapture(event.pointerId);
    drag = { id: event.pointerId, x: event.clientX, y: event.clientY };
    stage.classList.add('dragging');
  });
  stage.addEventListener('pointermove', (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    tx += event.clientX - drag.x;
    ty += event.clientY - drag.y;
    drag.x = event.clientX;
    drag.y = event.clientY;
    apply();
  });
  const endDrag = (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    drag = null;
    stage.classList.remove('dragging');
  };
  stage.addEventListener('pointerup', endDrag);
  stage.addEventListener('pointercancel', endDrag);
  window.addEventListener('resize', fit);
  fit();
})();
</script>
</body>
</html>
)";

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // The length test comes first because std::equal reads as many characters of `text` as
    // `prefix` has.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // std::tolower is undefined for negative values, which a plain char can hold for
               // bytes outside ASCII, hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// `needle` starts with '<': the text between two '<' is copied whole.
std::string replacedIgnoringCase(std::string_view text, std::string_view needle, std::string_view replacement) {
    std::string out;
    out.reserve(text.size() + 64);
    // End of the input already dealt with. For "a<SCRIPT>b" and the needle "<script", the match at
    // 1 writes "a" and the replacement and moves this to 8; the final append adds ">b".
    std::size_t copied = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (!startsWithIgnoringCase(text.substr(at), needle)) continue;
        out.append(text, copied, at - copied);
        out += replacement;
        copied = at + needle.size();
        // The loop searches from at + 1, so this resumes exactly at the first character after the
        // match.
        at = copied - 1;
    }
    out.append(text, copied, std::string_view::npos);
    return out;
}

// Serves both as the title without a heading and as the page's accessible label.
std::string diagramLabel() { return SV_L10N("Mermaid diagram", "Mermaid diagram popup window title"); }

}  // namespace

std::string diagramWindowTitle(const std::optional<std::string>& heading) {
    if (heading && !heading->empty()) {
        std::string format = SV_L10N("%@ — Mermaid diagram",
                                     "Mermaid diagram popup window title with the nearest markdown heading for context");
        const auto slot = format.find("%@");
        // A translation without the placeholder is used unchanged, and the heading is then left
        // out.
        if (slot == std::string::npos) return format;
        return format.replace(slot, 2, *heading);
    }
    return diagramLabel();
}

std::string sanitizedSVG(std::string_view svg) {
    // The inner call rewrites opening tags and the outer one closing tags. Neither needle matches
    // the other's tag, because of the slash, and the replacements contain no '<' for the second
    // pass to find. Only the start of the tag name is compared, so a longer name such as
    // "<scripts" is rewritten too.
    return replacedIgnoringCase(replacedIgnoringCase(svg, "<script", "&lt;script"), "</script", "&lt;/script");
}

std::string escapedHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the & of a reference just written is not escaped again: "a<b"
    // becomes "a&lt;b". Bytes of multi-byte UTF-8 characters match no case and pass through.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string diagramContentSecurityPolicy(std::string_view nonce) {
    // default-src is the fallback for the resource kinds not listed, such as fonts and
    // connections. The page's style block carries no nonce and so needs 'unsafe-inline'. The nonce
    // is inserted unescaped, here and in the script tag, so it must contain no quotes.
    return "default-src 'none'; script-src 'nonce-" + std::string(nonce) +
           "'; style-src 'unsafe-inline'; img-src data:";
}

std::string diagramPageHTML(std::string_view svg, std::string_view nonce) {
    std::string page;
    // The extra 256 is room for the policy, label, nonce and joining tags; the string still grows
    // if they need more.
    page.reserve(svg.size() + kPageHead.size() + kPageStyle.size() + kPageScript.size() + 256);
    page += kPageHead;
    page += diagramContentSecurityPolicy(nonce);
    page += kPageStyle;
    page += escapedHTML(diagramLabel());
    page += "\">";
    page += sanitizedSVG(svg);
    // The script comes after the drawing because it runs as soon as it is parsed and returns early
    // if the stage holds no svg.
    page += "</div>\n<script nonce=\"";
    page += nonce;
    page += "\">";
    page += kPageScript;
    return page;
}

}  // namespace sorvane::document::popups
