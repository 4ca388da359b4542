// Injected at document start into every preview page: reports the pointer's
// page y while the outline follows the pointer, and hands link context menus
// to the application.
(function () {
  'use strict';
  var frame = 0;
  var pointerY = 0;

  function post(message) {
    try {
      window.webkit.messageHandlers.velmoraHost.postMessage(message);
    } catch (e) {}
  }

  function elementOf(target) {
    if (!target) return null;
    return target.nodeType === 1 ? target : target.parentElement;
  }

  document.addEventListener('pointermove', function (event) {
    if (!window.velmoraPointerTracking) return;
    var el = elementOf(event.target);
    if (!el || !el.closest || !el.closest('article.markdown-body')) return;
    pointerY = event.clientY + window.scrollY;
    if (frame) return;
    frame = window.requestAnimationFrame(function () {
      frame = 0;
      if (window.velmoraPointerTracking) post({ kind: 'pointerPosition', value: pointerY });
    });
  }, { passive: true });

  document.addEventListener('contextmenu', function (event) {
    var el = elementOf(event.target);
    var anchor = el && el.closest ? el.closest('a[href]') : null;
    if (anchor) {
      event.preventDefault();
      event.stopImmediatePropagation();
      // SVG anchors have no string href of their own.
      var url = typeof anchor.href === 'string' ? anchor.href : '';
      if (!url) {
        try {
          url = new URL(anchor.getAttribute('href'), document.baseURI).href;
        } catch (e) {
          url = anchor.getAttribute('href') || '';
        }
      }
      post({ kind: 'linkContextMenu', url: url });
      return;
    }
    var selection = window.getSelection();
    if (selection && selection.toString().trim() !== '') return;
    event.preventDefault();
  }, true);
})
