import { StateField } from "@codemirror/state";
import { Decoration, EditorView, WidgetType } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import { cellTextFrom, contextFlags, tableFromNode } from "../model/tables.js";

// A table the caret is not in is drawn as a grid in place of its source
// lines; moving the caret into it (a click on a cell does) shows the
// source again. Cell texts are shown as text, never as markup.

function cellElement(text, header) {
  const cell = document.createElement("div");
  cell.className = "cm-md-table-cell";
  cell.textContent = text;
  if (header && text === "") cell.setAttribute("data-placeholder", "");
  return cell;
}

class TableWidget extends WidgetType {
  constructor(rows, aligns, markdown) {
    super();
    this.rows = rows;
    this.aligns = aligns;
    this.markdown = markdown;
  }
  eq(other) { return other.markdown === this.markdown; }
  get estimatedHeight() { return 28 + 38 * (this.rows.length - 1); }
  toDOM(view) {
    const widget = document.createElement("div");
    widget.className = "cm-md-table-widget";
    const wrap = document.createElement("div");
    wrap.className = "md-table-wrap";
    wrap.style.marginTop = "0";
    const actions = document.createElement("div");
    actions.className = "md-table-actions";
    const expand = document.createElement("button");
    expand.type = "button";
    expand.className = "md-table-expand";
    expand.textContent = typeof window.__mdTableExpandLabel === "string" ? window.__mdTableExpandLabel : "Expand Table";
    expand.addEventListener("mousedown", (e) => e.preventDefault());
    expand.addEventListener("click", (e) => { e.preventDefault(); window.__mdOpenTablePopup?.(this.markdown); });
    actions.appendChild(expand);
    const scroll = document.createElement("div");
    scroll.className = "cm-md-table-scroll";
    const grid = document.createElement("table");
    grid.className = "cm-md-table-grid";
    const width = this.rows[0].length;
    this.rows.forEach((cells, r) => {
      if (r === 1) return;
      const tr = document.createElement("tr");
      for (let c = 0; c < width; c++) {
        const td = document.createElement(r === 0 ? "th" : "td");
        if (this.aligns[c]) td.style.textAlign = this.aligns[c];
        td.dataset.row = String(r);
        td.dataset.column = String(c);
        td.appendChild(cellElement(cells[c] ?? "", r === 0));
        tr.appendChild(td);
      }
      (r === 0 ? (grid.createTHead()) : (grid.tBodies[0] ?? grid.createTBody())).appendChild(tr);
    });
    scroll.appendChild(grid);
    wrap.append(actions, scroll);
    widget.appendChild(wrap);

    const cellOf = (target) => target instanceof Element ? target.closest("td, th") : null;
    grid.addEventListener("mousedown", (e) => {
      const cell = cellOf(e.target);
      if (!cell || e.button !== 0) return;
      e.preventDefault();
      const from = view.posAtDOM(widget);
      const line = view.state.doc.lineAt(from);
      const row = view.state.doc.line(line.number + Number(cell.dataset.row));
      view.dispatch({ selection: { anchor: cellTextFrom(row, Number(cell.dataset.column)) } });
      view.focus();
    });
    grid.addEventListener("contextmenu", (e) => {
      const cell = cellOf(e.target);
      if (!cell || typeof window.__mdRequestTableContextMenu !== "function") return;
      e.preventDefault();
      const from = view.posAtDOM(widget);
      const row = Number(cell.dataset.row);
      window.__mdRequestTableContextMenu({
        token: `${from}:${row}:${cell.dataset.column}`,
        ...contextFlags({ rows: this.rows }, row),
      });
    });
    return widget;
  }
  ignoreEvent() { return true; }
}

function touches(state, from, to) {
  return state.selection.ranges.some((r) => r.to >= from && r.from <= to);
}

// Widgets by table source, kept from one build to the next: typing
// outside tables then parses none of them again.
function build(state, previous = new Map()) {
  const out = [];
  const widgets = new Map();
  const cursor = syntaxTree(state).cursor();
  if (cursor.firstChild()) {
    do {
      if (cursor.name !== "Table") continue;
      const from = state.doc.lineAt(cursor.from).from, to = state.doc.lineAt(cursor.to).to;
      if (touches(state, from, to)) continue;
      const markdown = state.sliceDoc(from, to);
      let widget = previous.get(markdown) ?? widgets.get(markdown);
      if (!widget) {
        const table = tableFromNode(state, cursor.node);
        widget = new TableWidget(table.rows, table.aligns, markdown);
      }
      widgets.set(markdown, widget);
      out.push(Decoration.replace({ widget, block: true }).range(from, to));
    } while (cursor.nextSibling());
  }
  return { decorations: Decoration.set(out), widgets };
}

/// Only top-level tables are drawn; one inside a quote or list keeps its
/// source lines.
export const tableGrids = StateField.define({
  create: (state) => build(state),
  update(value, tr) {
    if (!tr.docChanged && !tr.selection && syntaxTree(tr.startState) === syntaxTree(tr.state)) return value;
    return build(tr.state, value.widgets);
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.decorations),
});
