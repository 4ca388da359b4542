(() => {
  let timer;
  function local(a) {
    if (!a) return false;
    const raw = a.getAttribute('href') || '';
    if (raw.startsWith('#')) return false;
    return /^(md-asset:|file:|quarlo-note:)/.test(a.href);
  }
  function send(a, action) {
    const r = a.getBoundingClientRect();
    window.webkit.messageHandlers.workspaceLink.postMessage({
      action, href: a.getAttribute('href'), x:r.x, y:r.y, width:r.width, height:r.height
    });
  }
  document.addEventListener('mouseover', e => {
    clearTimeout(timer);
    const a = e.target.closest('a[href]');
    if (local(a)) timer = setTimeout(() => send(a, 'preview'), 450);
  });
  document.addEventListener('mouseout', () => clearTimeout(timer));
  document.addEventListener('focusin', e => {
    const a = e.target.closest('a[href]');
    if (local(a)) { clearTimeout(timer); timer = setTimeout(() => send(a, 'preview'), 450); }
  });
  document.addEventListener('focusout', () => clearTimeout(timer));
  document.addEventListener('click', e => {
    const a = e.target.closest('a[href]');
    if (!local(a)) return;
    clearTimeout(timer); e.preventDefault(); e.stopImmediatePropagation(); send(a, 'open');
  }, true);
})();