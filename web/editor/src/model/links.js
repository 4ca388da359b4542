import { EditorSelection } from "@codemirror/state";
import { enclosingNode } from "./state.js";

/// The selection, widened with `expandLink` to a whole link around it:
/// `{text, from, to}` where `text` is the link's label for a link, else the
/// selected text; `url` is added for a link.
export function linkSelection(state, expandLink) {
  const { from, to } = state.selection.main;
  if (expandLink) {
    const link = enclosingNode(state, from, ["Link"], 1) ?? enclosingNode(state, from, ["Link"], -1);
    if (link && link.to >= to) {
      const marks = link.getChildren("LinkMark");
      const urlNode = link.getChild("URL");
      const labelFrom = marks[0] ? marks[0].to : link.from;
      const labelTo = marks[1] ? marks[1].from : link.to;
      const result = { text: state.sliceDoc(labelFrom, labelTo), from: link.from, to: link.to };
      if (urlNode) result.url = state.sliceDoc(urlNode.from, urlNode.to);
      return result;
    }
  }
  return { text: state.sliceDoc(from, to), from, to };
}

// The label is Markdown source (the popover starts from the selection's own
// text): its escapes stay as written, a bracket not yet escaped is escaped,
// and a backslash ending the label is doubled so that it escapes nothing
// after it.
function escapeLabel(text) {
  return text.replace(/\\[^]|\\$|[[\]]/g, (s) => (s === "\\" ? "\\\\" : s.length === 2 ? s : "\\" + s));
}

function destination(url) {
  if (/[\s<>]/.test(url) || !balancedParentheses(url)) return "<" + url.replace(/[<>]/g, encodeURIComponent) + ">";
  return url;
}

function balancedParentheses(text) {
  let depth = 0;
  for (const c of text) {
    if (c === "(") depth++;
    else if (c === ")" && --depth < 0) return false;
  }
  return depth === 0;
}

/// The range [from, to) becomes "[text](url)"; an empty text shows the
/// address itself. The caret lands after the link.
export function insertLink(state, text, url, from, to) {
  const len = state.doc.length;
  from = Math.max(0, Math.min(len, from | 0));
  to = Math.max(from, Math.min(len, to | 0));
  const label = escapeLabel(text === "" ? url : text);
  const insert = `[${label}](${destination(url)})`;
  return { changes: { from, to, insert }, selection: EditorSelection.cursor(from + state.toText(insert).length) };
}

/// The bar's link button: the selection becomes a link label with an empty
/// destination, the caret inside the parentheses.
export function wrapLink(state) {
  const { from, to } = state.selection.main;
  const label = state.sliceDoc(from, to);
  const insert = `[${label}]()`;
  return { changes: { from, to, insert }, selection: EditorSelection.cursor(from + state.toText(insert).length - 1) };
}

/// Replaces [from, to) with `text`, offsets clamped to the document.
export function insertTextAt(state, text, from, to) {
  const len = state.doc.length;
  from = Math.max(0, Math.min(len, Number(from) | 0));
  to = Math.max(from, Math.min(len, Number(to) | 0));
  const insert = String(text);
  return { changes: { from, to, insert }, selection: EditorSelection.cursor(from + state.toText(insert).length) };
}
