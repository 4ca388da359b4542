// The page top of a URL fragment's target (the element the page's fragment
// lookup, given as the second argument, finds among all headings), or null.
(function (fragment, fragmentTarget) {
  'use strict';
  var el = fragmentTarget(fragment, 'h1, h2, h3, h4, h5, h6');
  if (!el) return null;
  var offset = window.scrollY || document.documentElement.scrollTop || 0;
  return el.getBoundingClientRect().top + offset;
})
