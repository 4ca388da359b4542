import { WidgetType } from "@codemirror/view";

// Widgets build their DOM from text with textContent and attributes only:
// document text never becomes markup.

export class BulletWidget extends WidgetType {
  eq() { return true; }
  toDOM() {
    const span = document.createElement("span");
    span.className = "cm-md-bullet";
    span.textContent = "-";
    return span;
  }
}

export class RuleWidget extends WidgetType {
  eq() { return true; }
  toDOM() {
    const span = document.createElement("span");
    span.className = "cm-md-hr";
    return span;
  }
}

/// A task box; clicking it rewrites "[ ]" / "[x]" in the source.
// Widgets hold no document offsets: those move with every edit before
// them, and a widget that compares unequal is drawn again. They ask the
// view where they are when they are used.
export class TaskWidget extends WidgetType {
  constructor(checked) { super(); this.checked = checked; }
  eq(other) { return other.checked === this.checked; }
  toDOM(view) {
    const span = document.createElement("span");
    span.className = "cm-md-task-marker";
    const input = document.createElement("input");
    input.type = "checkbox";
    input.checked = this.checked;
    input.addEventListener("mousedown", (e) => e.preventDefault());
    input.addEventListener("click", (e) => {
      e.preventDefault();
      const from = view.posAtDOM(span);
      const current = view.state.sliceDoc(from, from + 3);
      if (!/^\[[ xX]\]$/.test(current)) return;
      view.dispatch({ changes: { from: from + 1, to: from + 2, insert: current[1] === " " ? "x" : " " } });
    });
    span.appendChild(input);
    return span;
  }
  ignoreEvent() { return true; }
}

export class ImageWidget extends WidgetType {
  constructor(src, alt, source) { super(); this.src = src; this.alt = alt; this.source = source; }
  eq(other) { return other.src === this.src && other.alt === this.alt && other.source === this.source; }
  toDOM() {
    const box = document.createElement("span");
    box.className = "cm-md-image-preview";
    box.tabIndex = -1;
    const img = document.createElement("img");
    img.alt = this.alt;
    img.setAttribute("src", this.src);
    img.addEventListener("error", () => box.classList.add("cm-md-image-error"));
    box.addEventListener("click", (e) => {
      e.preventDefault();
      // The host maps the resolved md-asset address back to a file.
      window.__mdRequestImageRename?.(img.src);
    });
    const source = document.createElement("span");
    source.className = "cm-md-image-source";
    source.textContent = this.source;
    box.append(img, source);
    return box;
  }
  ignoreEvent() { return true; }
}

/// The language field and copy button on a fenced block's first line.
/// Typing in the field rewrites the info string at once.
/// The info string's range on the fence line that holds `dom`.
function infoRange(view, dom) {
  const line = view.state.doc.lineAt(view.posAtDOM(dom));
  const m = /^(\s*(?:`{3,}|~{3,})[ \t]*)(.*?)[ \t]*$/.exec(line.text);
  if (!m) return null;
  return { from: line.from + m[1].length, to: line.from + m[1].length + m[2].length };
}

export class CodeLanguageWidget extends WidgetType {
  constructor(info, code, onCopy) {
    super();
    Object.assign(this, { info, code, onCopy });
  }
  eq(other) { return other.info === this.info && other.code === this.code; }
  toDOM(view) {
    const row = document.createElement("span");
    row.className = "cm-md-code-language";
    row.contentEditable = "false";
    // The row sits inside the fence line rather than above a card, so it
    // takes the line's width instead of the card container's.
    row.style.cssText = "width:auto;margin-top:0;margin-bottom:4px;margin-inline:-7px 0;position:relative;inset-inline-start:auto";
    const input = document.createElement("input");
    input.className = "cm-md-code-language-input";
    input.placeholder = "Language";
    input.spellcheck = false;
    input.value = this.info;
    const copy = document.createElement("button");
    copy.className = "cm-md-code-action";
    copy.type = "button";
    copy.title = "Copy";
    copy.textContent = "Copy";
    copy.style.cssText = "width:auto;border-radius:6px;padding:0 8px;font:11px/14px system-ui, sans-serif";
    row._widget = this;
    input.addEventListener("input", () => {
      const range = infoRange(view, row);
      if (!range) return;
      const value = input.value.replace(/[\r\n`]/g, "");
      view.dispatch({ changes: { from: range.from, to: range.to, insert: value } });
    });
    input.addEventListener("keydown", (e) => {
      if (e.key === "Escape" || e.key === "Enter") {
        e.preventDefault();
        view.focus();
      }
      e.stopPropagation();
    });
    copy.addEventListener("mousedown", (e) => e.preventDefault());
    copy.addEventListener("click", (e) => { e.preventDefault(); row._widget.onCopy(row._widget.code); });
    row.append(input, copy);
    return row;
  }
  updateDOM(dom) {
    dom._widget = this;
    const input = dom.querySelector("input");
    if (input && document.activeElement !== input) input.value = this.info;
    return true;
  }
  ignoreEvent() { return true; }
}

