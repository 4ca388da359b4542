import { EditorState } from "@codemirror/state";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { markdownSupport } from "./language.js";

/// The first line break of the text ("\r\n", "\r" or "\n"), or null: the
/// editor keeps the document's own line breaks so an unedited text comes
/// back byte for byte.
export function firstLineBreak(text) {
  const m = /\r\n|\r|\n/.exec(text);
  return m ? m[0] : null;
}

/// The state extensions that the model needs (language and line breaks).
export function modelExtensions(text) {
  const separator = firstLineBreak(text);
  return [
    markdownSupport(),
    EditorState.allowMultipleSelections.of(true),
    ...(separator ? [EditorState.lineSeparator.of(separator)] : []),
  ];
}

export function createModelState(text, selection, extra = []) {
  return EditorState.create({ doc: text, selection, extensions: [modelExtensions(text), extra] });
}

/// The whole parse tree; the model's commands run on a complete parse.
export function fullTree(state) {
  return ensureSyntaxTree(state, state.doc.length, 5000) ?? syntaxTree(state);
}

/// The innermost node named in `names` around `pos`, or null.
export function enclosingNode(state, pos, names, side = 0) {
  for (let node = fullTree(state).resolveInner(pos, side); node; node = node.parent) {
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
