import { EditorSelection } from "@codemirror/state";
import { enclosingNode, fullTree } from "./state.js";

// Pipe tables as rows of cell texts. Cells split at unescaped "|" outside
// code spans; the outer pipes are optional, as in GFM.

/// Whether a run of exactly `run` backticks follows `from` in `t`, stepping
/// as splitRow does: only such a run closes a code span opened at `from`.
function closingRunAfter(t, from, run) {
  for (let i = from; i < t.length; i++) {
    if (t[i] === "\\") { i++; continue; }
    if (t[i] !== "`") continue;
    let n = 1;
    while (t[i + n] === "`") n++;
    if (n === run) return true;
    i += n - 1;
  }
  return false;
}

/// The offsets of the "|" in `t` that split cells: not escaped, not inside a
/// code span.
function splittingPipes(t) {
  const pipes = [];
  let inCode = 0;
  for (let i = 0; i < t.length; i++) {
    const c = t[i];
    if (c === "\\" && i + 1 < t.length) { i++; continue; }
    if (c === "`") {
      let run = 1;
      while (t[i + run] === "`") run++;
      // A run that nothing closes is a backtick of the text, as in Markdown.
      if (inCode === 0) inCode = closingRunAfter(t, i + run, run) ? run : 0;
      else if (inCode === run) inCode = 0;
      i += run - 1;
      continue;
    }
    if (c === "|" && inCode === 0) pipes.push(i);
  }
  return pipes;
}

// The white space that pads a row and its cells, as GFM counts it: ASCII
// only. JavaScript's trim would also take an ideographic space that indents
// a cell or the no-break space a cell holds on purpose.
const padding = /^[ \t\v\f\r]+|[ \t\v\f\r]+$/g;
const isPadding = (c) => c === " " || c === "\t" || c === "\v" || c === "\f" || c === "\r";
const unpadded = (text) => text.replace(padding, "");
const leadingPadding = (text) => /^[ \t\v\f\r]*/.exec(text)[0].length;

export function splitRow(text) {
  const t = unpadded(text);
  const cells = [];
  let start = 0;
  for (const pipe of splittingPipes(t)) {
    cells.push(t.slice(start, pipe));
    start = pipe + 1;
  }
  cells.push(t.slice(start));
  if (t.startsWith("|")) cells.shift();
  if (t.endsWith("|") && !t.endsWith("\\|") && cells.length > 0) cells.pop();
  return cells.map(unpadded);
}

/// The table whose source contains `pos`: `{from, to, lines, rows, aligns}`
/// where `lines` are the document lines (header, delimiter, body rows), or null.
export function tableAt(state, pos) {
  const node = enclosingNode(state, pos, ["Table"], 1) ?? enclosingNode(state, pos, ["Table"], -1);
  return node ? tableFromNode(state, node) : null;
}

export function tableFromNode(state, node) {
  const first = state.doc.lineAt(node.from).number;
  const last = state.doc.lineAt(node.to).number;
  const lines = [];
  for (let n = first; n <= last; n++) lines.push(state.doc.line(n));
  const rows = lines.map((l) => splitRow(l.text));
  const aligns = rows[1].map((c) => c.startsWith(":") && c.endsWith(":") ? "center" : c.endsWith(":") ? "right" : c.startsWith(":") ? "left" : "");
  return { from: lines[0].from, to: lines[lines.length - 1].to, lines, rows, aligns };
}

/// Every table of the document, in order.
export function allTables(state) {
  const tables = [];
  fullTree(state).iterate({ enter(n) { if (n.name === "Table") { tables.push(tableFromNode(state, n.node)); return false; } } });
  return tables;
}

/// The cell under `pos`: `{row, column}` with row 0 the header and row 1
/// the delimiter line, or null outside a table.
export function cellAt(state, pos) {
  const table = tableAt(state, pos);
  if (!table) return null;
  const index = table.lines.findIndex((l) => pos >= l.from && pos <= l.to);
  const line = table.lines[index];
  // Counted over the whole line: a code span may close after `pos`.
  const text = unpadded(line.text);
  const at = pos - line.from - leadingPadding(line.text);
  let pipes = splittingPipes(text).filter((pipe) => pipe < at).length;
  if (text.startsWith("|") && at > 0) pipes--;
  return { table, row: index, column: Math.max(0, Math.min(table.rows[0].length - 1, pipes)) };
}

