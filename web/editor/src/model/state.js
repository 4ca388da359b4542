import { Annotation, EditorSelection, EditorState, Transaction } from "@codemirror/state";
import { isolateHistory } from "@codemirror/commands";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { markdownSupport } from "./language.js";

/// The line break most lines of the text end with ("\r\n", "\r" or "\n"),
/// the first one's kind on a tie, or null for none: the editor keeps the
/// document's own line breaks so an unedited text comes back byte for byte.
/// Lines end only at this break in the editor; the others stay inside their
/// lines. Taking the first break alone, a file whose first line ends
/// otherwise than the rest had every later break inside a line: typing at a
/// line's end went after its CR, which then split the line.
export function documentLineBreak(text) {
  const first = /\r\n|\r|\n/.exec(text);
  if (!first) return null;
  let feeds = 0, returns = 0, pairs = 0;
  for (let at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) feeds++;
  for (let at = text.indexOf("\r"); at !== -1; at = text.indexOf("\r", at + 1)) {
    returns++;
    if (text.charCodeAt(at + 1) === 10) pairs++;
  }
  const counts = { "\r\n": pairs, "\n": feeds - pairs, "\r": returns - pairs };
  let best = first[0];
  for (const kind of ["\r\n", "\n", "\r"]) if (counts[kind] > counts[best]) best = kind;
  return best;
}

/// Marks a change the host made whose text is not the user's edit.
export const hostChange = Annotation.define();

/// With a fixed line separator the editor keeps other line breaks inside a
/// line; inserted text (typed, pasted or from the host) is given the
/// document's own breaks instead. A break and a character both take one
/// position, so offsets and the selection stay as they are.
function unifyLineBreaks(separator) {
  return EditorState.transactionFilter.of((tr) => {
    if (!tr.docChanged) return tr;
    const changes = [];
    let stray = false;
    tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
      const text = inserted.sliceString(0, inserted.length, separator);
      const unified = text.replace(/\r\n|\r|\n/g, separator);
      if (inserted.toJSON().some((line) => /[\r\n]/.test(line))) stray = true;
      changes.push({ from: fromA, to: toA, insert: unified });
    });
    if (!stray) return tr;
    const annotations = [];
    for (const type of [Transaction.userEvent, Transaction.addToHistory, isolateHistory, hostChange]) {
      const value = tr.annotation(type);
      if (value !== undefined) annotations.push(type.of(value));
    }
    return { changes, selection: tr.selection, effects: tr.effects, scrollIntoView: tr.scrollIntoView, annotations };
  });
}

/// The state extensions that the model needs (language and line breaks).
export function modelExtensions(text) {
  const separator = documentLineBreak(text);
  return [
    markdownSupport(),
    EditorState.allowMultipleSelections.of(true),
    ...(separator ? [EditorState.lineSeparator.of(separator), unifyLineBreaks(separator)] : []),
  ];
}

export function createModelState(text, selection, extra = []) {
  return EditorState.create({ doc: text, selection, extensions: [modelExtensions(text), extra] });
}

/// The whole parse tree; the model's commands run on a complete parse.
export function fullTree(state) {
  return ensureSyntaxTree(state, state.doc.length, 5000) ?? syntaxTree(state);
}

/// A parse tree that reaches at least a little past `pos`. Parsing runs
/// incrementally from where the last parse stopped, so this stays cheap
/// while typing in a long document; only a first look far down parses
/// the text before it.
export function treeThrough(state, pos) {
  const upto = Math.min(state.doc.length, pos + 2000);
  return ensureSyntaxTree(state, upto, 5000) ?? syntaxTree(state);
}

/// The innermost node named in `names` around `pos`, or null; in `tree`
/// when given, else in a parse that reaches `pos`.
export function enclosingNode(state, pos, names, side = 0, tree = null) {
  for (let node = (tree ?? treeThrough(state, pos)).resolveInner(pos, side); node; node = node.parent) {
    if (names.includes(node.name)) return node;
  }
  return null;
}

/// The lines touched by the main selection (a selection ending at a line's
/// start leaves that line out).
export function selectedLines(state) {
  const { from, to } = state.selection.main;
  const first = state.doc.lineAt(from);
  let last = state.doc.lineAt(to);
  if (to > from && to === last.from && last.number > first.number) last = state.doc.line(last.number - 1);
  const lines = [];
  for (let n = first.number; n <= last.number; n++) lines.push(state.doc.line(n));
  return lines;
}

/// The selection after a change that adds or removes line prefixes: a
/// range keeps its line starts, a caret moves with the text after it.
export function mapSelection(state, changes) {
  return EditorSelection.create(state.selection.ranges.map((r) => {
    if (r.empty) return EditorSelection.cursor(changes.mapPos(r.head, 1));
    const from = changes.mapPos(r.from, -1), to = changes.mapPos(r.to, 1);
    return r.anchor <= r.head ? EditorSelection.range(from, to) : EditorSelection.range(to, from);
  }), state.selection.mainIndex);
}
