// Maps between page y and Markdown source lines through the source positions
// of the rendered blocks. request "anchor": the source anchor at page y
// `value`; request "position": the page y of source position `value`.
// A block's box is its content box (padding left out) in page pixels; a
// block that takes no room is not counted. Only the blocks an answer can
// depend on are measured: a long page has thousands of them.
//
// The page's blocks stack in document order (the article, lists and quotes
// are columns), and a block that takes no room holds none that does, so the
// anchor at a page y is found by halving the elements of each level and
// going down into the few that hold y. Should the elements met on the way
// not stack, or a source range not read, the answer comes from every block
// instead.
(function (request, value) {
  'use strict';
  var offset = window.scrollY || document.documentElement.scrollTop || 0;

  // The element's block, unmeasured, or null when it has no whole source range.
  function blockOf(el, order) {
    var start = Number(el.getAttribute('data-source-start'));
    var end = Number(el.getAttribute('data-source-end'));
    if (!isFinite(start) || !isFinite(end) || el.getAttribute('data-source-end') === null) return null;
    return { el: el, start: start, end: end + 1, order: order };
  }

  // Every element with a whole source range, in document order, unmeasured.
  function sourceBlocks() {
    var blocks = [];
    document.querySelectorAll('[data-source-start]').forEach(function (el) {
      var block = blockOf(el, blocks.length);
      if (block) blocks.push(block);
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

  function documentOrder(a, b) {
    if (a.order !== undefined && b.order !== undefined) return a.order - b.order;
    if (a.el === b.el) return 0;
    return a.el.compareDocumentPosition(b.el) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
  }

  // Page order: by top, then by first line, then as in the document.
  function pageOrder(a, b) {
    return a.top - b.top || a.start - b.start || documentOrder(a, b);
  }

  function clamp01(x) {
    return Math.min(Math.max(x, 0), 1);
  }

  function measuredInPageOrder(blocks) {
    return blocks.filter(measureBox).map(measure).sort(pageOrder);
  }

  // A border box that holds y, a pixel's tolerance below.
  function holds(b, y) {
    return b.box.top <= y + 0.5 && b.box.top + b.box.height + 1 >= y - 0.5;
  }

  // The block of smallest content box holding y, of those given.
  function innermostHolding(candidates, y) {
    var best = null;
    candidates.map(measure).sort(pageOrder).forEach(function (b) {
      if (b.top <= y + 0.5 && b.bottom >= y - 0.5) {
        if (!best || b.height < best.height || (b.height === best.height && b.start > best.start)) best = b;
      }
    });
    if (!best) return null;
    var progress = clamp01((y - best.top) / best.height);
    return { position: best.start + progress * (best.end - best.start), gap: 0 };
  }

  // Where y lies between two blocks that hold none of it: the last block
  // in page order that starts at or above it, and the one after.
  function between(previous, next, y) {
    if (!next || next.top <= previous.top) return { position: previous.end };
    var share = clamp01((y - previous.top) / (next.top - previous.top));
    return { position: previous.start + share * (next.start - previous.start) };
  }

  function anchorAmongAll(y) {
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
    var inside = innermostHolding(blocks.filter(function (b) { return holds(b, y); }), y);
    if (inside) return inside;
    var ordered = measuredInPageOrder(blocks);
    var previousIndex = 0;
    for (var i = 0; i < ordered.length; i++) {
      if (ordered[i].top <= y + 0.5) previousIndex = i;
    }
    return between(ordered[previousIndex], ordered[previousIndex + 1], y);
  }

  // The answer from the elements around y only; undefined when they do not
  // stack or a source range does not read.
  function anchorByDescent(y) {
    var unsure = {};
    var records = new Map();

    // An element as a level's entry: a block, or an element holding blocks;
    // null for anything else, which takes no part.
    function entry(el) {
      var found = records.get(el);
      if (found !== undefined) return found;
      var record = null;
      if (el.hasAttribute('data-source-start')) {
        record = blockOf(el);
        if (!record) throw unsure;
        record.isBlock = true;
      } else if (el.firstElementChild && el.querySelector('[data-source-start]')) {
        record = { el: el, isBlock: false };
      }
      if (record && !measureBox(record)) record = null;
      records.set(el, record);
      return record;
    }

    function entryAfter(items, i) {
      for (var j = i + 1; j < items.length; j++) if (entry(items[j])) return j;
      return -1;
    }

    function entryBefore(items, i) {
      for (var j = i - 1; j >= 0; j--) if (entry(items[j])) return j;
      return -1;
    }

    // The last entry whose border box starts at or above y, by halving;
    // -1 for none. The entries met must stack.
    function lastStartingAbove(items, y) {
      var low = 0;
      var high = items.length - 1;
      var found = -1;
      var probes = [];
      while (low <= high) {
        var middle = (low + high) >> 1;
        var i = middle;
        while (i <= high && !entry(items[i])) i++;
        if (i > high) { high = middle - 1; continue; }
        probes.push(i);
        if (entry(items[i]).box.top <= y + 0.5) { found = i; low = i + 1; } else { high = middle - 1; }
      }
      if (found >= 0) {
        var before = entryBefore(items, found);
        var after = entryAfter(items, found);
        if (before >= 0) probes.push(before);
        if (after >= 0) probes.push(after);
      }
      probes.sort(function (a, b) { return a - b; });
      for (var k = 1; k < probes.length; k++) {
        if (probes[k] === probes[k - 1]) continue;
        var upper = entry(items[probes[k - 1]]).box;
        var lower = entry(items[probes[k]]).box;
        if (lower.top < upper.top || lower.top + 1 < upper.top + upper.height) throw unsure;
      }
      return found;
    }

    // The blocks under `parent` whose border boxes hold y.
    function collectHolders(parent, y, holders) {
      var items = parent.children;
      for (var i = lastStartingAbove(items, y); i >= 0 && holds(entry(items[i]), y); i = entryBefore(items, i)) {
        var record = entry(items[i]);
        if (record.isBlock) holders.push(record);
        collectHolders(record.el, y, holders);
      }
    }

    // The outermost block under `parent` that starts at or above y and has
    // none after it that does; null for none.
    function lastBlockUnder(parent, y) {
      var items = parent.children;
      for (var i = lastStartingAbove(items, y); i >= 0; i = entryBefore(items, i)) {
        var record = entry(items[i]);
        if (!record.isBlock) {
          var inner = lastBlockUnder(record.el, y);
          if (inner) return inner;
        } else if (measure(record).top <= y + 0.5) {
          return record;
        }
      }
      return null;
    }

    // The first block under `parent` in document order; with `check`, each
    // level's first entry must not lie below its last.
    function firstBlockUnder(parent, check) {
      var items = parent.children;
      var i = entryAfter(items, -1);
      if (i < 0) return null;
      var j = entryBefore(items, items.length);
      if (check && j > i && entry(items[j]).box.top < entry(items[i]).box.top) throw unsure;
      var record = entry(items[i]);
      if (record.isBlock) return record;
      var inner = firstBlockUnder(record.el, check);
      if (!inner) throw unsure;
      return inner;
    }

    // `block` and the blocks down from it through the first (or last) one
    // at each depth: where blocks share an edge, measured content boxes can
    // order a block after the one inside it by a fraction of a pixel.
    function edgeChain(block, last) {
      var chain = [measure(block)];
      for (var inner = block; inner; ) {
        inner = last ? lastBlockUnder(inner.el, Infinity) : firstBlockUnder(inner.el, false);
        if (inner) chain.push(measure(inner));
      }
      return chain;
    }

    function earliest(blocks) {
      return blocks.reduce(function (a, b) { return !a || pageOrder(b, a) < 0 ? b : a; }, null);
    }

    function blockAfter(block) {
      for (var node = block.el; node && node !== document.body; node = node.parentElement) {
        for (var sibling = node.nextElementSibling; sibling; sibling = sibling.nextElementSibling) {
          var record = entry(sibling);
          if (!record) continue;
          if (record.isBlock) return record;
          var inner = firstBlockUnder(record.el, false);
          if (inner) return inner;
        }
      }
      return null;
    }

    try {
      var firstOuter = firstBlockUnder(document.body, true);
      if (!firstOuter) return undefined;
      var first = earliest(edgeChain(firstOuter, false));
      if (y < first.top) return { position: first.start, gap: first.top - y };
      var holders = [];
      collectHolders(document.body, y, holders);
      var inside = innermostHolding(holders, y);
      if (inside) return inside;
      var outer = lastBlockUnder(document.body, y);
      if (!outer) return undefined;
      var chain = edgeChain(outer, true);
      var previous = chain.filter(function (b) { return b.top <= y + 0.5; }).reduce(function (a, b) {
        return pageOrder(b, a) > 0 ? b : a;
      });
      var following = chain.filter(function (b) { return pageOrder(b, previous) > 0; });
      var after = blockAfter(outer);
      if (after) following = following.concat(edgeChain(after, false));
      return between(previous, earliest(following), y);
    } catch (e) {
      if (e === unsure) return undefined;
      throw e;
    }
  }

  function anchorAt(y) {
    var quick = anchorByDescent(y);
    return quick !== undefined ? quick : anchorAmongAll(y);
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