function delimiterCell(align) {
  return { center: ":---:", right: "---:", left: ":---", "": "---" }[align];
}

// Rows shorter than the header are filled up; the cells a row has beyond the
// header's stay, as the author wrote them (the page shows none of them).
function serialize(rows, aligns, nl) {
  const width = aligns.length;
  return rows.map((cells, i) => {
    const filled = i === 1 ? aligns.map(delimiterCell)
      : Array.from({ length: Math.max(width, cells.length) }, (_, k) => cells[k] ?? "");
    return "| " + filled.join(" | ") + " |";
  }).join(nl);
}

/// What the table's context menu may offer for a body or header row.
export function contextFlags(table, row) {
  const isHeader = row === 0;
  return {
    canInsertRowAbove: !isHeader,
    canDuplicateRow: !isHeader,
    canDeleteRow: !isHeader && row >= 2,
    canDeleteColumn: table.rows[0].length > 1,
    showsDuplicateRow: !isHeader,
  };
}

/// One of the table menu's actions on the cell (row, column) of the table
/// starting at `tableFrom`. Rows are numbered as in cellAt; the delimiter
/// row counts as the header's.
export function tableAction(state, tableFrom, row, column, action) {
  const table = tableAt(state, tableFrom);
  if (!table || table.from !== tableFrom) return null;
  if (row === 1) row = 0;
  const { rows, lines } = table;
  const aligns = [...table.aligns];
  const width = rows[0].length;
  const nl = state.lineBreak;
  const line = lines[row];
  const empty = () => Array.from({ length: width }, () => "");
  let next = rows.map((r) => [...r]);
  switch (action) {
    case "selectRow":
      return { selection: EditorSelection.range(line.from, line.to) };
    case "selectColumn": {
      const ranges = [];
      lines.forEach((l, i) => {
        if (i === 1) return;
        const r = cellRange(l, column);
        if (r) ranges.push(EditorSelection.range(r[0], r[1]));
      });
      return ranges.length ? { selection: EditorSelection.create(ranges) } : null;
    }
    case "insertRowBefore":
      if (row === 0) return null;
      next.splice(row, 0, empty());
      break;
    case "insertRowAfter":
      next.splice(row === 0 ? 2 : row + 1, 0, empty());
      break;
    case "duplicateRow":
      if (row === 0) return null;
      next.splice(row + 1, 0, [...rows[row]]);
      break;
    case "deleteRow":
      if (row < 2) return null;
      next.splice(row, 1);
      break;
    case "insertColumnBefore": case "insertColumnAfter": {
      const at = action === "insertColumnBefore" ? column : column + 1;
      next = next.map((r) => { const c = [...r]; while (c.length < width) c.push(""); c.splice(at, 0, ""); return c; });
      aligns.splice(at, 0, "");
      break;
    }
    case "deleteColumn":
      if (width < 2) return null;
      next = next.map((r) => r.filter((_, k) => k !== column));
      aligns.splice(column, 1);
      break;
    default:
      return null;
  }
  const insert = serialize(next, aligns, nl);
  return { changes: { from: table.from, to: table.to, insert }, selection: EditorSelection.cursor(table.from) };
}

/// The source offset where the text of a cell begins on a table line (the
/// line's end for a column the line lacks).
export function cellTextFrom(line, column) {
  const range = cellRange(line, column);
  return range ? range[0] : line.to;
}

/// The source range of one cell's text on a table line.
function cellRange(line, column) {
  const text = line.text;
  let cellStart = leadingPadding(text) < text.length ? leadingPadding(text) : 0;
  const pipes = splittingPipes(text);
  if (text[cellStart] === "|") {
    pipes.shift();
    cellStart++;
  }
  const ends = [...pipes, text.length];
  if (column >= ends.length) return null;
  let a = column === 0 ? cellStart : ends[column - 1] + 1, b = ends[column];
  while (a < b && isPadding(text[a])) a++;
  while (b > a && isPadding(text[b - 1])) b--;
  return [line.from + a, line.from + b];
}
