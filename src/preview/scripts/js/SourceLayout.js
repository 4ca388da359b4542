// Maps between page y and Markdown source lines through the source positions
// of the rendered blocks. request "anchor": the source anchor at page y
// `value`; request "position": the page y of source position `value`.
// A block's box is its content box (padding left out) in page pixels; a
// block that takes no room is not counted. Only the blocks an answer can
// depend on are measured: a long page has thousands of them.
(function (request, value) {
  'use strict';
  var offset = window.scrollY || document.documentElement.scrollTop || 0;

  // Every element with a whole source range, in document order, unmeasured.
  function sourceBlocks() {
    var blocks = [];
    document.querySelectorAll('[data-source-start]').forEach(function (el) {
      var start = Number(el.getAttribute('data-source-start'));
      var end = Number(el.getAttribute('data-source-end'));
      if (!isFinite(start) || !isFinite(end) || el.getAttribute('data-source-end') === null) return;
      blocks.push({ el: el, start: start, end: end + 1, order: blocks.length });
    });
    return blocks;
  }

  // The border box, page pixels; false for a block that takes no room.
  function measureBox(b) {
    if (b.box === undefined) {
      var rect = b.el.getBoundingClientRect();
      b.box = rect.width > 0 && rect.height > 0 ? { top: rect.top + offset, height: rect.height } : false;
    }
    return b.box;
  }

  // The content box: top, height and bottom, once measured.
  function measure(b) {
    if (b.top === undefined) {
      var box = measureBox(b);
      var paddingTop = 0;
      var paddingBottom = 0;
      try {
        var style = window.getComputedStyle(b.el);
        paddingTop = parseFloat(style.paddingTop) || 0;
        paddingBottom = parseFloat(style.paddingBottom) || 0;
      } catch (e) {}
      b.top = box.top + paddingTop;
      b.height = Math.max(box.height - paddingTop - paddingBottom, 1);
      b.bottom = b.top + b.height;
    }
    return b;
  }

  // Page order: by top, then by first line, then as in the document.
  function pageOrder(a, b) {
    return a.top - b.top || a.start - b.start || a.order - b.order;
  }

  function clamp01(x) {
    return Math.min(Math.max(x, 0), 1);
  }

  function measuredInPageOrder(blocks) {
    return blocks.filter(measureBox).map(measure).sort(pageOrder);
  }

  // Where y lies between two blocks that hold none of it.
  function anchorBetween(blocks, y) {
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

  function anchorAt(y) {
    var blocks = sourceBlocks().filter(measureBox);
    if (blocks.length === 0) return null;
    // A content box starts at or below its border box, and ends at most a
    // pixel below it (a content box is at least a pixel high).
    var first = blocks.reduce(function (a, b) { return b.box.top < a.box.top ? b : a; });
    measure(first);
    blocks.forEach(function (b) {
      if (b.box.top <= first.top && pageOrder(measure(b), first) < 0) first = b;
    });
    if (y < first.top) return { position: first.start, gap: first.top - y };
    var around = blocks.filter(function (b) { return b.box.top <= y + 0.5 && b.box.top + b.box.height + 1 >= y - 0.5; });
    var best = null;
    around.map(measure).sort(pageOrder).forEach(function (b) {
      if (b.top <= y + 0.5 && b.bottom >= y - 0.5) {
        if (!best || b.height < best.height || (b.height === best.height && b.start > best.start)) best = b;
      }
    });
    if (best) {
      var progress = clamp01((y - best.top) / best.height);
      return { position: best.start + progress * (best.end - best.start), gap: 0 };
    }
    return anchorBetween(measuredInPageOrder(blocks), y);
  }

  function yOf(position) {
    var blocks = sourceBlocks();
    // The blocks whose lines hold the position; the innermost one that takes
    // room wins.
    var best = null;
    blocks.filter(function (b) { return b.start <= position && position < b.end && measureBox(b); })
      .map(measure).sort(pageOrder).forEach(function (b) {
        var span = b.end - b.start;
        if (!best || span < best.end - best.start || (span === best.end - best.start && b.height < best.height)) best = b;
      });
    if (best) {
      var span = best.end - best.start;
      var progress = span > 0 ? clamp01((position - best.start) / span) : 0;
      return best.top + progress * best.height;
    }
    var measured = measuredInPageOrder(blocks);
    if (measured.length === 0) return null;
    var ordered = measured.slice().sort(function (a, b) { return a.start - b.start || a.top - b.top || a.order - b.order; });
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
