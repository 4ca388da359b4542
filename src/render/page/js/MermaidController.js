(function (fillLabel, fitLabel) {
    // Diagrams are rendered near the viewport and one at a time: Mermaid is
    // slow and blocks the page while it works.
    var FONT = '-apple-system, BlinkMacSystemFont, "SF Pro Text", system-ui, sans-serif';
    var states = new WeakMap();
    var queue = [];
    var draining = null;
    var lastTheme = null;
    var pinnedTheme = null;
    var intersection = null;
    var resizes = null;
    var waiters = [];
    var darkScheme = null;

    function post(body) {
        try {
            window.webkit.messageHandlers.velmoraHost.postMessage(body);
        } catch (e) {}
    }

    function currentTheme() {
        if (pinnedTheme) return pinnedTheme;
        var forced = document.documentElement.getAttribute('data-xqv-color-scheme');
        if (forced !== null) return forced === 'dark' ? 'dark' : 'default';
        var dark = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches;
        return dark ? 'dark' : 'default';
    }

    function initialize(theme) {
        if (theme === lastTheme) return;
        window.mermaid.initialize({ startOnLoad: false, theme: theme, securityLevel: 'strict', fontFamily: FONT });
        lastTheme = theme;
    }

    function bootstrap() {
        if (!window.mermaid) return;
        // Before anything else, so Mermaid's own load-time pass never renders
        // a diagram with its defaults and marks it processed.
        initialize(currentTheme());
        followScheme();
        var figures = document.querySelectorAll('.mermaid-figure');
        if (!figures.length) return;
        if (!intersection) intersection = new IntersectionObserver(onIntersect, { rootMargin: '300px 0px' });
        if (!resizes && window.ResizeObserver) {
            resizes = new ResizeObserver(function (entries) {
                entries.forEach(function (entry) {
                    var state = states.get(entry.target);
                    if (state) state.rect = entry.target.getBoundingClientRect();
                });
            });
        }
        figures.forEach(function (figure) { intersection.observe(figure); });
    }

    // The page follows the desktop's light or dark scheme without being
    // loaded anew, so the diagrams already drawn follow it here.
    function followScheme() {
        if (darkScheme || !window.matchMedia) return;
        darkScheme = window.matchMedia('(prefers-color-scheme: dark)');
        if (darkScheme.addEventListener) darkScheme.addEventListener('change', redrawStale);
        else if (darkScheme.addListener) darkScheme.addListener(redrawStale);
    }

    // Watches again every figure not drawn with the current theme, so those
    // near the viewport are drawn anew at once and the others once they come
    // near. A figure being drawn right now is among them: it may finish with
    // the theme it started with.
    function redrawStale() {
        if (!intersection) return;
        var wanted = currentTheme();
        document.querySelectorAll('.mermaid-figure').forEach(function (figure) {
            var node = figure.querySelector('.mermaid');
            if (!node || figure.classList.contains('mermaid-error')) return;
            if (node.getAttribute('data-mm-done') === '1' && node.getAttribute('data-mm-theme') === wanted) return;
            intersection.observe(figure);
        });
    }

    function onIntersect(entries) {
        entries.forEach(function (entry) {
            if (!entry.isIntersecting) return;
            intersection.unobserve(entry.target);
            enqueue(entry.target);
            if (resizes) resizes.observe(entry.target);
        });
        drain();
    }

    function enqueue(figure) {
        if (queue.indexOf(figure) < 0) queue.push(figure);
    }

    function drain() {
        if (draining || !queue.length) return;
        draining = (async function () {
            while (queue.length) {
                var figure = queue.shift();
                try {
                    await renderFigure(figure);
                } catch (e) {
                    figure.classList.add('mermaid-error');
                }
            }
        })().then(function () {
            draining = null;
            window.dispatchEvent(new Event('velmora-mermaid-rendered'));
            if (queue.length) {
                drain();
                return;
            }
            var done = waiters;
            waiters = [];
            done.forEach(function (resolve) { resolve(); });
        });
    }

    async function renderFigure(figure) {
        var theme = currentTheme();
        initialize(theme);
        var node = figure.querySelector('.mermaid');
        if (!node) return;
        // Already showing the source Mermaid could not read; any theme would
        // fail the same way. An edit of that source brings a fresh figure.
        if (figure.classList.contains('mermaid-error') && typeof node.__mdSrc === 'string') return;
        if (node.getAttribute('data-mm-done') === '1') {
            if (node.getAttribute('data-mm-theme') === theme) return;
            if (typeof node.__mdSrc !== 'string') return;
            node.style.transform = '';
            node.textContent = node.__mdSrc;
            node.removeAttribute('data-processed');
            node.removeAttribute('data-mm-done');
        } else {
            node.__mdSrc = node.textContent;
        }
        try {
            await window.mermaid.run({ nodes: [node], suppressErrors: true });
        } catch (e) {
            showSource(figure, node);
            return;
        }
        var svg = node.querySelector('svg');
        // For a diagram it cannot read, Mermaid puts a picture of its own
        // error in the node instead of the source and, with errors
        // suppressed, reports nothing.
        if (!svg || svg.getAttribute('aria-roledescription') === 'error') {
            showSource(figure, node);
            return;
        }
        node.setAttribute('data-mm-done', '1');
        node.setAttribute('data-mm-theme', theme);
        attachZoom(figure, node, svg);
    }

    function showSource(figure, node) {
        // Without the line breaks the figure's markup puts around it, which
        // would show as empty lines.
        if (typeof node.__mdSrc === 'string') node.textContent = node.__mdSrc.replace(/^\n+|\s+$/g, '');
        node.removeAttribute('data-processed');
        // Done as far as the page's updates go: they keep a finished figure
        // whose source did not change instead of handing it back unrendered.
        node.setAttribute('data-mm-done', '1');
        node.removeAttribute('data-mm-theme');
        figure.classList.add('mermaid-error');
    }

    function attachZoom(figure, surface, svg) {
        var x = 0, y = 0, width = 0, height = 0;
        var box = svg.viewBox && svg.viewBox.baseVal;
        if (box && box.width > 0 && box.height > 0) {
            x = box.x; y = box.y; width = box.width; height = box.height;
        } else {
            width = parseFloat(svg.getAttribute('width')) || 0;
            height = parseFloat(svg.getAttribute('height')) || 0;
            if (!(width > 0 && height > 0)) {
                try {
                    var bounds = svg.getBBox();
                    width = bounds.width; height = bounds.height;
                } catch (e) {}
            }
        }
        if (!(width > 0)) width = 1;
        if (!(height > 0)) height = 1;
        // Keep the diagram's own origin: Mermaid draws some diagrams at
        // negative coordinates, which a zero origin would cut off.
        svg.setAttribute('viewBox', x + ' ' + y + ' ' + width + ' ' + height);
        svg.removeAttribute('width');
        svg.removeAttribute('height');
        svg.setAttribute('preserveAspectRatio', 'xMidYMid meet');
        svg.style.width = '100%';
        svg.style.height = '100%';
        svg.style.maxWidth = 'none';
        surface.style.transformOrigin = '0 0';
        figure.style.setProperty('--mm-aspect', width + ' / ' + height);
        states.set(figure, {
            tx: 0, ty: 0, scale: 1, min: 1, max: 8, rect: figure.getBoundingClientRect(), frame: 0,
            dragging: false, lastX: 0, lastY: 0, surface: surface, viewBoxWidth: width, viewBoxHeight: height, svg: svg
        });
        if (figure.__mmListening) {
            apply(figure);
            return;
        }
        figure.__mmListening = true;
        figure.addEventListener('pointerenter', function () { post({ kind: 'mermaidHover', value: true }); });
        figure.addEventListener('pointerleave', function () { post({ kind: 'mermaidHover', value: false }); });
        figure.addEventListener('wheel', function (event) { onWheel(figure, event); }, { passive: false });
        figure.addEventListener('pointerdown', function (event) { onPointerDown(figure, event); });
        figure.addEventListener('dblclick', function (event) { onDoubleClick(figure, event); });
        var hud = figure.querySelector('.mermaid-hud');
        if (hud) hud.addEventListener('click', function (event) { onHudClick(figure, event); });
    }

    function apply(figure) {
        var state = states.get(figure);
        if (!state || state.frame) return;
        state.frame = window.requestAnimationFrame(function () {
            state.frame = 0;
            state.surface.style.transform = 'translate(' + state.tx + 'px, ' + state.ty + 'px) scale(' + state.scale + ')';
            var level = figure.querySelector('.mermaid-hud-level');
            if (level) level.textContent = Math.round(state.scale * 100) + '%';
        });
    }

    function zoomAt(figure, x, y, factor) {
        var state = states.get(figure);
        if (!state) return;
        var next = Math.min(state.max, Math.max(state.min, state.scale * factor));
        if (next === state.scale) return;
        state.tx = x - (x - state.tx) * (next / state.scale);
        state.ty = y - (y - state.ty) * (next / state.scale);
        state.scale = next;
        if (next <= 1.001) {
            state.tx = 0;
            state.ty = 0;
        }
        apply(figure);
    }

    function reset(figure) {
        var state = states.get(figure);
        if (!state) return;
        state.scale = 1;
        state.tx = 0;
        state.ty = 0;
        apply(figure);
    }

    function pointIn(figure, event) {
        var rect = figure.getBoundingClientRect();
        return { x: event.clientX - rect.left, y: event.clientY - rect.top };
    }

    function inHud(event) {
        return !!(event.target && event.target.closest && event.target.closest('.mermaid-hud'));
    }

    function onWheel(figure, event) {
        // A trackpad pinch arrives as a wheel event with Control held; a
        // plain wheel scrolls the page.
        if (!(event.ctrlKey || event.metaKey)) return;
        event.preventDefault();
        var point = pointIn(figure, event);
        zoomAt(figure, point.x, point.y, Math.exp(-event.deltaY * 0.01));
    }

    function onPointerDown(figure, event) {
        if (event.button !== 0 || inHud(event)) return;
        var state = states.get(figure);
        if (!state) return;
        state.dragging = true;
        state.lastX = event.clientX;
        state.lastY = event.clientY;
        try {
            figure.setPointerCapture(event.pointerId);
        } catch (e) {}
        var move = function (moveEvent) {
            if (!state.dragging) return;
            state.tx += moveEvent.clientX - state.lastX;
            state.ty += moveEvent.clientY - state.lastY;
            state.lastX = moveEvent.clientX;
            state.lastY = moveEvent.clientY;
            apply(figure);
        };
        var end = function () {
            state.dragging = false;
            figure.removeEventListener('pointermove', move);
            figure.removeEventListener('pointerup', end);
            figure.removeEventListener('pointercancel', end);
        };
        figure.addEventListener('pointermove', move);
        figure.addEventListener('pointerup', end);
        figure.addEventListener('pointercancel', end);
    }

    function onDoubleClick(figure, event) {
        if (inHud(event)) return;
        var state = states.get(figure);
        if (!state) return;
        if (state.scale > 1.001) {
            reset(figure);
            return;
        }
        var point = pointIn(figure, event);
        zoomAt(figure, point.x, point.y, 2);
    }

    function headingBefore(figure) {
        var headings = document.querySelectorAll('h1, h2, h3, h4, h5, h6');
        var title = '';
        for (var i = 0; i < headings.length; i++) {
            if (headings[i].compareDocumentPosition(figure) & Node.DOCUMENT_POSITION_FOLLOWING) {
                title = headings[i].textContent.trim();
            }
        }
        return title;
    }

    function onHudClick(figure, event) {
        var button = event.target && event.target.closest ? event.target.closest('[data-mm-act]') : null;
        if (!button) return;
        event.stopPropagation();
        event.preventDefault();
        try {
            figure.focus({ preventScroll: true });
        } catch (e) {}
        var state = states.get(figure);
        var action = button.getAttribute('data-mm-act');
        if (action === 'in' || action === 'out') {
            if (!state) return;
            var rect = figure.getBoundingClientRect();
            zoomAt(figure, rect.width / 2, rect.height / 2, action === 'in' ? 1.25 : 0.8);
        } else if (action === 'reset') {
            reset(figure);
        } else if (action === 'width') {
            var expanded = figure.classList.toggle('mermaid-width-expanded');
            var symbol = button.querySelector('.mermaid-hud-width-symbol');
            if (symbol) {
                // The other diagonal (as U+2921) while the figure fills the width.
                var path = symbol.querySelector('path');
                if (path) path.setAttribute('d', expanded ? 'M5 5 19 19M5 12V5h7M19 12v7h-7' : 'M5 19 19 5M12 5h7v7M5 12v7h7');
                symbol.setAttribute('data-mm-symbol', expanded ? 'fit' : 'fill');
            }
            var label = expanded ? fitLabel : fillLabel;
            button.setAttribute('aria-label', label);
            button.setAttribute('title', label);
            button.setAttribute('aria-pressed', expanded ? 'true' : 'false');
            reset(figure);
            window.requestAnimationFrame(function () {
                var current = states.get(figure);
                if (current) current.rect = figure.getBoundingClientRect();
                window.dispatchEvent(new Event('velmora-mermaid-rendered'));
            });
        } else if (action === 'popup') {
            var svg = figure.querySelector('.mermaid svg');
            if (!svg) return;
            var copy = svg.cloneNode(true);
            copy.removeAttribute('style');
            copy.removeAttribute('width');
            copy.removeAttribute('height');
            copy.setAttribute('preserveAspectRatio', 'xMidYMid meet');
            copy.style.width = '100%';
            copy.style.height = '100%';
            post({ kind: 'mermaidPopup', svg: copy.outerHTML, sectionTitle: headingBefore(figure) });
        }
    }

    function renderAll(theme) {
        pinnedTheme = typeof theme === 'string' && theme ? theme : null;
        if (!window.mermaid) return Promise.resolve();
        var wanted = currentTheme();
        document.querySelectorAll('.mermaid-figure').forEach(function (figure) {
            var node = figure.querySelector('.mermaid');
            if (!node) return;
            if (node.getAttribute('data-mm-done') !== '1' || node.getAttribute('data-mm-theme') !== wanted) enqueue(figure);
        });
        if (!queue.length && !draining) return Promise.resolve();
        return new Promise(function (resolve) {
            waiters.push(resolve);
            drain();
        });
    }

    window.Velmora = window.Velmora || {};
    window.Velmora.mermaidRenderAll = renderAll;
    return { bootstrap: bootstrap };
})
