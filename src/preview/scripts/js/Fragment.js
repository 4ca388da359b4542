// The page top of a URL fragment's target: an element with that id, else the
// heading whose slug it is (or whose slug a heading title written as the
// fragment makes, as in "#Section%20Two"), else the document for "top" or "".
(function (fragment) {
  'use strict';
  function slugOf(text) {
    return text.toLowerCase().trim().replace(/[^\p{L}\p{N}\s_-]/gu, '').replace(/\s/g, '-');
  }
  function target() {
    var byId = document.getElementById(fragment);
    if (byId) return byId;
    var wanted = fragment.toLowerCase();
    var wantedTitle = /\s/.test(fragment) ? slugOf(fragment) : null;
    var counts = new Map();
    var headings = document.querySelectorAll('h1, h2, h3, h4, h5, h6');
    for (var i = 0; i < headings.length; i++) {
      var base = slugOf(headings[i].textContent || '');
      var slug = base;
      if (counts.has(slug)) {
        var count = counts.get(base) || 0;
        do {
          count += 1;
          slug = base + '-' + count;
        } while (counts.has(slug));
        counts.set(base, count);
      }
      counts.set(slug, 0);
      if (slug === wanted || slug === wantedTitle) return headings[i];
    }
    if (fragment === '' || fragment === 'top') return document.documentElement;
    return null;
  }
  var el = target();
  if (!el) return null;
  var offset = window.scrollY || document.documentElement.scrollTop || 0;
  return el.getBoundingClientRect().top + offset;
})
