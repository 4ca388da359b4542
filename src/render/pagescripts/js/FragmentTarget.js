// The element a URL fragment names in a rendered page: the element with that
// id, else the first anchor of that name (<a name="...">, as a browser finds
// it), else the heading (of those `headingSelector` finds) whose slug it is,
// or whose slug a heading title written as the fragment makes (as in
// "#Section%20Two"), headings numbered as the page numbers them, else the
// document for "top" or "", else null. A function expression; the page script
// and the preview's fragment lookup both take it as an argument.
(function (fragment, headingSelector) {
  'use strict';
  function slugOf(text) {
    return text.toLowerCase().trim().replace(/[^\p{L}\p{N}\s_-]/gu, '').replace(/\s/g, '-');
  }
  var byId = document.getElementById(fragment);
  if (byId) return byId;
  var named = document.getElementsByName(fragment);
  for (var n = 0; n < named.length; n++) {
    if (named[n].localName === 'a') return named[n];
  }
  var wanted = fragment.toLowerCase();
  var wantedTitle = /\s/.test(fragment) ? slugOf(fragment) : null;
  var counts = new Map();
  var headings = document.querySelectorAll(headingSelector);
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
})
