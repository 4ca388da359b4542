// Shared helpers of the editor's node tests. Documents are written with
// selection markers: "‸" is the caret, "«" and "»" the start and end of a
// selected range (anchor at «, head at »).
import { EditorSelection } from "@codemirror/state";
import { createModelState } from "../src/model/index.js";

export function parse(marked) {
  // Offsets count a line break as one position, as the editor does.
  let text = "", anchor = null, head = null, offset = 0;
  for (let i = 0; i < marked.length; i++) {
    const ch = marked[i];
    if (ch === "‸") { anchor = head = offset; continue; }
    if (ch === "«") { anchor = offset; continue; }
    if (ch === "»") { head = offset; continue; }
    text += ch;
    if (!(ch === "\r" && marked[i + 1] === "\n")) offset++;
  }
  return { text, anchor: anchor ?? 0, head: head ?? anchor ?? 0 };
}

export function stateOf(marked) {
  const { text, anchor, head } = parse(marked);
  return createModelState(text, EditorSelection.single(anchor, head));
}

export function marked(state) {
  const { from, to, empty } = state.selection.main;
  const s = (a, b) => state.sliceDoc(a, b);
  const end = state.doc.length;
  if (empty) return s(0, from) + "‸" + s(from, end);
  return s(0, from) + "«" + s(from, to) + "»" + s(to, end);
}

/// The state after a model transaction, or the same state for null.
export function apply(state, change) {
  return change ? state.update(change).state : state;
}

/// A page for the editor's view tests: jsdom stands in for the engine's DOM.
export async function withPage(fn) {
  const { JSDOM } = await import("jsdom");
  const dom = new JSDOM("<!DOCTYPE html><body><div id=editor></div></body>", { pretendToBeVisual: true });
  const keys = ["window", "document", "navigator", "MutationObserver", "requestAnimationFrame", "getComputedStyle",
    "Node", "HTMLElement", "Element", "Event", "KeyboardEvent", "MouseEvent", "InputEvent", "DOMRect", "Range", "Selection"];
  const saved = {};
  for (const k of keys) { saved[k] = Object.getOwnPropertyDescriptor(globalThis, k); Object.defineProperty(globalThis, k, { value: k === "window" ? dom.window : dom.window[k], configurable: true, writable: true }); }
  // jsdom has no layout; CodeMirror asks for rectangles while it measures.
  dom.window.Range.prototype.getClientRects = () => [];
  dom.window.Range.prototype.getBoundingClientRect = () => ({ top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0 });
  try {
    return await fn(dom.window);
  } finally {
    for (const k of keys) { if (saved[k]) Object.defineProperty(globalThis, k, saved[k]); else delete globalThis[k]; }
    dom.window.close();
  }
}
