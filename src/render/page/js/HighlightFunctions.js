// Code colouring in the page, for blocks the application did not colour
// while building the page. Runs inside the renderer script's function.
    var guessRules = [
        ['bash', /^#!.*\b(?:ba)?sh\b|^\s*\$\s+/im],
        ['json', null],
        ['html', /^\s*(?:<!DOCTYPE\s+html|<html\b|<(?:div|span|section|article)\b)/im],
        ['hcl', /\b(?:resource|data|provider|variable|module)\s+"[\w-]+"(?:\s+"[\w-]+")?\s*\{|\bterraform\s*\{/im],
        ['swift', /\b(?:import\s+Foundation|func\s+\w+\s*\(|@main)\b|\b(?:let|var)\s+\w+\s*:\s*(?:String|Int|Bool|Double|Float)\b/i],
        ['cpp', /^\s*(?:#\s*include\s*<iostream>|(?:using\s+namespace\s+std|std::\w+|(?:cout|cin)\s*(?:<<|>>))\b)/im],
        ['c', /^\s*(?:#\s*include\s*[<"](?:assert|ctype|errno|float|inttypes|limits|math|setjmp|signal|stdarg|stdbool|stddef|stdint|stdio|stdlib|string|time)\.h[>"]|(?:int|void)\s+main\s*\([^)]*\)\s*\{)/im],
        ['python', /^\s*(?:async\s+)?def\s+\w+\s*\(|^\s*from\s+\w+[\w.]*\s+import\b|^\s*class\s+\w+\s*[:(]/im],
        ['sql', /\b(?:SELECT|INSERT|UPDATE|DELETE|CREATE\s+(?:TABLE|VIEW|INDEX)|WITH)\b[\s\S]*\b(?:FROM|INTO|WHERE|AS)\b/i],
        ['css', /(?:^|\n)\s*(?:[#.]?[A-Za-z][\w-]*)\s*\{[\s\S]*:[\s\S]*\}|@(?:media|keyframes|supports)\b/im],
        ['javascript', /^\s*(?:const|let|var)\s+[A-Za-z_$][\w$]*\s*(?::[^=\n]+)?\s*=|\b(?:function\s+\w+\s*\(|console\.(?:log|error|warn)|=>)/im],
        ['yaml', /^\s*(?:[-A-Za-z_][\w-]*):\s*(?:[^:#\n]|$)/im],
        ['bash', /^\s*(?:echo|printf|export|source|cd|mkdir|rm|cp|mv)\s+/im]
    ];
    var autoDetectSubset = ['javascript', 'typescript', 'python', 'json', 'css', 'xml', 'bash', 'swift', 'go',
        'ruby', 'rust', 'c', 'cpp', 'java', 'kotlin', 'csharp', 'sql', 'yaml', 'toml'];

    function isJSON(text) {
        var first = text.charAt(0);
        var last = text.charAt(text.length - 1);
        if (!((first === '{' && last === '}') || (first === '[' && last === ']'))) return false;
        try {
            JSON.parse(text);
            return true;
        } catch (e) {
            return false;
        }
    }

    // The same guesses, in the same order, as the application's own.
    function autoDetectCodeLanguage(source) {
        var text = String(source || '').trim();
        if (!text) return '';
        for (var i = 0; i < guessRules.length; i++) {
            var language = guessRules[i][0];
            var pattern = guessRules[i][1];
            if (language === 'json') {
                if (isJSON(text)) return 'json';
                continue;
            }
            if (!pattern.test(text)) continue;
            if (language === 'yaml' && /[{};]/.test(text)) continue;
            return language;
        }
        try {
            var result = window.hljs.highlightAuto(text, autoDetectSubset);
            if (result && result.relevance >= 2 && result.language) return result.language;
        } catch (e) {}
        return '';
    }

    function decorateShellOptions(block) {
        if (!block.classList.contains('language-bash')) return;
        var walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
        var nodes = [];
        while (walker.nextNode()) nodes.push(walker.currentNode);
        nodes.forEach(function (node) {
            var parent = node.parentElement;
            if (parent && parent !== block && parent.closest('.hljs-comment, .hljs-string, .hljs-meta, .hljs-attr')) return;
            var text = node.nodeValue;
            var pattern = /(^|[\s=])(-{1,2}[A-Za-z][A-Za-z0-9-]*)(?=$|[=\s;&|)])/g;
            var match;
            var last = 0;
            var pieces = [];
            while ((match = pattern.exec(text)) !== null) {
                var optionStart = match.index + match[1].length;
                pieces.push(document.createTextNode(text.slice(last, optionStart)));
                var span = document.createElement('span');
                span.className = 'hljs-attr';
                span.textContent = match[2];
                pieces.push(span);
                last = optionStart + match[2].length;
            }
            if (!pieces.length) return;
            pieces.push(document.createTextNode(text.slice(last)));
            var fragment = document.createDocumentFragment();
            pieces.forEach(function (piece) { fragment.appendChild(piece); });
            node.parentNode.replaceChild(fragment, node);
        });
    }

    function languageClass(element) {
        for (var i = 0; i < element.classList.length; i++) {
            if (element.classList[i].indexOf('language-') === 0) return element.classList[i];
        }
        return '';
    }

    function highlightOne(code) {
        code.__mdSrc = code.textContent;
        var language = languageClass(code);
        if (language === 'language-mermaid') return;
        if (!language) {
            var detected = autoDetectCodeLanguage(code.textContent);
            if (detected) {
                code.classList.add('language-' + detected);
                code.setAttribute('data-md-detected-language', detected);
                language = 'language-' + detected;
            }
        }
        if (language) {
            window.hljs.highlightElement(code);
            decorateShellOptions(code);
        }
    }

    function highlightAll() {
        if (!window.hljs) return;
        var pending = Array.prototype.filter.call(document.querySelectorAll('pre > code'), function (code) {
            return code.getAttribute('data-hljs-done') !== '1';
        });
        if (!pending.length) return;
        var index = 0;
        var perf = window.VelmoraPerf || { now: function () { return Date.now(); }, log: function () {} };
        function slice() {
            var started = perf.now();
            while (index < pending.length) {
                var code = pending[index++];
                try {
                    highlightOne(code);
                } catch (e) {
                    perf.log('highlight failed: ' + (e && e.message ? e.message : String(e)));
                }
                code.setAttribute('data-hljs-done', '1');
                if (index < pending.length && perf.now() - started > 8) {
                    window.requestAnimationFrame(slice);
                    return;
                }
            }
            window.dispatchEvent(new Event('velmora-hljs-rendered'));
        }
        window.requestAnimationFrame(slice);
    }
