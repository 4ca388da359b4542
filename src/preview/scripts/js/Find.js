// In-page find: highlights every match in the article, makes one current and
// answers its page position. The state between requests lives in the page.
(function (beginsWith, query, backwards) {
  'use strict';
  var root = document.querySelector('.markdown-body') || document.body;
  if (!root) return { top: null, bottom: null, index: 0, total: 0 };
  var previousQuery = typeof window.__velmoraSearchQuery === 'string' ? window.__velmoraSearchQuery : '';
  var previousBeginsWith = window.__velmoraSearchBeginsWith === true;
  var continues = previousQuery === query && previousBeginsWith === beginsWith;

  // Only the parents of removed marks are normalised: normalising the whole
  // article costs time linear in its size.
  var touched = new Set();
  var old = root.querySelectorAll('mark.md-search-highlight');
  for (var i = 0; i < old.length; i++) {
    var parent = old[i].parentNode;
    if (!parent) continue;
    parent.replaceChild(document.createTextNode(old[i].textContent), old[i]);
    touched.add(parent);
  }
  touched.forEach(function (p) { p.normalize(); });

  window.__velmoraSearchQuery = query;
  window.__velmoraSearchBeginsWith = beginsWith;
  var none = { top: null, bottom: null, index: 0, total: 0 };
  if (query === '') {
    window.__velmoraSearchIndex = -1;
    return none;
  }

  // Lower-casing looks at the letters around a capital sigma and gives the
  // final form at a word's end; folding both forms together lets a query and
  // a text differing only there (or lower-cased letter by letter below) meet.
  function folded(text) { return text.toLocaleLowerCase().replace(/\u03c2/g, '\u03c3'); }
  var needle = folded(query);
  // The visibility check forces layout; formula and diagram output has many
  // text nodes per parent, so it is asked once per parent.
  var visible = new Map();
  // A mark is an HTML element. SVG text (diagram labels) does not draw it,
  // so the matched word would vanish from the picture and the match would
  // have no place on the page; MathML is the hidden twin of a typeset
  // formula, whose visible HTML is searched already.
  var html = 'http://www.w3.org/1999/xhtml';
  function accepts(node) {
    var parent = node.parentElement;
    if (!parent || parent.namespaceURI !== html) return false;
    if (parent.closest('script, style, textarea, mark.md-search-highlight')) return false;
    if (typeof parent.checkVisibility !== 'function') return true;
    if (!visible.has(parent)) visible.set(parent, parent.checkVisibility());
    return visible.get(parent);
  }
  var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
    acceptNode: function (node) { return accepts(node) ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_REJECT; }
  });
  var nodes = [];
  while (walker.nextNode()) nodes.push(walker.currentNode);

  // A node whose lower-cased text is as long as the text shares its offsets.
  // Lower-casing that changes the length (a few letters expand, as "İ" does)
  // would move them: such a node is lower-cased letter by letter, and each
  // unit of the lower-cased text remembers where its letter starts and ends.
  function lowered(text) {
    var lower = folded(text);
    if (lower.length === text.length) return { text: lower, starts: null, ends: null };
    var letters = '';
    var starts = [];
    var ends = [];
    for (var i = 0; i < text.length;) {
      var letter = String.fromCodePoint(text.codePointAt(i));
      var low = folded(letter);
      for (var k = 0; k < low.length; k++) {
        starts.push(i);
        ends.push(i + letter.length);
      }
      letters += low;
      i += letter.length;
    }
    return { text: letters, starts: starts, ends: ends };
  }

  var wordCharacter = /[A-Za-z0-9_]/;
  var marks = [];
  nodes.forEach(function (node) {
    var text = node.nodeValue;
    var low = lowered(text);
    var lower = low.text;
    // The stretch of `text` that the lower-cased units [from, to) came from.
    function startOf(from) { return low.starts ? low.starts[from] : from; }
    function endOf(to) { return low.ends ? low.ends[to - 1] : to; }
    var length = low.starts ? needle.length : query.length;
    var fragment = null;
    var done = 0;
    var at = lower.indexOf(needle, 0);
    while (at >= 0) {
      var wordStart = at === 0 || !wordCharacter.test(lower.charAt(at - 1));
      // A hit inside the letter the last match ended in would overlap it.
      var start = startOf(at);
      if ((!beginsWith || wordStart) && start >= done) {
        if (!fragment) fragment = document.createDocumentFragment();
        if (start > done) fragment.appendChild(document.createTextNode(text.slice(done, start)));
        var end = endOf(at + length);
        var mark = document.createElement('mark');
        mark.className = 'md-search-highlight';
        mark.textContent = text.slice(start, end);
        fragment.appendChild(mark);
        marks.push(mark);
        done = end;
        at = lower.indexOf(needle, at + length);
      } else {
        at = lower.indexOf(needle, at + 1);
      }
    }
    if (!fragment) return;
    if (done < text.length) fragment.appendChild(document.createTextNode(text.slice(done)));
    node.parentNode.replaceChild(fragment, node);
  });

  var n = marks.length;
  if (n === 0) {
    window.__velmoraSearchIndex = -1;
    return none;
  }
  var previous = Number.isInteger(window.__velmoraSearchIndex) ? window.__velmoraSearchIndex : -1;
  var index;
  if (!continues || previous < 0) index = backwards ? n - 1 : 0;
  else index = backwards ? ((previous - 1) % n + n) % n : (previous + 1) % n;
  window.__velmoraSearchIndex = index;
  var current = marks[index];
  current.classList.add('md-search-highlight-current');
  var rect = current.getBoundingClientRect();
  var offset = window.scrollY || document.documentElement.scrollTop || 0;
  return { top: rect.top + offset, bottom: rect.bottom + offset, index: index + 1, total: n };
})
