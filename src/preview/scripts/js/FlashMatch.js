// A short burst over the current find match.
(function () {
  'use strict';
  var root = document.querySelector('.markdown-body') || document.body;
  if (!root || !document.body) return;
  var marks = root.querySelectorAll('mark.md-search-highlight');
  var index = window.__velmoraSearchIndex;
  if (!Number.isInteger(index) || index < 0 || index >= marks.length) return;
  document.querySelectorAll('.md-search-burst').forEach(function (el) { el.remove(); });
  var rect = marks[index].getBoundingClientRect();
  var burst = document.createElement('span');
  burst.className = 'md-search-burst';
  burst.style.position = 'absolute';
  burst.style.left = (rect.left + window.scrollX - 6) + 'px';
  burst.style.top = (rect.top + window.scrollY - 4) + 'px';
  burst.style.width = (rect.width + 12) + 'px';
  burst.style.height = (rect.height + 8) + 'px';
  burst.addEventListener('animationend', function () { burst.remove(); }, { once: true });
  document.body.appendChild(burst);
})
