import { EditorSelection } from "@codemirror/state";
import { enclosingNode, mapSelection, selectedLines } from "./state.js";

const atxPrefix = /^ {0,3}(#{1,6})(?:[ \t]+|$)/;
const listPrefix = /^([ \t]*)(?:([-*+])|(\d{1,9})([.)]))(?:[ \t]+\[([ xX])\])?(?:[ \t]+|$)/;
const quotePrefix = /^ {0,3}> ?/;

// ---- Headings ----------------------------------------------------------------

/// The heading level (0 to 6) of the caret's line: ATX or setext; a setext
/// heading is looked up in `tree` when given.
export function headingLevel(state, tree = null) {
  const line = state.doc.lineAt(state.selection.main.head);
  const atx = atxPrefix.exec(line.text);
  if (atx) return atx[1].length;
  const node = enclosingNode(state, line.from, ["SetextHeading1", "SetextHeading2"], 1, tree);
  if (node) return node.name === "SetextHeading1" ? 1 : 2;
  return 0;
}

/// The selected lines, where an underline of a setext heading stands for
/// the first line of its title unless that is selected too (the caret is
/// often on an underline: it ends the heading and its line takes no height).
function headingLines(state) {
  const lines = selectedLines(state);
  const numbers = new Set(lines.map((l) => l.number));
  const out = [];
  for (const line of lines) {
    const setext = enclosingNode(state, line.from, ["SetextHeading1", "SetextHeading2"], 1);
    const first = setext ? state.doc.lineAt(setext.from) : null;
    if (first && first.number < line.number && state.doc.lineAt(setext.to).number === line.number) {
      if (!numbers.has(first.number)) {
        numbers.add(first.number);
        out.push(first);
      }
      continue;
    }
    out.push(line);
  }
  return out;
}

/// Sets the heading level of every selected line; 0 makes plain text. A
/// setext heading's underline goes away.
export function setHeading(state, level) {
  const changes = [];
  // Underlines already taken away, by line number: the title lines above
  // an underline all stay, and a selected underline is not made a heading.
  const removed = new Set();
  for (const line of headingLines(state)) {
    if (removed.has(line.number)) continue;
    const atx = atxPrefix.exec(line.text);
    const strip = atx ? atx[0].length : 0;
    const insert = level > 0 ? "#".repeat(level) + " " : "";
    if (atx && atx[1].length === level && atx[0].endsWith(" ")) continue;
    changes.push({ from: line.from, to: line.from + strip, insert });
    const setext = enclosingNode(state, line.from, ["SetextHeading1", "SetextHeading2"], 1);
    if (setext) {
      const underline = state.doc.lineAt(setext.to);
      if (underline.number > line.number && !removed.has(underline.number)) {
        removed.add(underline.number);
        changes.push({ from: state.doc.line(underline.number - 1).to, to: underline.to });
      }
    }
  }
  if (changes.length === 0) return null;
  const set = state.changes(changes);
  return { changes: set, selection: mapSelection(state, set) };
}

// ---- Lists -------------------------------------------------------------------

function lineListStyle(text) {
  const m = listPrefix.exec(text);
  if (!m) return "none";
  if (m[5] !== undefined) return "task";
  return m[3] !== undefined ? "ordered" : "bullet";
}

/// "none", "bullet", "ordered" or "task" for the caret's line.
export function listStyle(state) {
  return lineListStyle(state.doc.lineAt(state.selection.main.head).text);
}

/// Gives every selected line that list style (numbering from 1), keeping
/// indentation; "none" removes the markers. Blank lines of a selection of
/// several lines stay blank.
export function setListStyle(state, style) {
  const lines = selectedLines(state);
  const changes = [];
  let number = 1;
  for (const line of lines) {
    if (lines.length > 1 && line.text.trim() === "") continue;
    const m = listPrefix.exec(line.text);
    const indent = m ? m[1] : /^[ \t]*/.exec(line.text)[0];
    const stripTo = line.from + (m ? m[0].length : indent.length);
    const checked = m && m[5] && m[5] !== " " ? "x" : " ";
    const marker = { none: "", bullet: "- ", ordered: `${number}. `, task: `- [${checked}] ` }[style];
    if (marker === undefined) return null;
    number++;
    changes.push({ from: line.from + indent.length, to: stripTo, insert: marker });
  }
  if (changes.length === 0) return null;
  const set = state.changes(changes);
  return {
    changes: set,
    selection: mapSelection(state, set),
  };
}

/// The bar's list buttons: a second press removes the style.
export function toggleListStyle(state, style) {
  const lines = selectedLines(state).filter((l, i, all) => all.length === 1 || l.text.trim() !== "");
  const all = lines.length > 0 && lines.every((l) => lineListStyle(l.text) === style);
  return setListStyle(state, all ? "none" : style);
}

// ---- Quotes ------------------------------------------------------------------

export function toggleQuote(state) {
  const lines = selectedLines(state);
  const quoted = lines.every((l) => quotePrefix.test(l.text));
  const changes = lines.map((l) => quoted
    ? { from: l.from, to: l.from + quotePrefix.exec(l.text)[0].length }
    : { from: l.from, insert: "> " });
  const set = state.changes(changes);
  return { changes: set, selection: mapSelection(state, set) };
}

