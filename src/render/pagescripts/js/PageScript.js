// The preview page's own script. Evaluated once per page, in the head, after
// DOMPurify and morphdom. The application calls it with its localised labels,
// the link schemes that never survive sanitising, the table switch and the
// fragment lookup (FragmentTarget.js).
(function (labels, blockedLinkSchemes, allowTableDecoration, fragmentTarget) {
  'use strict';

  var Velmora = window.Velmora = window.Velmora || {};

  // ---- Posting to the application -------------------------------------------

  var host = null;
  try {
    host = window.webkit.messageHandlers.velmoraHost || null;
  } catch (e) {
    host = null;
  }
  var hasHostBridge = !!host;

  function post(message) {
    if (!hasHostBridge) return false;
    try {
      host.postMessage(message);
      return true;
    } catch (e) {
      return false;
    }
  }

  function postToHandler(name, body) {
    try {
      var handler = window.webkit.messageHandlers[name];
      if (!handler) return false;
      handler.postMessage(body);
      return true;
    } catch (e) {
      return false;
    }
  }

  // ---- Timing hooks that the renderer scripts call ---------------------------

  // A real clock, so that time-sliced renderers yield to the page on long
  // documents instead of finishing everything inside one frame.
  window.VelmoraPerf = {
    now: function () {
      return (window.performance && performance.now) ? performance.now() : Date.now();
    },
    log: function () {}
  };

  // ---- Height ---------------------------------------------------------------

  function pixels(value) {
    var n = parseFloat(value);
    return isFinite(n) ? n : 0;
  }

  function scrollOffset() {
    return window.scrollY || (document.documentElement && document.documentElement.scrollTop) || 0;
  }

  function measureHeight() {
    var body = document.body;
    var article = document.querySelector('.markdown-body');
    if (!body || !article) return 1;
    var top = 0;
    var bottom = 0;
    try {
      var style = window.getComputedStyle(body);
      top = pixels(style.paddingTop);
      bottom = pixels(style.paddingBottom);
    } catch (e) {}
    // The bounding rectangle is relative to the viewport; in page coordinates
    // the height does not change while the reader scrolls.
    var rect = article.getBoundingClientRect();
    return Math.max(rect.bottom + scrollOffset() + bottom, top + article.scrollHeight + bottom, 1);
  }

  var last = -1;
  var heightFrame = 0;

  function pushHeight() {
    if (heightFrame) return;
    heightFrame = window.requestAnimationFrame(function () {
      heightFrame = 0;
      var height = Math.ceil(measureHeight());
      if (height !== last) {
        last = height;
        post({ kind: 'height', value: height });
      }
    });
  }

  window.VelmoraHost = { pushHeight: pushHeight, measureHeight: measureHeight };

  // ---- Scroll position ------------------------------------------------------

  var lastScroll = -1;
  var scrollFrame = 0;

  window.addEventListener('scroll', function () {
    if (scrollFrame) return;
    scrollFrame = window.requestAnimationFrame(function () {
      scrollFrame = 0;
      var y = scrollOffset();
      if (y !== placedAt) recordPlace();
      if (y !== lastScroll) {
        lastScroll = y;
        post({ kind: 'scrollPosition', value: y });
      }
    });
  }, { passive: true });

  // ---- Place across reflows -------------------------------------------------

  // WebKit keeps the scroll offset in pixels when the text flows anew (a
  // narrower or wider view, another zoom, a replaced layout style), so the
  // paragraph the reader was at would move away. The page remembers the
  // block at the top of the view, and how far into it the view's top lies,
  // whenever the view scrolls or the page changes size at the same width;
  // after a change of width or of a style the application replaces, it
  // brings that place back to the top.
  var place = null;
  var placedAt = -1;
  var placeFrame = 0;

  function laidOutWidths() {
    var article = document.querySelector('.markdown-body');
    return window.innerWidth + ':' + (article ? article.clientWidth : 0);
  }

  function flowsInline(el) {
    try {
      var display = window.getComputedStyle(el).display;
      return display.indexOf('inline') === 0 || display === 'contents';
    } catch (e) {
      return true;
    }
  }

  // The first of `children` (which stack in document order) that reaches
  // below the top of the view.
  function firstReachingTop(children) {
    var lo = 0;
    var hi = children.length;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (children[mid].getBoundingClientRect().bottom > 0) hi = mid;
      else lo = mid + 1;
    }
    for (; lo < children.length; lo++) {
      var rect = children[lo].getBoundingClientRect();
      if (rect.height > 0 && rect.bottom > 0) return children[lo];
    }
    return null;
  }

  function recordPlace() {
    var el = findArticle();
    var found = null;
    for (var depth = 0; el && depth < 16; depth++) {
      var child = firstReachingTop(el.children);
      if (!child || flowsInline(child)) break;
      found = child;
      el = child;
    }
    placedAt = -1;
    if (!found) {
      place = null;
      return;
    }
    var rect = found.getBoundingClientRect();
    place = {
      el: found,
      share: rect.top < 0 ? Math.min(-rect.top / rect.height, 1) : 0,
      gap: Math.max(rect.top, 0),
      widths: laidOutWidths(),
      at: scrollOffset()
    };
  }

  function recordPlaceSoon() {
    if (placeFrame) return;
    placeFrame = window.requestAnimationFrame(function () {
      placeFrame = 0;
      recordPlace();
    });
  }

  function restorePlace() {
    if (!place) return;
    // Moved since (by the reader or the application, its scroll event
    // still to come): where it stands now is the place. A page grown
    // shorter holds the view at its end instead.
    var offset = scrollOffset();
    var root = document.scrollingElement || document.documentElement;
    var held = offset < place.at && root && offset >= root.scrollHeight - window.innerHeight - 1;
    if (Math.abs(offset - place.at) >= 1 && !held) {
      recordPlace();
      return;
    }
    place.widths = laidOutWidths();
    if (!place.el.isConnected) return;
    var rect = place.el.getBoundingClientRect();
    if (rect.height <= 0) return;
    var target = Math.max(rect.top + offset + place.share * rect.height - place.gap, 0);
    if (Math.abs(target - offset) < 1) return;
    window.scrollTo({ top: target, behavior: 'instant' });
    placedAt = place.at = scrollOffset();
  }

  // After a resize or a reflow at the same width, the place is wherever
  // the view stands now; after a change of width, it is put back.
  function pageResized() {
    if (place && place.widths !== laidOutWidths()) restorePlace();
    else if (scrollOffset() !== placedAt) recordPlace();
  }

  window.addEventListener('resize', function () {
    if (place && place.widths !== laidOutWidths()) restorePlace();
  });

  // The application replaces the text of the head's style elements that
  // carry an id (reader layout, theme colours) in the page shown.
  function replacesStyle(record) {
    var node = record.target;
    if (node && node.nodeType !== 1) node = node.parentNode;
    return !!node && node.localName === 'style' && !!node.id;
  }

  try {
    new MutationObserver(function (records) {
      if (records.some(replacesStyle)) restorePlace();
    }).observe(document.head || document.documentElement, { childList: true, characterData: true, subtree: true });
  } catch (e) {}

  // ---- Scroll keys ----------------------------------------------------------

  var CONTROL_SELECTOR = 'button, input, select, textarea, summary, audio, video, [contenteditable], ' +
    '[role="button"], [role="checkbox"], [role="switch"], [role="textbox"], [role="combobox"], ' +
    '[role="listbox"], [role="menuitem"]';

  function isFocusedControl(event) {
    var target = event.target;
    var el = (target && target.nodeType === 1) ? target
      : (target && target.parentElement) ? target.parentElement : document.activeElement;
    if (!el || !el.closest) return false;
    if (el.isContentEditable) return true;
    return !!el.closest(CONTROL_SELECTOR);
  }

  document.addEventListener('keydown', function (event) {
    if (event.defaultPrevented || event.metaKey || event.ctrlKey || event.altKey || event.isComposing) return;
    if (isFocusedControl(event)) return;
    var value = null;
    if (event.key === ' ' || event.key === 'Spacebar' || event.code === 'Space') {
      value = event.shiftKey ? 'pageUp' : 'pageDown';
    } else if (!event.shiftKey && typeof event.key === 'string') {
      var key = event.key.toLowerCase();
      if (key === 'j') value = 'lineDown';
      else if (key === 'k') value = 'lineUp';
    }
    if (value && post({ kind: 'scroll', value: value })) {
      event.preventDefault();
      event.stopPropagation();
    }
  }, true);

  // ---- Icons ----------------------------------------------------------------

  function icon(drawing) {
    return '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" ' +
      'stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' + drawing + '</svg>';
  }

  var ICONS = {
    copy: icon('<rect x="4" y="8" width="12" height="13" rx="3"></rect>' +
      '<path d="M8 8V6a3 3 0 0 1 3-3h6a3 3 0 0 1 3 3v9a3 3 0 0 1-3 3h-1"></path>'),
    check: icon('<path d="m5 12 4 4L19 6"></path>'),
    wrap: icon('<path d="M4 6h16M4 11h12a4 4 0 0 1 0 8h-5m3-3-3 3 3 3M4 16h3"></path>'),
    unwrap: icon('<path d="M4 6h16M4 12h16m-4-4 4 4-4 4M4 18h7"></path>'),
    // Four corners (U+26F6, which common Linux fonts lack).
    expand: icon('<path d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5"></path>')
  };

  function setLabel(el, text) {
    el.setAttribute('title', text);
    el.setAttribute('aria-label', text);
  }

  // ---- Code blocks ----------------------------------------------------------

  function makeButton(classes, iconHTML, label) {
    var button = document.createElement('button');
    button.type = 'button';
    button.className = classes;
    button.innerHTML = iconHTML;
    setLabel(button, label);
    return button;
  }

  function decorateCodeBlocks(root) {
    root = root || document;
    var codes = root.querySelectorAll('pre > code');
    for (var i = 0; i < codes.length; i++) {
      var pre = codes[i].parentElement;
      if (!pre || !pre.parentNode || pre.getAttribute('data-copy-button-ready') === '1') continue;
      pre.setAttribute('data-copy-button-ready', '1');
      var wrap = document.createElement('div');
      wrap.className = 'md-code-wrap';
      pre.parentNode.insertBefore(wrap, pre);
      var header = document.createElement('div');
      header.className = 'md-code-header';
      var language = document.createElement('span');
      language.className = 'md-code-language';
      language.textContent = pre.getAttribute('data-code-language') || 'text';
      header.appendChild(language);
      var toggle = makeButton('md-code-action md-code-toggle-wrap', ICONS.wrap, labels.wrapCode);
      toggle.setAttribute('aria-pressed', 'false');
      header.appendChild(toggle);
      header.appendChild(makeButton('md-code-action md-code-copy', ICONS.copy, labels.copyCode));
      wrap.appendChild(header);
      wrap.appendChild(pre);
    }
  }

  function toggleWrap(button) {
    var wrap = button.closest('.md-code-wrap');
    if (!wrap) return;
    var wrapped = wrap.classList.toggle('is-wrapped');
    button.setAttribute('aria-pressed', wrapped ? 'true' : 'false');
    setLabel(button, wrapped ? labels.unwrapCode : labels.wrapCode);
    button.innerHTML = wrapped ? ICONS.unwrap : ICONS.wrap;
  }

  function showCopied(button) {
    if (button.__mdCopyTimer) window.clearTimeout(button.__mdCopyTimer);
    button.innerHTML = ICONS.check;
    setLabel(button, labels.codeCopied);
    button.classList.add('is-copied');
    button.__mdCopyTimer = window.setTimeout(function () {
      button.__mdCopyTimer = 0;
      button.innerHTML = ICONS.copy;
      setLabel(button, labels.copyCode);
      button.classList.remove('is-copied');
    }, 1100);
  }

  function copyWithSelection(code) {
    var selection = window.getSelection();
    var saved = [];
    if (selection) {
      for (var i = 0; i < selection.rangeCount; i++) saved.push(selection.getRangeAt(i));
    }
    var copied = false;
    try {
      var range = document.createRange();
      range.selectNodeContents(code);
      selection.removeAllRanges();
      selection.addRange(range);
      copied = document.execCommand('copy');
    } catch (e) {
      copied = false;
    }
    try {
      selection.removeAllRanges();
      saved.forEach(function (r) { selection.addRange(r); });
    } catch (e) {}
    return copied;
  }

  function copyCode(button) {
    var wrap = button.closest('.md-code-wrap');
    var code = wrap && wrap.querySelector('pre > code');
    if (!code) return;
    var text = code.textContent;
    if (post({ kind: 'copyCode', value: text }) || postToHandler('velmoraCopyCode', text)) {
      showCopied(button);
      return;
    }
    var fallback = function () {
      if (copyWithSelection(code)) showCopied(button);
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).then(function () { showCopied(button); }, fallback);
    } else {
      fallback();
    }
  }

  // ---- Tables ---------------------------------------------------------------

  function lastHeadingBefore(el) {
    var headings = document.querySelectorAll('h1, h2, h3, h4, h5, h6');
    var found = null;
    for (var i = 0; i < headings.length; i++) {
      if (headings[i].compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING) found = headings[i];
      else break;
    }
    return found ? (found.textContent || '').trim() : '';
  }

  function decorateTables(root) {
    if (!hasHostBridge || !allowTableDecoration) return;
    root = root || document;
    var tables = root.querySelectorAll('table');
    for (var i = 0; i < tables.length; i++) {
      var table = tables[i];
      if (!table.parentNode || table.closest('.md-frontmatter') || table.closest('.md-table-wrap')) continue;
      if (table.parentElement && table.parentElement.closest('table')) continue;
      var wrap = document.createElement('div');
      wrap.className = 'md-table-wrap';
      var actions = document.createElement('div');
      actions.className = 'md-table-actions';
      var expand = document.createElement('button');
      expand.type = 'button';
      expand.className = 'md-table-expand';
      expand.innerHTML = ICONS.expand;
      setLabel(expand, labels.expandTable);
      actions.appendChild(expand);
      table.parentNode.insertBefore(wrap, table);
      wrap.appendChild(actions);
      wrap.appendChild(table);
    }
  }

  function expandTable(button) {
    var wrap = button.closest('.md-table-wrap');
    var table = wrap && wrap.querySelector('table');
    if (!table) return;
    var clone = table.cloneNode(true);
    clone.querySelectorAll('.md-table-actions, .md-code-header').forEach(function (n) { n.remove(); });
    post({ kind: 'tablePopup', markdown: clone.outerHTML, title: lastHeadingBefore(table) });
  }

  document.addEventListener('click', function (event) {
    var target = event.target;
    var el = (target && target.nodeType === 1) ? target : (target && target.parentElement);
    if (!el || !el.closest) return;
    var button = el.closest('.md-code-toggle-wrap');
    if (button) {
      event.preventDefault();
      event.stopPropagation();
      toggleWrap(button);
      return;
    }
    button = el.closest('.md-code-copy');
    if (button) {
      event.preventDefault();
      event.stopPropagation();
      copyCode(button);
      return;
    }
    button = el.closest('.md-table-expand');
    if (button && hasHostBridge) {
      event.preventDefault();
      event.stopPropagation();
      expandTable(button);
    }
  });

  // ---- Links within a page of its own --------------------------------------

  // A page opened without the application (an exported file) keeps its base
  // element for the document's pictures and neighbouring files, so a link
  // to "#fragment" resolves against the document's folder and would leave
  // the page. Such a link scrolls within the page instead, to the element
  // with that id, else the anchor of that name, else the heading whose slug
  // it names (or whose slug a title written as the fragment makes), else the
  // top for "top" and "", as the application's own views do.
  var articleHeadings = ['h1', 'h2', 'h3', 'h4', 'h5', 'h6']
    .map(function (name) { return 'article.markdown-body ' + name; }).join(', ');

  if (!hasHostBridge) {
    document.addEventListener('click', function (event) {
      if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey ||
        event.altKey) return;
      var target = event.target;
      var el = (target && target.nodeType === 1) ? target : (target && target.parentElement);
      var link = el && el.closest ? el.closest('a[href]') : null;
      if (!link) return;
      var href = link.getAttribute('href') || '';
      if (href.charAt(0) !== '#') return;
      var fragment = href.slice(1);
      try {
        fragment = decodeURIComponent(fragment);
      } catch (e) {
        // A malformed escape: the fragment is taken as written.
      }
      var destination = fragmentTarget(fragment, articleHeadings);
      // Without a base element elsewhere the link already stays in the page,
      // and the browser finds an element by its id or an anchor by its name,
      // or the top, on its own; a heading's slug it does not know.
      var foundByBrowser = fragment === '' || fragment.toLowerCase() === 'top' || (!!destination &&
        (destination.id === fragment || (destination.localName === 'a' && destination.getAttribute('name') === fragment)));
      if (link.href.split('#')[0] === location.href.split('#')[0] && foundByBrowser) return;
      event.preventDefault();
      if (destination) destination.scrollIntoView({ block: 'start' });
    });
  }

  // ---- Task boxes -----------------------------------------------------------

  var reappliers = [];

  // Writes only where the state differs, so that unchanged boxes cause no
  // style work. A box shows the state its markup gives: after an update, a
  // clicked box whose file did not change returns to the stored state, which
  // the update itself keeps as it was, since the markup compares equal.
  function enableTaskCheckboxes(root) {
    var boxes = (root && root.querySelectorAll ? root : document).querySelectorAll('.task-list-item-checkbox');
    for (var i = 0; i < boxes.length; i++) {
      if (boxes[i].disabled !== !hasHostBridge) boxes[i].disabled = !hasHostBridge;
      if (boxes[i].checked !== boxes[i].defaultChecked) boxes[i].checked = boxes[i].defaultChecked;
    }
  }
  reappliers.push(function () { enableTaskCheckboxes(document); });

  document.addEventListener('change', function (event) {
    if (!hasHostBridge) return;
    var box = event.target;
    if (!box || !box.classList || !box.classList.contains('task-list-item-checkbox')) return;
    var holder = box.closest('[data-source-line]');
    if (!holder) return;
    var text = holder.getAttribute('data-source-line');
    var line = /^\s*\d+\s*$/.test(text) ? Number(text) : NaN;
    if (!Number.isInteger(line) || line < 1) return;
    post({ kind: 'taskCheckbox', line: line, checked: !!box.checked });
  });

  Velmora.registerReapplier = function (fn) {
    if (typeof fn === 'function') reappliers.push(fn);
  };

  function runReappliers() {
    for (var i = 0; i < reappliers.length; i++) {
      try {
        reappliers[i]();
      } catch (e) {}
    }
  }

  // ---- Copy as Markdown -----------------------------------------------------

  var sourceLineCache = { source: null, lines: null };

  function sourceLines() {
    var source = Velmora.source;
    if (typeof source !== 'string') return null;
    if (sourceLineCache.source !== source) {
      sourceLineCache.source = source;
      // Lines as the parser counts them, whose numbers the blocks carry: a
      // CR LF pair or a lone CR (old Mac files) ends a line as a LF does.
      sourceLineCache.lines = source.split(/\r\n|\r|\n/);
    }
    return sourceLineCache.lines;
  }

  function wholeNumber(text) {
    if (text === null || !/^\s*-?\d+\s*$/.test(text)) return NaN;
    return Number(text);
  }

  function blockSpan(el) {
    var line = el.getAttribute('data-source-line');
    var startText = el.hasAttribute('data-source-start') ? el.getAttribute('data-source-start') : line;
    var endText = el.hasAttribute('data-source-end') ? el.getAttribute('data-source-end') : line;
    var start = wholeNumber(startText);
    var end = wholeNumber(endText);
    if (!(start >= 1) || !(end >= start)) return null;
    return { el: el, start: start, end: end };
  }

  function rangeText(startNode, startOffset, endNode, endOffset) {
    var range = document.createRange();
    range.setStart(startNode, startOffset);
    range.setEnd(endNode, endOffset);
    return range.toString();
  }

  function selectedTextWithin(range, el) {
    var part = range.cloneRange();
    var block = document.createRange();
    block.selectNodeContents(el);
    if (part.compareBoundaryPoints(Range.START_TO_START, block) < 0) part.setStart(block.startContainer, block.startOffset);
    if (part.compareBoundaryPoints(Range.END_TO_END, block) > 0) part.setEnd(block.endContainer, block.endOffset);
    return part.toString();
  }

  function linesBetween(lines, start, end) {
    return lines.slice(start - 1, end).join('\n');
  }

  function markdownForSelection(selection) {
    selection = selection || window.getSelection();
    var lines = sourceLines();
    if (!lines || !selection || selection.rangeCount !== 1) return null;
    var range = selection.getRangeAt(0);
    if (range.collapsed) return null;
    var article = document.querySelector('.markdown-body');
    if (!article || !range.intersectsNode(article)) return null;

    var first = null;
    var lastBlock = null;
    var blocks = article.querySelectorAll('[data-source-line]');
    for (var i = 0; i < blocks.length; i++) {
      if (!range.intersectsNode(blocks[i])) continue;
      var span = blockSpan(blocks[i]);
      if (!span) continue;
      if (!first || span.start <= first.start) first = span;
      if (!lastBlock || span.end >= lastBlock.end) lastBlock = span;
    }
    if (!first || !lastBlock || lastBlock.end < first.start) return null;

    // The parts of the blocks outside the selection; a point outside the block
    // gives an empty text, as the range then collapses.
    var startWhole = rangeText(first.el, 0, range.startContainer, range.startOffset).trim() === '';
    var endWhole = rangeText(range.endContainer, range.endOffset, lastBlock.el, lastBlock.el.childNodes.length).trim() === '';
    var firstStart = first.start;
    var lastEnd = lastBlock.end;
    if (startWhole && rangeText(article, 0, range.startContainer, range.startOffset).trim() === '') firstStart = 1;
    if (endWhole && rangeText(range.endContainer, range.endOffset, article, article.childNodes.length).trim() === '') {
      lastEnd = Math.max(lastEnd, lines.length);
    }

    if (first.el === lastBlock.el || first.el.contains(lastBlock.el) || lastBlock.el.contains(first.el)) {
      if (!startWhole || !endWhole) return null;
      return linesBetween(lines, Math.min(firstStart, lastBlock.start), Math.max(first.end, lastEnd));
    }
    if (lastBlock.start <= first.end) return null;
    var parts = [];
    parts.push(startWhole ? linesBetween(lines, firstStart, first.end) : selectedTextWithin(range, first.el));
    if (lastBlock.start - first.end > 1) parts.push(linesBetween(lines, first.end + 1, lastBlock.start - 1));
    parts.push(endWhole ? linesBetween(lines, lastBlock.start, lastEnd) : selectedTextWithin(range, lastBlock.el));
    return parts.join('\n');
  }

  Velmora.markdownForSelection = markdownForSelection;

  // On the window, so that it runs after every handler on the document,
  // the formula copy extension's among them.
  window.addEventListener('copy', function (event) {
    var selection = window.getSelection();
    if (!selection || selection.rangeCount < 1 || !event.clipboardData) return;
    var holder = document.createElement('div');
    holder.appendChild(selection.getRangeAt(0).cloneContents());
    var removed = false;
    holder.querySelectorAll('.md-code-header, .md-table-actions').forEach(function (n) {
      n.remove();
      removed = true;
    });
    var markdown = null;
    try {
      markdown = markdownForSelection(selection);
    } catch (e) {
      markdown = null;
    }
    if (typeof markdown === 'string') {
      event.clipboardData.setData('text/plain', markdown);
      event.clipboardData.setData('text/html', holder.innerHTML);
      event.preventDefault();
      return;
    }
    if (event.defaultPrevented || !removed) return;
    event.clipboardData.setData('text/plain', holder.innerText || holder.textContent || '');
    event.clipboardData.setData('text/html', holder.innerHTML);
    event.preventDefault();
  });

  // ---- Lazy libraries -------------------------------------------------------

  function whenReady(fn) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn, { once: true });
    else fn();
  }

  function afterPaint(cb) {
    whenReady(function () {
      var done = false;
      var timer = 0;
      var fire = function () {
        if (done) return;
        done = true;
        window.clearTimeout(timer);
        cb();
      };
      // Frames pause while the view is off screen (the hidden warmup page).
      timer = window.setTimeout(fire, 50);
      window.requestAnimationFrame(function () { window.requestAnimationFrame(fire); });
    });
  }

  function loadScript(src) {
    return new Promise(function (resolve, reject) {
      var script = document.createElement('script');
      script.src = src;
      script.onload = function () { resolve(); };
      script.onerror = function () { reject(new Error('failed: ' + src)); };
      (document.head || document.documentElement).appendChild(script);
    });
  }

  function lazyRenderer(options) {
    options = options || {};
    var loaded = false;
    var run = typeof options.run === 'function' ? options.run : function () {};
    Velmora.registerReapplier(function () {
      if (loaded) run();
    });
    afterPaint(function () {
      loadScript(options.src).then(function () {
        loaded = true;
        try {
          run();
        } catch (e) {}
        (options.extras || []).forEach(function (extra) {
          loadScript(extra).catch(function () {});
        });
      }, function () {});
    });
  }

  window.VelmoraLazy = { afterPaint: afterPaint, loadScript: loadScript, lazyRenderer: lazyRenderer };

  // ---- Sanitising -----------------------------------------------------------

  var purify = window.DOMPurify;
  var havePurify = !!(purify && typeof purify.sanitize === 'function');
  var blockedLink = new RegExp('^(?:' + blockedLinkSchemes + '):', 'i');
  var schemePrefix = /^[a-z][a-z0-9+.-]*:/i;
  var sanitizeConfig = null;
  var fragmentConfig = null;

  if (havePurify) {
    // Links to other applications keep their scheme; image sources, SVG
    // references and the rest still follow the URI pattern below.
    purify.addHook('uponSanitizeAttribute', function (node, data) {
      if (!data || data.attrName !== 'href' || !node) return;
      if (node.localName !== 'a' || node.namespaceURI !== 'http://www.w3.org/1999/xhtml') return;
      var value = typeof data.attrValue === 'string' ? data.attrValue : '';
      if (schemePrefix.test(value) && !blockedLink.test(value)) data.forceKeepAttr = true;
    });
    sanitizeConfig = {
      FORBID_TAGS: ['style', 'form', 'iframe', 'object', 'embed', 'meta', 'link', 'base'],
      FORBID_ATTR: ['style'],
      ADD_ATTR: ['target'],
      ALLOWED_URI_REGEXP: /^(?:(?:(?:f|ht)tps?|mailto|tel|callto|sms|cid|xmpp|matrix|md-asset):|[^a-z]|[a-z+.\-]+(?:[^a-z+.\-:]|$))/i
    };
    fragmentConfig = Object.assign({}, sanitizeConfig, { RETURN_DOM_FRAGMENT: true });
  }

  // Sanitising a whole large article on every keystroke dominates an update,
  // though an edit changes one or two of its top-level blocks. The article is
  // parsed as the sanitiser parses it, and each top-level element is
  // sanitised as its own markup; an element whose markup was sanitised for
  // the previous update reuses that result. Top-level text is copied as text;
  // comments never survive sanitising.
  var sanitizedBlocks = new Map();

  // One sanitiser call for all new blocks, since each call sets up a document
  // of its own. Its top-level elements are taken as the blocks' results only
  // when they match the blocks one to one by tag; a block that lost its
  // element or gained siblings sends every new block through on its own.
  function sanitizeBlocks(markups) {
    var results = [];
    if (markups.length > 1) {
      var joined = purify.sanitize(markups.join(''), fragmentConfig);
      var nodes = joined.childNodes;
      var matches = nodes.length === markups.length;
      for (var i = 0; matches && i < nodes.length; i++) {
        var tag = /^<([^\s\/>]+)/.exec(markups[i]);
        matches = nodes[i].nodeType === 1 && !!tag && nodes[i].nodeName.toLowerCase() === tag[1].toLowerCase();
      }
      if (matches) {
        var list = Array.prototype.slice.call(nodes);
        for (var j = 0; j < list.length; j++) {
          var one = document.createDocumentFragment();
          one.appendChild(document.adoptNode(list[j]));
          results.push(one);
        }
        return results;
      }
    }
    for (var k = 0; k < markups.length; k++) {
      results.push(document.adoptNode(purify.sanitize(markups[k], fragmentConfig)));
    }
    return results;
  }

  function sanitizedFragment(html) {
    var body = new DOMParser().parseFromString(html, 'text/html').body;
    var parts = [];
    var missing = [];
    var queued = new Set();
    for (var node = body ? body.firstChild : null; node; node = node.nextSibling) {
      if (node.nodeType === 3) {
        parts.push(node.data);
      } else if (node.nodeType === 1) {
        var markup = node.outerHTML;
        parts.push({ markup: markup });
        if (!sanitizedBlocks.has(markup) && !queued.has(markup)) {
          queued.add(markup);
          missing.push(markup);
        }
      }
    }
    var blocks = new Map();
    var fresh = sanitizeBlocks(missing);
    for (var m = 0; m < missing.length; m++) blocks.set(missing[m], fresh[m]);
    var fragment = document.createDocumentFragment();
    for (var p = 0; p < parts.length; p++) {
      var part = parts[p];
      if (typeof part === 'string') {
        fragment.appendChild(document.createTextNode(part));
        continue;
      }
      var clean = blocks.get(part.markup) || sanitizedBlocks.get(part.markup);
      blocks.set(part.markup, clean);
      fragment.appendChild(clean.cloneNode(true));
    }
    // Only the blocks of the newest article are kept.
    sanitizedBlocks = blocks;
    return fragment;
  }

  function sanitize(html) {
    if (typeof html !== 'string') return '';
    if (!havePurify) {
      console.error('[velmora] DOMPurify not loaded; refusing to render article.');
      return '';
    }
    return purify.sanitize(html, sanitizeConfig);
  }

  // ---- Expensive blocks and their keys --------------------------------------

  var KINDS = [
    { className: 'mermaid-figure', prefix: 'mm', done: 'mmDone',
      source: function (el) { return el.querySelector('.mermaid'); },
      positions: function (el) { return el; } },
    { className: 'md-code-wrap', prefix: 'code', done: 'hljsDone',
      source: function (el) { return el.querySelector('pre > code'); },
      positions: function (el) { return el.querySelector('pre'); } },
    { className: 'math', prefix: 'math', done: 'mathDone',
      source: function (el) { return el; },
      positions: function (el) { return el; } }
  ];
  var KIND_SELECTOR = KINDS.map(function (k) { return '.' + k.className; }).join(', ');
  var POSITION_ATTRIBUTES = ['data-source-line', 'data-source-start', 'data-source-end'];

  function kindOf(el) {
    if (!el.classList) return null;
    for (var i = 0; i < KINDS.length; i++) {
      if (el.classList.contains(KINDS[i].className)) return KINDS[i];
    }
    return null;
  }

  function mdHash(s) {
    var h = 5381;
    for (var i = 0; i < s.length; i++) h = (Math.imul(h, 33) + s.charCodeAt(i)) >>> 0;
    return h.toString(36);
  }

  function stashedOrText(node) {
    return typeof node.__mdSrc === 'string' ? node.__mdSrc : node.textContent;
  }

  function baseKey(kind, node) {
    var source = stashedOrText(node);
    if (node.__mdKeySrc !== source || typeof node.__mdKeyBase !== 'string') {
      node.__mdKeySrc = source;
      node.__mdKeyBase = kind.prefix + '-' + mdHash(source);
    }
    return node.__mdKeyBase;
  }

  // Keys the blocks whose rendering is costly (diagrams, formulas, code) by
  // their source and its occurrence, so a morph keeps what did not change.
  function keyExpensiveBlocks(root) {
    var seen = Object.create(null);
    var blocks = root.querySelectorAll(KIND_SELECTOR);
    for (var i = 0; i < blocks.length; i++) {
      var kind = kindOf(blocks[i]);
      var node = kind && kind.source(blocks[i]);
      if (!node) continue;
      var key = baseKey(kind, node);
      seen[key] = (seen[key] || 0) + 1;
      // Written only where it changed: an unchanged attribute restyles nothing.
      setKeyIfChanged(blocks[i], 'k' + key + ':' + seen[key]);
    }
  }

  function copyPositions(from, to) {
    if (!from || !to) return;
    POSITION_ATTRIBUTES.forEach(function (name) {
      var value = to.getAttribute(name);
      if (value === null) from.removeAttribute(name);
      else from.setAttribute(name, value);
    });
  }

  var morphOptions = {
    childrenOnly: true,
    getNodeKey: function (node) {
      if (!node || node.nodeType !== 1) return undefined;
      return node.getAttribute('data-md-key') || node.id || undefined;
    },
    onBeforeElUpdated: function (live, incoming) {
      if (live.isEqualNode(incoming)) return false;
      var kind = kindOf(live);
      if (kind) {
        var liveSource = kind.source(live);
        var incomingSource = kind.source(incoming);
        if (liveSource && incomingSource && liveSource.dataset[kind.done] === '1' &&
            typeof liveSource.__mdSrc === 'string' && liveSource.__mdSrc === incomingSource.textContent) {
          // Descending would strip the renderer's done marker and force a
          // re-render; only the source positions move.
          copyPositions(kind.positions(live), kind.positions(incoming));
          return false;
        }
      }
      if (live.localName === 'details' && incoming.localName === 'details') incoming.open = live.open;
      return true;
    }
  };

  // ---- Updating only the changed blocks -------------------------------------

  // Parsing, sanitising and morphing the whole article on every keystroke
  // scales with the document, though an edit changes one or two top-level
  // blocks. The article's markup is cut into its top-level elements and the
  // text between them without parsing; blocks equal to the shown ones at the
  // start and the end are kept, and only the rest goes through DOMPurify and
  // morphdom. The cut is trusted only for markup the HTML parser builds in
  // the order its tags give: every element closed by its own end tag, no raw
  // text elements, comments, foreign content or elements the parser moves to
  // the head. Anything else takes the whole-article path.
  var VOID_ELEMENTS = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta',
    'param', 'source', 'track', 'wbr', 'keygen', 'frame', 'basefont', 'bgsound']);
  var UNCUT_ELEMENTS = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'iframe', 'noembed', 'noframes',
    'noscript', 'plaintext', 'template', 'svg', 'math', 'html', 'head', 'body', 'frameset', 'frame', 'image',
    'base', 'basefont', 'bgsound', 'link', 'meta', 'select', 'option', 'optgroup']);
  var TAG_NAME = /[a-zA-Z][^\s\/>\0]*/y;
  var MAX_CHANGED_BLOCKS = 200;

  // The index just past the tag whose name ends at `from`, or -1 when the
  // tag does not end; attributes are read as the HTML tokenizer reads them,
  // so a quoted value may hold '>'.
  function isSpace(c) {
    return c === 32 || c === 9 || c === 10 || c === 12 || c === 13;
  }

  function tagEnd(html, from) {
    var i = from;
    var n = html.length;
    while (i < n) {
      var c = html.charCodeAt(i);
      if (isSpace(c) || c === 47) { i++; continue; }  // before a name, '/'
      if (c === 62) return i + 1;                       // '>'
      i++;                                              // a name; its first character may be '='
      while (i < n && !isSpace(html.charCodeAt(i)) && html.charCodeAt(i) !== 47 &&
             html.charCodeAt(i) !== 62 && html.charCodeAt(i) !== 61) i++;
      while (i < n && isSpace(html.charCodeAt(i))) i++;
      if (i >= n || html.charCodeAt(i) !== 61) continue;
      i++;
      while (i < n && isSpace(html.charCodeAt(i))) i++;
      var q = html.charCodeAt(i);
      if (q === 34 || q === 39) {
        var close = html.indexOf(html[i], i + 1);
        if (close < 0) return -1;
        i = close + 1;
      } else {
        while (i < n && !isSpace(html.charCodeAt(i)) && html.charCodeAt(i) !== 62) i++;
      }
    }
    return -1;
  }

  // Start tags the parser answers by closing open elements or ignores at
  // the top level; their markup would not build the tree its tags give.
  var P_CLOSERS = new Set(['address', 'article', 'aside', 'blockquote', 'center', 'details', 'dialog', 'dir',
    'div', 'dl', 'fieldset', 'figcaption', 'figure', 'footer', 'form', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6',
    'header', 'hgroup', 'hr', 'listing', 'main', 'menu', 'nav', 'ol', 'p', 'pre', 'search', 'section',
    'summary', 'table', 'ul', 'li', 'dd', 'dt']);
  var TABLE_PARTS = new Set(['caption', 'col', 'colgroup', 'tbody', 'thead', 'tfoot', 'tr', 'td', 'th']);
  var HEADINGS = new Set(['h1', 'h2', 'h3', 'h4', 'h5', 'h6']);

  function closesOpenElement(stack, tag) {
    if (stack.length === 0) return TABLE_PARTS.has(tag);
    if (tag === 'a' && stack.indexOf('a') >= 0) return true;
    if (HEADINGS.has(tag) && HEADINGS.has(stack[stack.length - 1])) return true;
    if (P_CLOSERS.has(tag) && stack.indexOf('p') >= 0) return true;
    if (tag === 'li' || tag === 'dd' || tag === 'dt') {
      for (var i = stack.length - 1; i >= 0; i--) {
        var open = stack[i];
        if (open === 'ul' || open === 'ol' || open === 'menu' || open === 'dl') return false;
        if (open === 'li' || open === 'dd' || open === 'dt') return true;
      }
    }
    return false;
  }

  // [{ text } | { markup, tag }] for the article's [from, to), each with its
  // start and end, or null when it cannot be cut safely. Leading white space
  // of the article is dropped, as the parser drops it. The cut is the same
  // at every piece's start: only the tags of the piece itself decide where
  // it ends, so a part of the article that starts and ends between pieces
  // cuts as it does within the whole.
  function cutBlocks(html, from, to) {
    var pieces = [];
    var n = to;
    var i = from;
    if (from === 0) {
      while (i < n && (html[i] === ' ' || html[i] === '\n' || html[i] === '\t' || html[i] === '\f')) i++;
    }
    var stack = [];
    var blockStart = -1;
    var textStart = i;
    while (i < n) {
      var lt = html.indexOf('<', i);
      if (lt < 0 || lt > n) lt = n;
      if (stack.length === 0 && lt > textStart) {
        var text = html.slice(textStart, lt);
        if (/[&\r\0]/.test(text)) return null;
        pieces.push({ text: text, start: textStart, end: lt });
      }
      if (lt >= n) break;
      var closing = html.charCodeAt(lt + 1) === 47;  // /
      TAG_NAME.lastIndex = lt + (closing ? 2 : 1);
      var name = TAG_NAME.exec(html);
      if (!name) return null;
      var tag = name[0].toLowerCase();
      if (UNCUT_ELEMENTS.has(tag)) return null;
      if (!closing && closesOpenElement(stack, tag)) return null;
      var end = tagEnd(html, TAG_NAME.lastIndex);
      if (end < 0 || end > n) return null;
      if (stack.length === 0) {
        if (closing) return null;
        blockStart = lt;
      }
      if (closing) {
        if (stack.length === 0 || stack[stack.length - 1] !== tag) return null;
        stack.pop();
      } else if (!VOID_ELEMENTS.has(tag)) {
        stack.push(tag);
      }
      if (stack.length === 0) {
        var markup = html.slice(blockStart, end);
        pieces.push({ markup: markup, tag: /^<([^\s\/>]+)/.exec(markup)[1].toLowerCase(), start: blockStart, end: end });
        textStart = end;
      }
      i = end;
    }
    if (stack.length !== 0) return null;
    return pieces;
  }

  // The shown article as the cut pieces and their live nodes, or null when
  // the article's nodes are not known to match a cut, and its markup.
  var shownBlocks = null;
  var shownHTML = '';

  // The length of the equal run of `a` from `aFrom` and `b` from `bFrom`, at
  // most `limit`, compared a block of characters at a time.
  function equalLength(a, aFrom, b, bFrom, limit) {
    var length = 0;
    for (var step = 4096; step >= 1; step >>= 4) {
      while (length + step <= limit &&
             a.slice(aFrom + length, aFrom + length + step) === b.slice(bFrom + length, bFrom + length + step)) {
        length += step;
      }
    }
    return length;
  }

  function commonSuffixLength(a, b, limit) {
    var length = 0;
    for (var step = 4096; step >= 1; step >>= 4) {
      while (length + step <= limit &&
             a.slice(a.length - length - step, a.length - length) === b.slice(b.length - length - step, b.length - length)) {
        length += step;
      }
    }
    return length;
  }

  // A shown piece taken over into the new cut, moved by `shift`; `was` is
  // its index among the shown pieces.
  function keptPiece(piece, shift, index) {
    return { markup: piece.markup, text: piece.text, tag: piece.tag, start: piece.start + shift, end: piece.end + shift,
             was: index, shape: piece.shape, positions: piece.positions, owners: piece.owners };
  }

  // A shown piece's markup split at the values of its source positions:
  // literals[i] comes before values[i], the last literal after the last value.
  function partsOf(piece) {
    if (piece.parts !== undefined) return piece.parts;
    var literals = [];
    var values = [];
    var last = 0;
    var markup = piece.markup;
    SOURCE_POSITION.lastIndex = 0;
    for (var match; (match = SOURCE_POSITION.exec(markup));) {
      var valueAt = match.index + match[1].length + 1;
      literals.push(markup.slice(last, valueAt));
      values.push(+match[2]);
      last = valueAt + match[2].length;
    }
    literals.push(markup.slice(last));
    piece.parts = { literals: literals, values: values };
    return piece.parts;
  }

  function numberAt(html, at) {
    var end = at;
    while (end < html.length && end - at < 10 && html.charCodeAt(end) >= 48 && html.charCodeAt(end) <= 57) end++;
    return end === at || end - at >= 10 ? NaN : +html.slice(at, end);
  }

  // The shown piece's markup with every source position moved by `delta`, if
  // it stands in `html` at `at` and ends by `to`: the new piece, or null.
  // Only digits inside quoted values differ, so it cuts as the shown piece.
  function shiftedPiece(html, at, to, shown, index, delta) {
    if (shown.markup === undefined) {
      var textEnd = at + shown.text.length;
      if (textEnd > to || !html.startsWith(shown.text, at) ||
          (textEnd < html.length && html.charCodeAt(textEnd) !== 60)) return null;
      return keptPiece(shown, at - shown.start, index);
    }
    var parts = partsOf(shown);
    var position = at;
    var written = [];
    var values = [];
    for (var i = 0; i < parts.literals.length; i++) {
      if (!html.startsWith(parts.literals[i], position)) return null;
      position += parts.literals[i].length;
      if (i === parts.values.length) break;
      var value = parts.values[i] + delta;
      if (value < 0) return null;
      var text = String(value);
      if (!html.startsWith(text, position) || html.charCodeAt(position + text.length) !== 34) return null;
      written.push(text);
      values.push(value);
      position += text.length;
    }
    if (position > to) return null;
    var positions = [];
    var names = markupPositions(shown);
    for (var n = 0; n < written.length; n++) positions.push(names[2 * n], written[n]);
    return { markup: delta === 0 ? shown.markup : html.slice(at, position), tag: shown.tag, start: at, end: position,
             was: index, shape: shown.shape, positions: positions, owners: shown.owners,
             parts: { literals: parts.literals, values: values } };
  }

  // Shown piece `index` at `at` with its source positions moved by any one
  // amount, or null.
  function shiftedPieceAt(html, at, to, shown, index) {
    var delta = 0;
    if (shown.markup !== undefined) {
      var parts = partsOf(shown);
      if (parts.values.length > 0) {
        if (!html.startsWith(parts.literals[0], at)) return null;
        delta = numberAt(html, at + parts.literals[0].length) - parts.values[0];
        if (isNaN(delta)) return null;
      }
    }
    return shiftedPiece(html, at, to, shown, index, delta);
  }

  // Takes over the shown pieces from `index` on that stand from `at` on with
  // moved source positions; returns the index of the first one that does not.
  function takeOverShifted(html, at, to, index, tail, pieces) {
    var shown = shownBlocks;
    for (var piece; index < tail && (piece = shiftedPieceAt(html, at, to, shown[index], index)); index++) {
      pieces.push(piece);
      at = piece.end;
    }
    return index;
  }

  // Where shown piece `index` stands in the new markup from `at` with its
  // source positions moved by one amount: { at, delta }, or null. Its text
  // before the first position is looked for a few times.
  function findShifted(html, at, to, shown, index) {
    var parts = partsOf(shown);
    if (parts.values.length === 0) return null;
    var head = parts.literals[0];
    var limit = Math.min(to, at + RESYNC_WINDOW);
    for (var from = at, tries = 0; tries < RESYNC_TRIES; tries++) {
      var found = html.indexOf(head, from);
      if (found < 0 || found >= limit) return null;
      var delta = numberAt(html, found + head.length) - parts.values[0];
      if (!isNaN(delta) && shiftedPiece(html, found, to, shown, index, delta)) return { at: found, delta: delta };
      from = found + 1;
    }
    return null;
  }

  var RESYNC_WINDOW = 16384;
  var RESYNC_TRIES = 4;
  var SHORT_RUN = 8;

  // The cut of the new markup's [from, to), which stands where shown pieces
  // [head, tail) stood, or null. After a change the shown pieces that follow
  // it are looked for a little further on; where one is found and the cut up
  // to it ends between pieces, the run of shown markup that is equal from
  // there on is taken over whole.
  function cutBetween(html, from, to, head, tail) {
    var shown = shownBlocks;
    var before = shownHTML;
    var pieces = [];
    var at = from;
    var k = head;
    // The searches read a few times the changed part at most, so that
    // markup that changed all through (lines moved by an edit above) costs
    // little more than cutting it.
    var budget = RESYNC_TRIES * (to - from);
    // Short equal runs one after another mean the markup changed all
    // through; the rest is cut as it comes.
    var shortRuns = 0;
    while (k < tail && budget > 0 && shortRuns < RESYNC_TRIES) {
      var found = -1;
      var foundAt = -1;
      var region = html.slice(at, Math.min(to, at + RESYNC_WINDOW));
      for (var j = k + 1, tries = 0; j < tail && tries < RESYNC_TRIES; j++) {
        if (shown[j].markup === undefined) continue;
        tries++;
        var position = region.indexOf(shown[j].markup);
        budget -= position >= 0 ? position : region.length;
        if (position >= 0) {
          found = j;
          foundAt = at + position;
          break;
        }
      }
      if (found < 0) {
        // Lines added or removed above move the source positions of every
        // block after them: the shown pieces are met again with their
        // positions moved, and taken over with the new values.
        var shifted = null;
        for (var s = k + 1, sTries = 0; s < tail && sTries < RESYNC_TRIES && !shifted; s++) {
          if (shown[s].markup === undefined) continue;
          sTries++;
          shifted = findShifted(html, at, to, shown[s], s);
          if (shifted) found = s;
        }
        if (!shifted) break;
        var gap = cutBlocks(html, at, shifted.at);
        if (!gap) return null;
        for (var b = 0; b < gap.length; b++) pieces.push(gap[b]);
        var n = takeOverShifted(html, shifted.at, to, found, tail, pieces);
        at = n > found ? pieces[pieces.length - 1].end : shifted.at;
        shortRuns = n - found < SHORT_RUN ? shortRuns + 1 : 0;
        k = n;
        continue;
      }
      var cut = cutBlocks(html, at, foundAt);
      if (!cut) return null;
      for (var c = 0; c < cut.length; c++) pieces.push(cut[c]);
      var shift = foundAt - shown[found].start;
      var equalEnd = shown[found].start +
          equalLength(before, shown[found].start, html, foundAt, Math.min(shown[tail - 1].end - shown[found].start, to - foundAt));
      var m = found;
      while (m < tail && (shown[m].markup !== undefined ? shown[m].end <= equalEnd : shown[m].end < equalEnd)) {
        pieces.push(keptPiece(shown[m], shift, m));
        m++;
      }
      at = shown[m - 1].end + shift;
      var shiftedTo = takeOverShifted(html, at, to, m, tail, pieces);
      if (shiftedTo > m) at = pieces[pieces.length - 1].end;
      shortRuns = shiftedTo - found < SHORT_RUN ? shortRuns + 1 : 0;
      k = shiftedTo;
    }
    var rest = cutBlocks(html, at, to);
    if (!rest) return null;
    for (var r = 0; r < rest.length; r++) pieces.push(rest[r]);
    return pieces;
  }

  // The page's first article is read from its template, which holds it as
  // the parser writes it back (void elements without their slash, entities
  // decoded), not as the application sent it, so the application's next
  // article differs from it in every such block. Its cut carries the
  // parser's writing of each piece too, read from an inert template, to be
  // compared with the shown pieces.
  var shownFromTemplate = false;

  function cutAfterTemplate(html) {
    var pieces = cutBlocks(html, 0, html.length);
    // Blocks that came or went beyond what one update changes in place
    // leave nothing to compare.
    if (!pieces || Math.abs(pieces.length - shownBlocks.length) > 2 * MAX_CHANGED_BLOCKS) return pieces;
    addParserWriting(pieces, html);
    return pieces;
  }

  // Gives each piece of `pieces`, the cut of `html`, the parser's writing
  // of its markup, where the writing cuts into the same pieces.
  function addParserWriting(pieces, html) {
    var parsed = document.createElement('template');
    parsed.innerHTML = html;
    var writing = parsed.innerHTML;
    var written = cutBlocks(writing, 0, writing.length);
    if (!written || written.length !== pieces.length) return;
    for (var i = 0; i < pieces.length; i++) {
      if ((pieces[i].markup === undefined) !== (written[i].markup === undefined) || pieces[i].tag !== written[i].tag) {
        return;
      }
    }
    for (var j = 0; j < pieces.length; j++) {
      if (pieces[j].markup !== undefined) pieces[j].written = written[j].markup;
    }
  }

  // The cut of `html`. While the shown article's cut is known, only the parts
  // that differ from the shown markup are cut again: the shown pieces that
  // lie wholly in the equal start, in the equal end from an element on, or in
  // an equal run found between them are the same pieces of the new markup.
  function cutArticle(html) {
    var shown = shownBlocks;
    if (!shown) return cutBlocks(html, 0, html.length);
    var before = shownHTML;
    var prefix = equalLength(before, 0, html, 0, Math.min(before.length, html.length));
    var suffix = commonSuffixLength(before, html, Math.min(before.length, html.length) - prefix);
    var head = 0;
    // A text piece ends at the next tag, which must be equal too.
    while (head < shown.length && (shown[head].markup !== undefined ? shown[head].end <= prefix : shown[head].end < prefix)) {
      head++;
    }
    var tail = shown.length;
    while (tail > head && shown[tail - 1].start >= before.length - suffix) tail--;
    while (tail < shown.length && shown[tail].markup === undefined) tail++;
    var delta = html.length - before.length;
    var from = head > 0 ? shown[head - 1].end : 0;
    var to = tail < shown.length ? shown[tail].start + delta : html.length;
    var middle = cutBetween(html, from, to, head, tail) || cutBlocks(html, from, to);
    if (!middle) return null;
    var pieces = [];
    for (var h = 0; h < head; h++) pieces.push(keptPiece(shown[h], 0, h));
    for (var m = 0; m < middle.length; m++) pieces.push(middle[m]);
    for (var t = tail; t < shown.length; t++) pieces.push(keptPiece(shown[t], delta, t));
    return pieces;
  }

  function nodeMatchesPiece(node, piece) {
    if (!node) return false;
    if (piece.text !== undefined) return node.nodeType === 3 && node.data === piece.text;
    if (node.nodeType !== 1) return false;
    if (node.localName === piece.tag) return true;
    // Code blocks and tables are wrapped by their decoration.
    return node.localName === 'div' && ((piece.tag === 'pre' && node.classList.contains('md-code-wrap')) ||
      (piece.tag === 'table' && node.classList.contains('md-table-wrap')));
  }

  // Records the article's nodes against the cut of the markup they came from.
  function rememberShownBlocks(article, pieces) {
    shownBlocks = null;
    if (!pieces) return;
    var nodes = article.childNodes;
    if (nodes.length !== pieces.length) return;
    for (var i = 0; i < pieces.length; i++) {
      if (!nodeMatchesPiece(nodes[i], pieces[i])) return;
      pieces[i].node = nodes[i];
    }
    shownBlocks = pieces;
  }

  // One sanitised element per piece, or null when a piece's markup does not
  // come out as one element of its own tag (the whole-article path knows
  // what to make of it then).
  function sanitizePieces(pieces) {
    var markups = [];
    for (var i = 0; i < pieces.length; i++) {
      if (pieces[i].markup !== undefined) markups.push(pieces[i].markup);
    }
    var fragments = sanitizeBlocks(markups);
    var nodes = [];
    var next = 0;
    for (var j = 0; j < pieces.length; j++) {
      if (pieces[j].markup === undefined) {
        nodes.push(document.createTextNode(pieces[j].text));
        continue;
      }
      var fragment = fragments[next++];
      var first = fragment.firstChild;
      if (!first || first !== fragment.lastChild || first.nodeType !== 1 || first.localName !== pieces[j].tag) {
        return null;
      }
      nodes.push(first);
    }
    return nodes;
  }

  function setKeyIfChanged(el, key) {
    if (el.getAttribute('data-md-key') !== key) el.setAttribute('data-md-key', key);
  }

  // The markup a new piece is compared by: after the page's first article,
  // the parser's own writing of it.
  function comparedMarkup(piece) {
    return piece.written !== undefined ? piece.written : piece.markup;
  }

  function samePiece(shown, piece) {
    return shown.markup !== undefined ? shown.markup === comparedMarkup(piece)
                                      : piece.markup === undefined && shown.text === piece.text;
  }

  // Pairs equal pieces at the ends of shown [oldFrom, oldTo) and new
  // [newFrom, newTo), the same way as for the whole article.
  function pairEnds(shown, pieces, pairs, oldFrom, oldTo, newFrom, newTo, same) {
    same = same || samePiece;
    while (oldFrom < oldTo && newFrom < newTo && same(shown[oldFrom], pieces[newFrom])) {
      pairs[newFrom++] = oldFrom++;
    }
    while (oldFrom < oldTo && newFrom < newTo && same(shown[oldTo - 1], pieces[newTo - 1])) {
      pairs[--newTo] = --oldTo;
    }
    return { oldFrom: oldFrom, oldTo: oldTo, newFrom: newFrom, newTo: newTo };
  }

  // An edit that adds or removes lines moves the source lines of every block
  // after it, though their markup is otherwise the same. Such blocks are
  // paired by their markup without the values of their source positions,
  // and only those values are then written on the shown nodes.
  var SOURCE_POSITION = /( data-source-(?:line|start|end)=)"(\d+)"/g;

  function shapeOf(markup) {
    return markup.replace(SOURCE_POSITION, '$1""');
  }

  // A piece's shape, and the positions of its markup read in the same pass.
  function pieceShape(piece) {
    if (piece.shape !== undefined) return piece.shape;
    if (piece.positions !== undefined) return (piece.shape = shapeOf(piece.markup));
    var list = [];
    piece.shape = piece.markup.replace(SOURCE_POSITION, function (whole, name, value) {
      list.push(name.slice(1, -1), value);
      return name + '""';
    });
    piece.positions = list;
    return piece.shape;
  }

  function sameShape(shown, piece) {
    if (samePiece(shown, piece)) return true;
    if (shown.markup === undefined || piece.markup === undefined) return false;
    var shape = pieceShape(shown);
    // The shape kept on a piece is that of its own markup, which the next
    // update compares with.
    if (piece.written !== undefined) {
      if (piece.writtenShape === undefined) piece.writtenShape = shapeOf(piece.written);
      return shape === piece.writtenShape;
    }
    return shape === pieceShape(piece);
  }

  // The source positions written in `markup`, in order: [name, value, ...].
  function positionsInMarkup(markup) {
    var list = [];
    SOURCE_POSITION.lastIndex = 0;
    for (var match; (match = SOURCE_POSITION.exec(markup));) list.push(match[1].slice(1, -1), match[2]);
    return list;
  }

  // Those of a piece's own markup, kept with it: the next update compares
  // them with its node again.
  function markupPositions(piece) {
    if (piece.positions === undefined) piece.positions = positionsInMarkup(piece.markup);
    return piece.positions;
  }

  var POSITION_SELECTOR = '[data-source-line], [data-source-start], [data-source-end]';

  // The elements of `node` carrying source positions, in order, and those
  // positions as positionsInMarkup gives them.
  function positionsOnNode(node) {
    var elements = node.nodeType !== 1 ? [] : Array.prototype.slice.call(node.querySelectorAll(POSITION_SELECTOR));
    if (node.nodeType === 1 && node.matches(POSITION_SELECTOR)) elements.unshift(node);
    var list = [];
    var owners = [];
    for (var i = 0; i < elements.length; i++) {
      for (var n = 0; n < POSITION_ATTRIBUTES.length; n++) {
        var value = elements[i].getAttribute(POSITION_ATTRIBUTES[n]);
        if (value === null) continue;
        list.push(POSITION_ATTRIBUTES[n], value);
        owners.push(elements[i]);
      }
    }
    return { list: list, owners: owners };
  }

  // The elements of a shown piece's node that carry its source positions, as
  // the page last read or wrote them, or null when they are not known or a
  // renderer has replaced one of them since. Only the page writes source
  // positions, so their values are those of the piece's markup.
  function knownOwners(piece) {
    var owners = piece.owners;
    if (owners === undefined) return null;
    for (var i = 0; i < owners.length; i++) if (!owners[i].isConnected) return null;
    return owners;
  }

  // Pairs the pieces of shown [oldFrom, oldTo) and new [newFrom, newTo):
  // equal pieces at the start and the end first, then those that differ only
  // in their source lines (a rendered block below an added line keeps its
  // rendering). When what is left between
  // them is too long to be one edit, edits in several places are told apart:
  // blocks whose markup occurs once among the shown and once among the new
  // ones are paired in order (unless that would skip many shown blocks, as
  // for a block moved far away), and the equal pieces next to them as well.
  function pairBetween(shown, pieces, pairs, oldFrom, oldTo, newFrom, newTo) {
    var tooLong = function (range) {
      return range.oldTo - range.oldFrom > MAX_CHANGED_BLOCKS || range.newTo - range.newFrom > MAX_CHANGED_BLOCKS;
    };
    var middle = pairEnds(shown, pieces, pairs, oldFrom, oldTo, newFrom, newTo);
    middle = pairEnds(shown, pieces, pairs, middle.oldFrom, middle.oldTo, middle.newFrom, middle.newTo, sameShape);
    if (!tooLong(middle)) return;
    var counts = new Map();
    for (var i = middle.oldFrom; i < middle.oldTo; i++) {
      var markup = shown[i].markup;
      if (markup === undefined) continue;
      var entry = counts.get(markup);
      if (entry) entry.shown++;
      else counts.set(markup, { shown: 1, at: i, fresh: 0 });
    }
    for (var j = middle.newFrom; j < middle.newTo; j++) {
      var known = pieces[j].markup !== undefined && counts.get(comparedMarkup(pieces[j]));
      if (known) known.fresh++;
    }
    var lastOld = middle.oldFrom - 1;
    var lastNew = middle.newFrom - 1;
    for (var k = middle.newFrom; k <= middle.newTo; k++) {
      var anchor = k === middle.newTo ? middle.oldTo : -1;
      if (anchor < 0) {
        var found = pieces[k].markup !== undefined && counts.get(comparedMarkup(pieces[k]));
        if (!found || found.shown !== 1 || found.fresh !== 1 || found.at <= lastOld ||
            found.at - lastOld - 1 > MAX_CHANGED_BLOCKS) continue;
        anchor = found.at;
        pairs[k] = anchor;
      }
      pairEnds(shown, pieces, pairs, lastOld + 1, anchor, lastNew + 1, k);
      lastOld = anchor;
      lastNew = k;
    }
  }

  // For each new piece the index of the shown piece it stays paired with, or
  // -1. Pieces the cut took over from the shown ones are paired with them;
  // the rest is paired between those.
  function pairPieces(shown, pieces) {
    var pairs = new Array(pieces.length).fill(-1);
    var lastOld = -1;
    var lastNew = -1;
    for (var j = 0; j <= pieces.length; j++) {
      var was = j < pieces.length ? pieces[j].was : shown.length;
      if (was === undefined) continue;
      if (j < pieces.length) pairs[j] = was;
      if (was - lastOld > 1 || j - lastNew > 1) pairBetween(shown, pieces, pairs, lastOld + 1, was, lastNew + 1, j);
      lastOld = was;
      lastNew = j;
    }
    // Changes all through (the source lines moved) leave the pieces the cut
    // met again scattered among changed ones; they are paired afresh.
    var unpaired = 0;
    for (var k = 0; k < pairs.length; k++) if (pairs[k] < 0) unpaired++;
    if (unpaired > 2 * MAX_CHANGED_BLOCKS) {
      pairs.fill(-1);
      pairBetween(shown, pieces, pairs, 0, shown.length, 0, pieces.length);
    }
    return pairs;
  }

  // The runs between paired pieces: shown [oldFrom, oldTo) become new
  // [newFrom, newTo). Runs close to each other are taken as one, paired
  // pieces between them included, so that rendered blocks moved within an
  // edit are still found by their keys.
  function changedRuns(shown, pieces, pairs) {
    var runs = [];
    var oldFrom = 0;
    var newFrom = 0;
    for (var j = 0; j <= pieces.length; j++) {
      var k = j < pieces.length ? pairs[j] : shown.length;
      if (k < 0) continue;
      if (k > oldFrom || j > newFrom) {
        var run = runs.length > 0 ? runs[runs.length - 1] : null;
        if (run && k - run.oldFrom <= MAX_CHANGED_BLOCKS && j - run.newFrom <= MAX_CHANGED_BLOCKS) {
          run.oldTo = k;
          run.newTo = j;
        } else {
          runs.push({ oldFrom: oldFrom, oldTo: k, newFrom: newFrom, newTo: j });
        }
      }
      oldFrom = k + 1;
      newFrom = j + 1;
    }
    return runs;
  }

  // Morphs the shown nodes `old` into `fresh` where they stand; returns the
  // live nodes.
  function morphRun(article, old, fresh, after) {
    var pairwise = old.length === fresh.length && old.every(function (node, k) {
      return node.nodeType === fresh[k].nodeType && node.nodeName === fresh[k].nodeName;
    });
    if (pairwise) {
      // The usual edit: blocks changed in place. Morphing each alone leaves
      // its neighbours untouched.
      var live = [];
      for (var k = 0; k < old.length; k++) {
        if (old[k].nodeType === 3) {
          if (old[k].data !== fresh[k].data) old[k].data = fresh[k].data;
          live.push(old[k]);
          continue;
        }
        keyExpensiveBlocks(old[k]);
        keyExpensiveBlocks(fresh[k]);
        live.push(window.morphdom(old[k], fresh[k], Object.assign({}, morphOptions, { childrenOnly: false })));
      }
      return live;
    }
    // Blocks came or went: the run is morphed as a list of its own, so that
    // rendered blocks inside it are paired by their keys.
    var from = document.createElement(article.localName);
    var to = document.createElement(article.localName);
    old.forEach(function (node) { from.appendChild(node); });
    fresh.forEach(function (node) { to.appendChild(node); });
    keyExpensiveBlocks(from);
    keyExpensiveBlocks(to);
    window.morphdom(from, to, morphOptions);
    var result = Array.prototype.slice.call(from.childNodes);
    result.forEach(function (node) { article.insertBefore(node, after); });
    return result;
  }

  // True when the article now shows `pieces`; false leaves the article as it
  // was, or in a state the whole-article morph still mends.
  function updateChangedBlocks(article, pieces) {
    var shown = shownBlocks;
    if (!shown || !pieces || article.childNodes.length !== shown.length) return false;
    for (var s = 0; s < shown.length; s++) {
      if (shown[s].node !== article.childNodes[s]) return false;
    }
    var pairs = pairPieces(shown, pieces);
    var runs = changedRuns(shown, pieces, pairs);
    var changed = [];
    var size = 0;
    for (var r = 0; r < runs.length; r++) {
      var run = runs[r];
      if (run.oldTo - run.oldFrom > MAX_CHANGED_BLOCKS || run.newTo - run.newFrom > MAX_CHANGED_BLOCKS) return false;
      size += (run.oldTo - run.oldFrom) + (run.newTo - run.newFrom);
      for (var j = run.newFrom; j < run.newTo; j++) changed.push(pieces[j]);
    }
    if (size > 2 * MAX_CHANGED_BLOCKS) return false;

    // Paired blocks whose source positions moved: the shown node must carry
    // the positions of the shown markup, in the same order.
    var moved = [];
    for (var q = 0; q < pieces.length; q++) {
      var before = pairs[q] >= 0 ? shown[pairs[q]] : null;
      if (!before || before.markup === undefined || samePiece(before, pieces[q])) continue;
      var was = markupPositions(before);
      var now = pieces[q].written !== undefined ? positionsInMarkup(pieces[q].written) : markupPositions(pieces[q]);
      if (now.length !== was.length) return false;
      var owners = knownOwners(before);
      if (!owners) {
        var onNode = positionsOnNode(before.node);
        if (onNode.list.length !== was.length) return false;
        for (var o = 0; o < was.length; o++) if (onNode.list[o] !== was[o]) return false;
        owners = onNode.owners;
      }
      for (var v = 0; v < was.length; v += 2) if (now[v] !== was[v]) return false;
      moved.push({ piece: pieces[q], owners: owners, was: was, positions: now });
    }

    var fresh = sanitizePieces(changed);
    if (!fresh) return false;
    var incoming = document.createElement(article.localName);
    fresh.forEach(function (node) { incoming.appendChild(node); });
    decorateCodeBlocks(incoming);
    decorateTables(incoming);
    enableTaskCheckboxes(incoming);
    fresh = Array.prototype.slice.call(incoming.childNodes);
    if (fresh.length !== changed.length) return false;

    for (var p = 0; p < pieces.length; p++) {
      if (pairs[p] < 0) continue;
      var from = shown[pairs[p]];
      pieces[p].node = from.node;
      if (from.owners !== undefined && samePiece(from, pieces[p])) pieces[p].owners = from.owners;
    }
    // The shown nodes carry the shown positions, so only the values that
    // differ are written.
    moved.forEach(function (block) {
      for (var w = 0; w < block.owners.length; w++) {
        var value = block.positions[2 * w + 1];
        if (value !== block.was[2 * w + 1]) block.owners[w].setAttribute(block.positions[2 * w], value);
      }
      block.piece.owners = block.owners;
    });
    var used = 0;
    runs.forEach(function (run) {
      var old = [];
      for (var i = run.oldFrom; i < run.oldTo; i++) old.push(shown[i].node);
      var count = run.newTo - run.newFrom;
      var mine = fresh.slice(used, used + count);
      used += count;
      var after = run.oldTo < shown.length ? shown[run.oldTo].node : null;
      var live = mine.length === 0 ? [] : old.length === 0 ? mine : morphRun(article, old, mine, after);
      if (mine.length === 0) old.forEach(function (node) { article.removeChild(node); });
      else if (old.length === 0) mine.forEach(function (node) { article.insertBefore(node, after); });
      for (var j = 0; j < count; j++) {
        pieces[run.newFrom + j].node = live[j];
        pieces[run.newFrom + j].owners = undefined;
      }
    });
    keyExpensiveBlocks(article);
    shownBlocks = pieces;
    return true;
  }

  // ---- Updating -------------------------------------------------------------

  function findArticle() {
    return document.querySelector('.markdown-body');
  }

  // An update while the rest of a long article waits to be appended: the
  // shown first screens become the first screens of the new article in
  // place, and the rest of the new article takes the waiting rest's place,
  // appended once the page has painted them, as at the load. Sanitising and
  // laying out the whole rest within the update would keep the reader's
  // first keystroke from showing for a second or more. Null when the update
  // takes the usual path.
  function updateWhileRestWaits(article, html) {
    if (!shownBlocks || html === '' || article.getAttribute('data-warmup') === '1' ||
        typeof window.morphdom !== 'function' || !havePurify) {
      return null;
    }
    var pieces = cutBlocks(html, 0, html.length);
    if (!pieces) return null;
    var count = 0;
    var size = 0;
    while (count < pieces.length && size < FIRST_SCREENS_MARKUP) {
      size += pieces[count].end - pieces[count].start;
      count++;
    }
    if (count >= pieces.length) return null;
    var head = pieces.slice(0, count);
    var headHTML = html.slice(0, head[count - 1].end);
    if (shownFromTemplate) addParserWriting(head, headHTML);
    if (!updateChangedBlocks(article, head)) return null;
    return { head: head, headHTML: headHTML, tail: html.slice(headHTML.length) };
  }

  Velmora.update = function (articleHTML, opts) {
    opts = opts || {};
    var restWaits = !!restOfTemplate;
    setRestOfTemplate(null);
    if (typeof articleHTML !== 'string') articleHTML = '';
    if (typeof opts.source === 'string') Velmora.source = opts.source;
    if (typeof opts.baseHref === 'string' && opts.baseHref !== '') {
      var base = document.querySelector('base');
      if (base && base.href !== opts.baseHref) base.setAttribute('href', opts.baseHref);
    }
    var article = findArticle();
    if (!article) return;

    var morphed = false;
    var changedOnly = false;
    var rest = null;
    if (restWaits) {
      try {
        rest = updateWhileRestWaits(article, articleHTML);
      } catch (e) {
        rest = null;
      }
    }
    var afterTemplate = shownFromTemplate && !!shownBlocks;
    shownFromTemplate = false;
    var pieces = rest ? rest.head : !havePurify ? null : afterTemplate ? cutAfterTemplate(articleHTML) :
        cutArticle(articleHTML);
    var canMorph = !rest && articleHTML !== '' && article.firstElementChild &&
        article.getAttribute('data-warmup') !== '1' && typeof window.morphdom === 'function' && havePurify;
    if (rest) changedOnly = morphed = true;
    if (canMorph) {
      try {
        changedOnly = morphed = updateChangedBlocks(article, pieces);
      } catch (e) {
        morphed = false;
      }
    }
    if (!changedOnly) shownBlocks = null;
    if (!morphed && canMorph) {
      try {
        var incoming = document.createElement(article.localName);
        incoming.appendChild(sanitizedFragment(articleHTML));
        decorateCodeBlocks(incoming);
        decorateTables(incoming);
        // As the reapplier will leave them, so that unchanged lists compare equal.
        enableTaskCheckboxes(incoming);
        keyExpensiveBlocks(article);
        keyExpensiveBlocks(incoming);
        window.morphdom(article, incoming, morphOptions);
        morphed = true;
      } catch (e) {
        morphed = false;
      }
    }
    if (!morphed) article.innerHTML = sanitize(articleHTML);

    if (opts.keepHidden !== true) {
      article.style.opacity = '';
      article.style.pointerEvents = '';
      article.removeAttribute('data-warmup');
    }
    if (articleHTML !== '') {
      if (!morphed) {
        decorateCodeBlocks(document);
        decorateTables(document);
      }
      runReappliers();
    }
    if (!changedOnly) rememberShownBlocks(article, pieces);
    shownHTML = !shownBlocks ? '' : rest ? rest.headHTML : articleHTML;
    // The blocks may have changed under the view: the place is taken anew
    // once the new article is laid out where the view stands.
    place = null;
    recordPlaceSoon();
    pushHeight();
    if (rest) {
      setRestOfTemplate(rest);
      afterNextPaint(function () {
        if (restOfTemplate === rest) appendRestOfTemplate(rest);
      });
    }
  };

  function populateFromTemplate() {
    var template = document.getElementById('md-article-source');
    if (!template) return;
    var article = findArticle();
    Velmora.update(template.innerHTML, { keepHidden: !!(article && article.getAttribute('data-warmup') === '1') });
    shownFromTemplate = true;
    template.remove();
  }

  Velmora.populateNow = populateFromTemplate;

  // A long article is shown in two steps, so that the first frame lays out
  // and paints only the blocks of its first screens: those at once, the rest
  // appended once the page has painted them. The article that results is the
  // one a single step makes. An update in between replaces both.
  var FIRST_SCREENS_MARKUP = 64 * 1024;
  var restOfTemplate = null;

  // The page is marked while the rest of its article waits, so that scripts
  // of other worlds, which share the document but not these variables, can
  // tell the first screens from the whole article.
  function setRestOfTemplate(rest) {
    restOfTemplate = rest;
    document.documentElement.toggleAttribute('data-md-rest-waits', rest !== null);
  }

  // The markup of the template's nodes from `from` on, as the template's
  // own writing gives it, up to the first node that reaches `limit`.
  function templateMarkup(nodes, from, limit) {
    var parts = [];
    var size = 0;
    var holder = document.createElement('template');
    var i = from;
    for (; i < nodes.length && size < limit; i++) {
      var node = nodes[i];
      var markup;
      if (node.nodeType === 1) {
        markup = node.outerHTML;
      } else {
        holder.content.replaceChildren(node.cloneNode(false));
        markup = holder.innerHTML;
      }
      parts.push(markup);
      size += markup.length;
    }
    return { html: parts.join(''), next: i };
  }

  function populateInTwoSteps() {
    var template = document.getElementById('md-article-source');
    var article = findArticle();
    if (!template || !article || article.getAttribute('data-warmup') === '1' || !havePurify) {
      populateFromTemplate();
      return;
    }
    var nodes = template.content.childNodes;
    var first = templateMarkup(nodes, 0, FIRST_SCREENS_MARKUP);
    // Worth it only when the rest is the larger part.
    var head = nodes.length - first.next > first.next ? cutBlocks(first.html, 0, first.html.length) : null;
    if (!head) {
      populateFromTemplate();
      return;
    }
    template.remove();
    Velmora.update(first.html);
    shownFromTemplate = true;
    var rest = { template: template, head: head, headHTML: first.html, next: first.next };
    setRestOfTemplate(rest);
    afterFirstFrames(function () {
      if (restOfTemplate === rest) appendRestOfTemplate(rest);
    });
  }

  function appendRestOfTemplate(rest) {
    setRestOfTemplate(null);
    var article = findArticle();
    if (!article) return;
    // An update while the rest waited gives the rest of its own article.
    var tail = typeof rest.tail === 'string' ? rest.tail :
        templateMarkup(rest.template.content.childNodes, rest.next, Infinity).html;
    article.insertAdjacentHTML('beforeend', sanitize(tail));
    decorateCodeBlocks(document);
    decorateTables(document);
    runReappliers();
    var whole = rest.headHTML + tail;
    var pieces = cutBlocks(whole, rest.headHTML.length, whole.length);
    rememberShownBlocks(article, pieces ? rest.head.concat(pieces) : null);
    shownHTML = shownBlocks ? whole : '';
    pushHeight();
  }

  // The host holds the rest while it waits for the page's first paint, so
  // that the paint it waits for is the one of the first screens; a hold
  // ends by itself after a while.
  var restHold = null;
  // Every step that came while held: the one of the template's rest and
  // that of an update in between, which only appends if it is still due.
  var restWaiting = [];

  Velmora.holdRest = function () {
    window.clearTimeout(restHold);
    restHold = window.setTimeout(Velmora.releaseRest, 5000);
  };

  Velmora.releaseRest = function () {
    window.clearTimeout(restHold);
    restHold = null;
    var waiting = restWaiting;
    restWaiting = [];
    waiting.forEach(function (cb) { window.setTimeout(cb, 0); });
  };

  // After the load and three frames, and in a page with a host a while
  // after the load, so that the host's wait for the first paint comes
  // first; at once in a hidden page, which has no frames; at the latest a
  // while after the load, should frames never come.
  function afterFirstFrames(cb) {
    var frames = false;
    var waited = !hasHostBridge;
    var done = false;
    var fallback = 0;
    var fire = function () {
      if (done) return;
      done = true;
      window.clearTimeout(fallback);
      if (restHold !== null) restWaiting.push(cb);
      else window.setTimeout(cb, 0);
    };
    var wait = function () {
      if (document.hidden) {
        fire();
        return;
      }
      fallback = window.setTimeout(fire, 2000);
      if (!waited) {
        window.setTimeout(function () {
          waited = true;
          if (frames) fire();
        }, 250);
      }
      window.requestAnimationFrame(function () {
        window.requestAnimationFrame(function () {
          window.requestAnimationFrame(function () {
            frames = true;
            if (waited) fire();
          });
        });
      });
    };
    if (document.readyState === 'complete') wait();
    else window.addEventListener('load', wait, { once: true });
  }

  // Once the page has painted the next frame; at once in a hidden page;
  // at the latest a while later, should frames never come. The host's hold
  // holds this rest too.
  function afterNextPaint(cb) {
    var done = false;
    var fallback = 0;
    var fire = function () {
      if (done) return;
      done = true;
      window.clearTimeout(fallback);
      if (restHold !== null) restWaiting.push(cb);
      else cb();
    };
    if (document.hidden) {
      window.setTimeout(fire, 0);
      return;
    }
    fallback = window.setTimeout(fire, 1000);
    // A frame's callbacks run before its paint; a task queued from them
    // runs after it.
    window.requestAnimationFrame(function () { window.setTimeout(fire, 0); });
  }

  function start() {
    populateInTwoSteps();
    decorateCodeBlocks(document);
    decorateTables(document);
    pushHeight();
    try {
      var observer = new ResizeObserver(function () {
        pageResized();
        pushHeight();
      });
      if (document.body) observer.observe(document.body);
      var article = findArticle();
      if (article) observer.observe(article);
    } catch (e) {}
    window.addEventListener('velmora-mermaid-rendered', pushHeight);
    window.addEventListener('velmora-math-rendered', pushHeight);
    window.addEventListener('load', pushHeight);
  }

  whenReady(start);
})
