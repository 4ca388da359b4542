// Maps between page y and Markdown source lines through the source positions
// of the rendered blocks. request "anchor": the source anchor at page y
// `value`; request "position": the page y of source position `value`.
(function (request, value) {
  'use strict';
  function collectSourceLayout() {
    var offset = window.scrollY || document.documentElement.scrollTop || 0;
    var blocks = [];
    document.querySelectorAll('[data-source-start]').forEach(function (el) {
      var start = Number(el.getAttribute('data-source-start'));
      var end = Number(el.getAttribute('data-source-end'));
      if (!isFinite(start) || !isFinite(end) || el.getAttribute('data-source-end') === null) return;
      var rect = el.getBoundingClientRect();
      if (rect.width <= 0 || rect.height <= 0) return;
      var paddingTop = 0;
      var paddingBottom = 0;
      try {
        var style = window.getComputedStyle(el);
        paddingTop = parseFloat(style.paddingTop) || 0;
        paddingBottom = parseFloat(style.paddingBottom) || 0;
      } catch (e) {}
      var top = rect.top + offset + paddingTop;
      var height = Math.max(rect.height - paddingTop - paddingBottom, 1);
      blocks.push({ start: start, end: end + 1, top: top, height: height, bottom: top + height });
    });
    blocks.sort(function (a, b) { return a.top - b.top || a.start - b.start; });
    return blocks;
  }

  function clamp01(x) {
    return Math.min(Math.max(x, 0), 1);
  }

  function anchorAt(y) {
    var blocks = collectSourceLayout();
    if (blocks.length === 0) return null;
    if (y < blocks[0].top) return { position: blocks[0].start, gap: blocks[0].top - y };
    var best = null;
    blocks.forEach(function (b) {
      if (b.top <= y + 0.5 && b.bottom >= y - 0.5) {
        if (!best || b.height < best.height || (b.height === best.height && b.start > best.start)) best = b;
      }
    });
    if (best) {
      var progress = clamp01((y - best.top) / best.height);
      return { position: best.start + progress * (best.end - best.start), gap: 0 };
    }
    var previousIndex = 0;
    for (var i = 0; i < blocks.length; i++) {
      if (blocks[i].top <= y + 0.5) previousIndex = i;
    }
    var previous = blocks[previousIndex];
    var next = blocks[previousIndex + 1];
    if (!next || next.top <= previous.top) return { position: previous.end };
    var share = clamp01((y - previous.top) / (next.top - previous.top));
    return { position: previous.start + share * (next.start - previous.start) };
  }

  function yOf(position) {
    var blocks = collectSourceLayout();
    if (blocks.length === 0) return null;
    var best = null;
    blocks.forEach(function (b) {
      if (b.start <= position && position < b.end) {
        var span = b.end - b.start;
        if (!best || span < best.end - best.start || (span === best.end - best.start && b.height < best.height)) best = b;
      }
    });
    if (best) {
      var span = best.end - best.start;
      var progress = span > 0 ? clamp01((position - best.start) / span) : 0;
      return best.top + progress * best.height;
    }
    var ordered = blocks.slice().sort(function (a, b) { return a.start - b.start || a.top - b.top; });
    var previousIndex = -1;
    for (var i = 0; i < ordered.length; i++) {
      if (ordered[i].start <= position) previousIndex = i;
    }
    if (previousIndex < 0) previousIndex = 0;
    var previous = ordered[previousIndex];
    var next = ordered[previousIndex + 1];
    if (!next || next.start <= previous.start) return previous.bottom;
    var share = clamp01((position - previous.start) / (next.start - previous.start));
    return previous.top + share * (next.top - previous.top);
  }

  return request === 'anchor' ? anchorAt(value) : yOf(value);
})
