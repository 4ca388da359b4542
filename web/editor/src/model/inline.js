import { EditorSelection } from "@codemirror/state";
import { enclosingNode } from "./state.js";

const markers = { bold: "**", italic: "*", strikethrough: "~~", code: "`" };
const nodes = { bold: "StrongEmphasis", italic: "Emphasis", strikethrough: "Strikethrough", code: "InlineCode" };

/// True when `text` holds exactly the marker at `at` and the marker is not
/// part of a longer run of the same character (so "**" is no italic "*").
function markerAt(text, at, marker) {
  if (at < 0 || text.slice(at, at + marker.length) !== marker) return false;
  const c = marker[0];
  let a = at, b = at + marker.length;
  while (a > 0 && text[a - 1] === c) a--;
  while (b < text.length && text[b] === c) b++;
  const run = b - a;
  return run === marker.length || (c === "*" && run === 3);
}

/// The number of characters `c` in a row from `at` on, stepping by `step`.
function runOf(text, at, c, step) {
  let n = 0;
  for (let i = at; i >= 0 && i < text.length && text[i] === c; i += step) n++;
  return n;
}

/// Toggles one inline style over the main selection: a selection wrapped in
/// the marker (inside or just outside it) is unwrapped, any other is
/// wrapped; an empty selection inside styled text unwraps that text.
export function toggleInline(state, name) {
  const marker = markers[name];
  const len = marker.length;
  const doc = state.doc.toString();
  const { from, to } = state.selection.main;
  // A caret between an empty pair of this marker alone (what a press on a
  // caret inserts): the pair goes. Each side's run is counted on its own, as
  // the two runs meet at the caret.
  if (from === to && from >= len && runOf(doc, from - 1, marker[0], -1) === len && runOf(doc, from, marker[0], 1) === len) {
    return { changes: { from: from - len, to: from + len }, selection: EditorSelection.cursor(from - len) };
  }
  if (from < to && markerAt(doc, from - len, marker) && markerAt(doc, to, marker)) {
    return {
      changes: [{ from: from - len, to: from }, { from: to, to: to + len }],
      selection: EditorSelection.range(from - len, to - len),
    };
  }
  const selected = doc.slice(from, to);
  if (selected.length >= 2 * len && selected.startsWith(marker) && selected.endsWith(marker) &&
      markerAt(doc, from, marker) && markerAt(doc, to - len, marker)) {
    return {
      changes: [{ from, to: from + len }, { from: to - len, to }],
      selection: EditorSelection.range(from, to - 2 * len),
    };
  }
  if (from === to) {
    const node = enclosingNode(state, from, [nodes[name]]);
    if (node && node.to - node.from >= 2 * len) {
      return {
        changes: [{ from: node.from, to: node.from + len }, { from: node.to - len, to: node.to }],
        // A caret inside a marker stays within the unwrapped text.
        selection: EditorSelection.cursor(Math.min(Math.max(from - len, node.from), node.to - 2 * len)),
      };
    }
  }
  return {
    changes: [{ from, insert: marker }, { from: to, insert: marker }],
    selection: EditorSelection.range(from + len, to + len),
  };
}

/// The inline commands active at the caret, in the bar's names; looked up
/// in `tree` when given.
export function activeInlineCommands(state, tree = null) {
  const pos = state.selection.main.head;
  const active = [];
  if (enclosingNode(state, pos, ["StrongEmphasis"], -1, tree)) active.push("bold");
  if (enclosingNode(state, pos, ["Emphasis"], -1, tree)) active.push("italic");
  if (enclosingNode(state, pos, ["Strikethrough"], -1, tree)) active.push("strikethrough");
  if (enclosingNode(state, pos, ["Link"], -1, tree)) active.push("link");
  return active;
}