// ---- Block styles ------------------------------------------------------------

const blockNodes = ["FencedCode", "CodeBlock", "Table", "Blockquote"];

/// "fenced" (a fence with a language), "plain" (a fence without), "code"
/// (indented code), "table", "quote" or "none" at the caret.
export function blockStyle(state) {
  const node = enclosingNode(state, state.selection.main.head, blockNodes, 1)
    ?? enclosingNode(state, state.selection.main.head, blockNodes, -1);
  if (!node) return "none";
  switch (node.name) {
    case "FencedCode": return node.getChild("CodeInfo") ? "fenced" : "plain";
    case "CodeBlock": return "code";
    case "Table": return "table";
    default: return "quote";
  }
}

/// The block the caret is in (code, table or quote) as a line range, else
/// the selected lines.
function blockLines(state) {
  const node = enclosingNode(state, state.selection.main.head, blockNodes, 1)
    ?? enclosingNode(state, state.selection.main.head, blockNodes, -1);
  if (node) {
    const first = state.doc.lineAt(node.from), last = state.doc.lineAt(node.to).number;
    // A block inside a quote or a list item starts after the container's
    // markers; the lines keep them and only the text after them changes.
    let lead = first.text.slice(0, node.from - first.from);
    // Indented code starts at its text: its indentation is the block's own.
    if (node.name === "CodeBlock") lead = lead.replace(/[ \t]+$/, "");
    const prefixes = [lead], lines = [first];
    const texts = [first.text.slice(lead.length)];
    for (let n = first.number + 1; n <= last; n++) {
      const line = state.doc.line(n);
      const prefix = continuationPrefix(line.text, lead);
      prefixes.push(prefix);
      lines.push(line);
      texts.push(line.text.slice(prefix.length));
    }
    return { node, lines, texts, lead, continuation: lead.replace(/[^>\t]/g, " ") };
  }
  const lines = selectedLines(state);
  return { node: null, lines, texts: lines.map((l) => l.text), lead: "", continuation: "" };
}

/// The part of a following line of a block that stands under the first
/// line's container markers: quote markers under quote markers, blanks
/// under anything else.
function continuationPrefix(text, lead) {
  let i = 0;
  for (; i < lead.length && i < text.length; i++) {
    const wanted = lead[i] === ">" ? ">" : null;
    if (wanted ? text[i] !== wanted : !(text[i] === " " || text[i] === "\t")) break;
  }
  return text.slice(0, i);
}

function plainContent(node, texts) {
  if (!node) return texts;
  if (node.name === "FencedCode") {
    texts = texts.slice(1);
    if (texts.length && /^ {0,3}(`{3,}|~{3,})\s*$/.test(texts[texts.length - 1])) texts.pop();
    return texts;
  }
  if (node.name === "CodeBlock") return texts.map((t) => t.replace(/^(?: {4}|\t)/, ""));
  if (node.name === "Blockquote") return texts.map((t) => t.replace(quotePrefix, ""));
  return texts;
}

function fenceFor(texts) {
  let longest = 2;
  for (const t of texts) for (const m of t.matchAll(/`+/g)) longest = Math.max(longest, m[0].length);
  return "`".repeat(longest + 1);
}

/// Turns the caret's block (or the selected lines) into the style; for
/// "fenced" `language` becomes the info string. A table style on lines
/// that are no table makes a one-column table of them (a two-column
/// template on a blank line).
export function setBlockStyle(state, style, language = "") {
  const { node, lines, texts: blockTexts, lead, continuation } = blockLines(state);
  if (node?.name === "Table") return null;
  const texts = plainContent(node, blockTexts);
  const nl = state.lineBreak;
  let out;
  switch (style) {
    case "none": out = texts; break;
    case "quote": out = texts.map((t) => "> " + t); break;
    case "code": out = texts.map((t) => "    " + t); break;
    case "plain": case "fenced": {
      const fence = fenceFor(texts);
      out = [fence + (style === "fenced" ? language : ""), ...texts, fence];
      break;
    }
    case "table": {
      const content = texts.filter((t) => t.trim() !== "");
      out = content.length === 0
        ? ["| Column 1 | Column 2 |", "| --- | --- |", "|  |  |"]
        : [`| ${content[0].trim()} |`, "| --- |", ...content.slice(1).map((t) => `| ${t.trim()} |`)];
      break;
    }
    default: return null;
  }
  out = out.map((t, i) => (i === 0 ? lead : continuation) + t);
  const from = lines[0].from, to = lines[lines.length - 1].to;
  const insert = out.join(nl);
  // Offsets count a line break as one position whatever the document uses.
  const length = state.toText(insert).length;
  const fenced = style === "plain" || style === "fenced";
  const bodyFrom = fenced ? from + out[0].length + 1 + continuation.length : from;
  const bodyTo = fenced ? from + length - out[out.length - 1].length - 1 : from + length;
  return { changes: { from, to, insert }, selection: EditorSelection.range(bodyFrom, Math.max(bodyFrom, bodyTo)) };
}
