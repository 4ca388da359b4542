(() => {
  let cache, body, mutationTimer, currentItems = [];
  const observer = new MutationObserver(() => {
    cache = null;
    clearTimeout(mutationTimer);
    // Syntax highlighting and diagrams replace text nodes after first paint.
    // Rebind saved ranges once the current rendering batch settles.
    if (currentItems.length) mutationTimer = setTimeout(() => api.apply(currentItems), 50);
  });
  function textMap() {
    const article = document.querySelector('article.markdown-body') || document.querySelector('article');
    if (!article) return null;
    if (cache && article === body) return cache;
    if (body !== article) {
      observer.disconnect();
      observer.observe(article, {subtree:true, childList:true, characterData:true});
      body = article;
    }
    const nodes = [], walker = document.createTreeWalker(article, NodeFilter.SHOW_TEXT, {
      acceptNode: n => n.parentElement.closest('script,style,noscript,.katex-mathml,[aria-hidden="true"]')
        ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT
    });
    let text = '', n;
    while ((n = walker.nextNode())) { nodes.push({node:n, start:text.length}); text += n.data; }
    return cache = {text, nodes};
  }
  function rangeFor(start, end, map) {
    const r = new Range(); let first, last;
    for (const n of map.nodes) {
      if (!first && start >= n.start && start < n.start + n.node.length) first = n;
      if (end > n.start && end <= n.start + n.node.length) { last = n; break; }
    }
    if (!first || !last) return null;
    r.setStart(first.node, start - first.start); r.setEnd(last.node, end - last.start); return r;
  }
  function locate(a, map) {
    if (!a.quote) return null;
    let count = 0, first = null, contextualCount = 0, contextualStart = null, i = 0;
    while ((i = map.text.indexOf(a.quote, i)) !== -1) {
      count++; if (first === null) first = i;
      if (map.text.slice(Math.max(0, i-a.prefix.length), i) === a.prefix &&
          map.text.slice(i+a.quote.length, i+a.quote.length+a.suffix.length) === a.suffix) {
        contextualCount++; contextualStart = i;
        if (contextualCount > 1) return null;
      }
      i++;
    }
    const start = contextualCount === 1 ? contextualStart : count === 1 ? first : null;
    return start === null ? null : rangeFor(start, start+a.quote.length, map);
  }
  const api = {
    reset() {
      clearTimeout(mutationTimer); observer.disconnect();
      cache = null; body = null; currentItems = [];
      if (window.CSS?.highlights) CSS.highlights.delete('quarlo-notes');
    },
    selection() {
      const map = textMap(), s = window.getSelection();
      if (!map || !s || s.rangeCount !== 1 || s.isCollapsed) return null;
      const r = s.getRangeAt(0);
      if (!body.contains(r.startContainer) || !body.contains(r.endContainer)) return null;
      // Convert element boundaries to the same eligible text-node coordinates.
      let start = null, end = null;
      for (const n of map.nodes) {
        if (r.intersectsNode(n.node)) {
          const from = r.startContainer === n.node ? r.startOffset : 0;
          const to = r.endContainer === n.node ? r.endOffset : n.node.length;
          if (to > from) { if (start === null) start = n.start + from; end = n.start + to; }
        }
      }
      if (start === null || end === null || end-start > 4000) return null;
      const quote = map.text.slice(start,end);
      if (!quote.trim()) return null;
      let before = Math.max(0,start-48), after = Math.min(map.text.length,end+48);
      if (before > 0 && /[\uDC00-\uDFFF]/.test(map.text[before])) before++;
      if (after < map.text.length && /[\uD800-\uDBFF]/.test(map.text[after-1])) after--;
      return {quote, prefix:map.text.slice(before,start), suffix:map.text.slice(end,after), start, end};
    },
    apply(items) {
      currentItems = items;
      const map = textMap(); if (!map) return [];
      const ranges = [], missing = [];
      for (const item of items) {
        const r = locate(item.anchor, map);
        if (r) ranges.push(r); else missing.push(item.id);
      }
      if (window.CSS?.highlights && window.Highlight) {
        CSS.highlights.delete('quarlo-notes');
        CSS.highlights.set('quarlo-notes', new Highlight(...ranges));
      }
      if (!document.getElementById('quarlo-note-style')) {
        const style = document.createElement('style'); style.id = 'quarlo-note-style';
        style.textContent = '::highlight(quarlo-notes) { background-color: rgba(0,107,230,.20); text-decoration: underline; }';
        document.head.append(style);
      }
      return missing;
    },
    offset(anchor) {
      const map = textMap(), r = map && locate(anchor,map);
      if (!r) return null;
      return r.getBoundingClientRect().top + window.scrollY;
    }
  };
  window.__quarloReading = api;
})();