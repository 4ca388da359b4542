// Formulas typeset in the page with KaTeX. Runs inside the renderer
// script's function.
    function renderMath() {
        if (!window.katex) return;
        var elements = document.querySelectorAll('.math');
        for (var i = 0; i < elements.length; i++) {
            var element = elements[i];
            if (element.getAttribute('data-math-done') === '1') continue;
            var source = element.textContent;
            var display = element.classList.contains('math-display');
            element.__mdSrc = source;
            try {
                window.katex.render(source, element, { displayMode: display, throwOnError: false, output: 'htmlAndMathml' });
            } catch (e) {
                element.classList.add('math-error');
                element.textContent = (e && e.message) ? e.message : String(e);
            }
            element.setAttribute('data-math-done', '1');
        }
        window.dispatchEvent(new Event('velmora-math-rendered'));
    }