/// The Expand button after a table's source.
export class TableActionsWidget extends WidgetType {
  constructor(markdown) { super(); this.markdown = markdown; }
  eq(other) { return other.markdown === this.markdown; }
  toDOM() {
    const bar = document.createElement("span");
    bar.className = "md-table-actions";
    bar.style.cssText = "position:static;display:inline-flex;height:auto;margin-inline-start:8px;vertical-align:middle";
    const button = document.createElement("button");
    button.className = "md-table-expand";
    button.type = "button";
    button.textContent = typeof window.__mdTableExpandLabel === "string" ? window.__mdTableExpandLabel : "Expand Table";
    button.addEventListener("mousedown", (e) => e.preventDefault());
    button.addEventListener("click", (e) => { e.preventDefault(); window.__mdOpenTablePopup?.(this.markdown); });
    bar.appendChild(button);
    return bar;
  }
  ignoreEvent() { return true; }
}

let mermaidCount = 0;

// Draws `code` into the box's stage. Only the box's latest drawing lands: one
// started before the theme changed and finishing after the drawing anew is
// dropped.
function drawDiagram(box, code, view) {
  const stage = box.firstChild;
  const id = "cm-md-mermaid-" + ++mermaidCount;
  const turn = (box.__mdDrawTurn || 0) + 1;
  box.__mdDrawTurn = turn;
  Promise.resolve()
    .then(() => window.mermaid.render(id, code))
    .then((result) => {
      if (box.__mdDrawTurn !== turn) return;
      stage.innerHTML = result.svg;
      const svg = stage.querySelector("svg");
      const box2 = svg && svg.viewBox && svg.viewBox.baseVal;
      if (box2 && box2.width > 0 && box2.height > 0) box.style.setProperty("--mm-aspect", `${box2.width} / ${box2.height}`);
    })
    .catch((error) => {
      document.getElementById("d" + id)?.remove();
      if (box.__mdDrawTurn !== turn) return;
      // The library's own message, as text; the box shrinks to it.
      box.classList.add("cm-md-mermaid-error");
      box.style.cssText = "aspect-ratio:auto;max-width:100%;height:auto;width:calc(100% - 16px);margin:0";
      stage.style.cssText = "position:static;white-space:pre-wrap;font-size:12px";
      stage.textContent = String((error && error.message) || error || "").split("\n")[0];
    })
    .finally(() => view.requestMeasure());
}

/// Draws every diagram on the page anew, once the page's Mermaid theme has
/// changed; the text and the editor's state are left alone. A diagram
/// Mermaid cannot read keeps its message.
export function redrawDiagrams() {
  if (typeof document === "undefined" || !window.mermaid || typeof window.mermaid.render !== "function") return;
  for (const box of document.querySelectorAll(".cm-md-mermaid-preview")) {
    if (box.__mdDiagram && !box.classList.contains("cm-md-mermaid-error"))
      drawDiagram(box, box.__mdDiagram.code, box.__mdDiagram.view);
  }
}

/// A diagram drawn by the page's Mermaid library (present only in pages
/// built for documents with a Mermaid fence). Mermaid, initialised with
/// its strict security level, sanitises the SVG it returns.
export class MermaidWidget extends WidgetType {
  constructor(code) { super(); this.code = code; }
  eq(other) { return other.code === this.code; }
  toDOM(view) {
    const box = document.createElement("div");
    box.className = "cm-md-mermaid-preview";
    const stage = document.createElement("div");
    stage.className = "cm-md-mermaid-stage";
    box.appendChild(stage);
    box.__mdDiagram = { code: this.code, view };
    drawDiagram(box, this.code, view);
    return box;
  }
  get estimatedHeight() { return 300; }
  ignoreEvent() { return false; }
}
