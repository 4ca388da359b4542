/*
 * Holds a page script that tells the host where the pointer should be a hand and where a text
 * beam. It works in two stages: a rebuild measures the article and caches rectangles in document
 * coordinates, and a post shifts them by the scroll position, drops those outside the viewport and
 * sends the rest. Scrolling the page needs only a post, but scrolling an inner box changes what is
 * clipped and so needs a rebuild.
 */
#include "glimpsa/ui/CursorRegionScript.h"

namespace sorvane::glimpsa::ui {

// The message is one flat list of entries such as ['pointer', x, y, w, h], in viewport
// coordinates, and it replaces the earlier picture: a page without an article sends an empty list.
// Pointer areas go first and are cut out of the text areas, so the two kinds do not overlap. For
// example, text at x 0 to 100 with a link at x 40 to 60 of the same height becomes two text
// pieces, 0 to 40 and 60 to 100. At most 4096 entries are sent, and text is dropped before pointer
// areas.
std::string_view cursorRegionScript()
{
    // Work is gathered per animation frame: repeated requests share one pending rebuild, and a
    // rebuild cancels a pending post because it normally ends with its own. Each rectangle is cut
    // by the clipping boxes from its element up to the article, and one with no area left is
    // skipped. A pointer element starts at its parent, since its own overflow does not clip its
    // own box, while text starts at the element that holds it. The load, error and toggle
    // listeners use the capture phase because those events do not bubble. The script must not
    // contain the raw string's closing delimiter.
    static constexpr std::string_view kScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velmoraCursorRegions;
  if (!handler) return;
  const LIMIT = 4096;
  const POINTER = 'a[href], button:not([disabled]), summary, [role="button"], ' +
    'input[type="checkbox"]:not([disabled]), input[type="radio"]:not([disabled]), .md-code-copy';
  const NOT_TEXT = 'a, button, input, select, textarea, summary, [role="button"], .md-code-copy, .mermaid-stage';
  let cache = { pointer: [], text: [] };
  let rebuildFrame = 0, postFrame = 0, observed = null;
  const observer = window.ResizeObserver ? new ResizeObserver(() => scheduleRebuild()) : null;

  const rendered = (el) => {
    const style = getComputedStyle(el);
    return style.display !== 'none' && style.visibility !== 'hidden' && style.pointerEvents !== 'none';
  };
  const clips = (style) => /(auto|scroll|hidden|clip|overlay)/.test(style.overflowX + ' ' + style.overflowY);
  function clipped(rect, from, article) {
    let r = { x: rect.left, y: rect.top, w: rect.width, h: rect.height };
    for (let el = from; el; el = el.parentElement) {
      const style = getComputedStyle(el);
      if (clips(style)) {
        const box = el.getBoundingClientRect();
        const left = box.left + el.clientLeft, top = box.top + el.clientTop;
        if (/(auto|scroll|hidden|clip|overlay)/.test(style.overflowX)) {
          const x1 = Math.max(r.x, left), x2 = Math.min(r.x + r.w, left + el.clientWidth);
          r.x = x1; r.w = x2 - x1;
        }
        if (/(auto|scroll|hidden|clip|overlay)/.test(style.overflowY)) {
          const y1 = Math.max(r.y, top), y2 = Math.min(r.y + r.h, top + el.clientHeight);
          r.y = y1; r.h = y2 - y1;
        }
        if (r.w <= 0 || r.h <= 0) return null;
      }
      if (el === article) break;
    }
    return { x: r.x + scrollX, y: r.y + scrollY, w: r.w, h: r.h };
  }
  function rebuild() {
    rebuildFrame = 0;
    if (postFrame) { cancelAnimationFrame(postFrame); postFrame = 0; }
    const article = document.querySelector('article.markdown-body');
    if (observer && article !== observed) {
      if (observed) observer.unobserve(observed);
      if (article) observer.observe(article);
      observed = article;
    }
    cache = { pointer: [], text: [] };
    if (!article) { handler.postMessage([]); return; }
    for (const el of article.querySelectorAll(POINTER)) {
      if (!rendered(el) || el.getAttribute('aria-disabled') === 'true') continue;
      for (const rect of el.getClientRects()) {
        const r = clipped(rect, el.parentElement, article);
        if (r) cache.pointer.push(r);
      }
    }
    const walker = document.createTreeWalker(article, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement;
      if (!parent || !node.textContent.trim() || parent.closest(NOT_TEXT) || !rendered(parent)) continue;
      const style = getComputedStyle(parent);
      if (style.userSelect === 'none' || style.webkitUserSelect === 'none') continue;
      range.selectNodeContents(node);
      for (const rect of range.getClientRects()) {
        const r = clipped(rect, parent, article);
        if (r) cache.text.push(r);
      }
    }
    post();
  }
  function subtract(rect, cuts) {
    let pieces = [rect];
    for (const c of cuts) {
      const next = [];
      for (const p of pieces) {
        const x1 = Math.max(p.x, c.x), y1 = Math.max(p.y, c.y);
        const x2 = Math.min(p.x + p.w, c.x + c.w), y2 = Math.min(p.y + p.h, c.y + c.h);
        if (x2 <= x1 || y2 <= y1) { next.push(p); continue; }
        if (y1 > p.y) next.push({ x: p.x, y: p.y, w: p.w, h: y1 - p.y });
        if (y2 < p.y + p.h) next.push({ x: p.x, y: y2, w: p.w, h: p.y + p.h - y2 });
        if (x1 > p.x) next.push({ x: p.x, y: y1, w: x1 - p.x, h: y2 - y1 });
        if (x2 < p.x + p.w) next.push({ x: x2, y: y1, w: p.x + p.w - x2, h: y2 - y1 });
      }
      pieces = next;
    }
    return pieces;
  }
  function post() {
    postFrame = 0;
    const width = document.documentElement.clientWidth, height = document.documentElement.clientHeight;
    const visible = (list) => list.map((r) => ({ x: r.x - scrollX, y: r.y - scrollY, w: r.w, h: r.h }))
      .filter((r) => r.x < width && r.y < height && r.x + r.w > 0 && r.y + r.h > 0);
    const pointers = [];
    for (const r of visible(cache.pointer)) {
      for (const piece of subtract(r, pointers)) if (pointers.length < LIMIT) pointers.push(piece);
    }
    const entries = pointers.map((r) => ['pointer', r.x, r.y, r.w, r.h]);
    for (const r of visible(cache.text)) {
      for (const piece of subtract(r, pointers)) {
        if (entries.length >= LIMIT) break;
        entries.push(['text', piece.x, piece.y, piece.w, piece.h]);
      }
    }
    handler.postMessage(entries);
  }
  function scheduleRebuild() { if (!rebuildFrame) rebuildFrame = requestAnimationFrame(rebuild); }
  function schedulePost() { if (!rebuildFrame && !postFrame) postFrame = requestAnimationFrame(post); }
  addEventListener('resize', scheduleRebuild);
  document.addEventListener('DOMContentLoaded', scheduleRebuild, { once: true });
  for (const name of ['load', 'error', 'toggle']) document.addEventListener(name, scheduleRebuild, true);
  for (const name of ['velmora-math-rendered', 'velmora-hljs-rendered', 'velmora-mermaid-rendered'])
    document.addEventListener(name, scheduleRebuild);
  document.addEventListener('scroll', (event) => {
    const t = event.target;
    if (t === document || t === document.scrollingElement || t === document.documentElement || t === document.body)
      schedulePost();
    else
      scheduleRebuild();
  }, true);
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(scheduleRebuild);
  scheduleRebuild();
})();
)JS";
    // The view refers to a literal with static lifetime, so callers may keep it.
    return kScript;
}

}  // namespace sorvane::glimpsa::ui
