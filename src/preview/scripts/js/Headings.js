// Heading measurements in page pixels. Called with no index for the tops of
// all headings, or with a heading index for that heading's top (null when
// there is none).
(function (index) {
  'use strict';
  var offset = window.scrollY || document.documentElement.scrollTop || 0;
  if (typeof index === 'number') {
    var heading = document.getElementById('md-heading-' + index);
    return heading ? heading.getBoundingClientRect().top + offset : null;
  }
  var tops = [];
  document.querySelectorAll('[id^="md-heading-"]').forEach(function (el) {
    tops.push(el.getBoundingClientRect().top + offset);
  });
  return tops;
})
