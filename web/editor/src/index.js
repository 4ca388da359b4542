// The Markdown editor of the editor page: MDEditor.create(host, markdown,
// options) returns the editor object the page's bridge forwards to.
import { Compartment, EditorSelection, EditorState } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentWithTab, isolateHistory } from "@codemirror/commands";
import { syntaxHighlighting, syntaxTree, syntaxTreeAvailable } from "@codemirror/language";
import { tagHighlighter, tags } from "@lezer/highlight";
import * as model from "./model/index.js";
import { markdownDecorations } from "./view/decorations.js";
import { findField, findHighlights, setFind } from "./view/find.js";
import { scrollAnchor, scrollToAnchor } from "./view/scroll.js";
import { tableGrids } from "./view/tables.js";

// The page calls it once Mermaid has a new theme.
export { redrawDiagrams } from "./view/widgets.js";

const quiet = model.hostChange;

const codeHighlighter = tagHighlighter([
  { tag: [tags.keyword, tags.controlKeyword, tags.operatorKeyword, tags.modifier, tags.definitionKeyword, tags.moduleKeyword], class: "hl-keyword" },
  { tag: [tags.string, tags.special(tags.string), tags.regexp, tags.character], class: "hl-string" },
  { tag: [tags.comment, tags.lineComment, tags.blockComment, tags.docComment], class: "hl-comment" },
  { tag: [tags.number, tags.integer, tags.float, tags.bool, tags.null, tags.atom], class: "hl-number" },
  { tag: [tags.typeName, tags.className, tags.namespace], class: "hl-type" },
  { tag: [tags.function(tags.variableName), tags.function(tags.propertyName)], class: "hl-function" },
  { tag: [tags.attributeName], class: "hl-attribute" },
  { tag: [tags.standard(tags.variableName), tags.self], class: "hl-builtin" },
  { tag: [tags.definition(tags.variableName), tags.definition(tags.propertyName)], class: "hl-declaration" },
  { tag: [tags.propertyName], class: "hl-property" },
  { tag: [tags.meta], class: "hl-meta" },
  // Markdown's own markers are processing instructions, a kind of meta;
  // the more specific rule keeps them in the colour of their line.
  { tag: [tags.processingInstruction], class: "cm-md-mark" },
]);

// Sent after every change and caret move, so it looks only at the parse
// there is: having the text parsed up to the caret on each keystroke costs
// time in proportion to the text above it. A parse that reaches further
// later sends the state again.
function formattingState(state) {
  const tree = syntaxTree(state);
  return { heading: model.headingLevel(state, tree), commands: model.activeInlineCommands(state, tree) };
}

// The range where texts `a` and `b` differ: [from, toA) of `a` is to be
// replaced by [from, toB) of `b`. Compared as strings whose line breaks are
// a lone surrogate, which no text holds, so a break never matches a
// character; a range that would start or end inside a pair of the old
// text takes the whole pair.
function changedRange(a, b) {
  const sa = a.sliceString(0, a.length, "\ud800"), sb = b.sliceString(0, b.length, "\ud800");
  const highSurrogate = (s, i) => i >= 0 && i < s.length && s.charCodeAt(i) >= 0xd800 && s.charCodeAt(i) < 0xdc00;
  const shortest = Math.min(sa.length, sb.length);
  let from = 0;
  while (from < shortest && sa.charCodeAt(from) === sb.charCodeAt(from)) from++;
  if (from > 0 && highSurrogate(sa, from - 1)) from--;
  let tail = 0;
  while (tail < shortest - from && sa.charCodeAt(sa.length - 1 - tail) === sb.charCodeAt(sb.length - 1 - tail)) tail++;
  if (tail > 0 && highSurrogate(sa, sa.length - 1 - tail)) tail--;
  return { from, toA: sa.length - tail, toB: sb.length - tail };
}

export function create(host, markdown, options = {}) {
  const text = typeof markdown === "string" ? markdown : "";
  const call = (fn, ...args) => { try { if (typeof fn === "function") fn(...args); } catch (e) { setTimeout(() => { throw e; }); } };
  let lastFormatting = null;
  // The formatting state was taken from a parse that ended before the caret.
  let formattingAwaitsParse = false;
  let lastSearch = null;
  // While an input method composes, its unfinished text (a dead key's
  // accent, a syllable still being chosen) is in the document already. It
  // is not the user's text until the composition ends, so the text handed
  // out meanwhile is the one from before the composition.
  let beforeComposition = null;
  // A picture paste is answered later: the host reads the clipboard (whose
  // owner may take its time) and writes the file before it inserts the
  // reference with the offsets the paste reported. `asked` are those
  // offsets; from and to follow the text typed meanwhile, and a selection
  // that was typed into shrinks to a point, so the reference replaces
  // nothing the user wrote since.
  let pendingPaste = null;

  const reportSearch = (state) => {
    const f = state.field(findField);
    const result = f ? { index: f.index, total: f.matches.length } : { index: 0, total: 0 };
    const key = result.index + "/" + result.total;
    if (key !== lastSearch) { lastSearch = key; call(options.onSearchChange, result); }
    return result;
  };

  const listener = EditorView.updateListener.of((update) => {
    if (update.docChanged) {
      if (pendingPaste) {
        const { changes } = update;
        const from = changes.mapPos(pendingPaste.from, -1);
        const to = changes.touchesRange(pendingPaste.from, pendingPaste.to) ? from : changes.mapPos(pendingPaste.to, 1);
        pendingPaste = { asked: pendingPaste.asked, from, to, moved: true };
      }
      const composed = update.view.compositionStarted && update.transactions.every((t) => t.isUserEvent("input.type.compose"));
      if (!composed) beforeComposition = null;
      else if (beforeComposition === null) beforeComposition = update.startState.doc;
      if (!update.transactions.some((t) => t.annotation(quiet))) call(options.onDirty);
      if (update.state.field(findField)) reportSearch(update.state);
    }
    if (update.docChanged || update.selectionSet ||
        (formattingAwaitsParse && syntaxTree(update.startState) !== syntaxTree(update.state))) {
      // A little past the caret, so that the block around it is whole.
      const through = Math.min(update.state.doc.length, update.state.selection.main.head + 2000);
      formattingAwaitsParse = !syntaxTreeAvailable(update.state, through);
      const next = formattingState(update.state);
      const key = JSON.stringify(next);
      if (key !== lastFormatting) { lastFormatting = key; call(options.onFormattingChange, next); }
    }
  });

  const events = EditorView.domEventHandlers({
    compositionend() { beforeComposition = null; return false; },
    // WebKitGTK hands paste events no types, items or files even with an
    // image on the clipboard, while getData("text/plain") works: a paste
    // without text is taken as an image paste for the host to look up.
    paste(event, view) {
      const plain = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
      if (plain !== "") return false;
      event.preventDefault();
      const { from, to } = view.state.selection.main;
      pendingPaste = { asked: [from, to], from, to };
      call(options.onPasteImage, from, to);
      return true;
    },
    contextmenu(event, view) {
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      if (pos == null) return false;
      const cell = model.cellAt(view.state, pos);
      if (!cell || typeof window.__mdRequestTableContextMenu !== "function") return false;
      event.preventDefault();
      const token = `${cell.table.from}:${cell.row}:${cell.column}`;
      window.__mdRequestTableContextMenu({ token, ...model.contextFlags(cell.table, cell.row) });
      return true;
    },
  });

  // Its own compartment, so that a restart can empty it.
  const undoHistory = new Compartment();
  const state = EditorState.create({
    doc: text,
    extensions: [
      model.modelExtensions(text),
      undoHistory.of(history()),
      keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
      EditorView.lineWrapping,
      EditorView.perLineTextDirection.of(true),
      EditorView.contentAttributes.of({ spellcheck: "true", autocapitalize: "off" }),
      syntaxHighlighting(codeHighlighter),
      findField,
      findHighlights,
      tableGrids,
      markdownDecorations({ spacing: options.spacing, onCopyCode: (code) => call(options.onCopyCode, code) }),
      listener,
      events,
    ],
  });
  const view = new EditorView({ state, parent: host });

  // A command is an undo step of its own: text typed right after it (the
  // bold text between the markers just written) is undone first.
  const run = (change, extra = {}) => {
    if (!change) return false;
    view.dispatch({ ...change, scrollIntoView: true, userEvent: "input", annotations: isolateHistory.of("after"), ...extra });
    return true;
  };

  const editor = {
    view,
    destroy() { view.destroy(); host.textContent = ""; },
    // Back to where a new editor of the same text starts (the caret at the
    // top, nothing to undo, no search, scrolled to the top), keeping the
    // parse: far down a long text, parsing it again costs more than the
    // whole load.
    restart() {
      view.dispatch({ selection: EditorSelection.cursor(0), effects: [setFind.of(null), undoHistory.reconfigure([])] });
      view.dispatch({ effects: undoHistory.reconfigure(history()) });
      view.scrollDOM.scrollTop = 0;
      if (view.scrollDOM.ownerDocument.scrollingElement) view.scrollDOM.ownerDocument.scrollingElement.scrollTop = 0;
      lastSearch = null;
      pendingPaste = null;
    },
    getMarkdown() {
      const doc = view.compositionStarted && beforeComposition !== null ? beforeComposition : view.state.doc;
      return doc.sliceString(0, doc.length, view.state.lineBreak);
    },
    // The host's text (a picture's references rewritten as its file was
    // renamed): only the part that differs is replaced, so the caret and the
    // view stay where they are and the rest keeps its line breaks. It is an
    // undo step of its own; left out of the history, undoing the paste that
    // inserted the reference would leave the new name's letters behind.
    replaceMarkdown(next) {
      const value = view.state.toText(String(next));
      const { from, toA, toB } = changedRange(view.state.doc, value);
      if (from === toA && from === toB) return true;
      view.dispatch({
        changes: { from, to: toA, insert: value.slice(from, toB) },
        annotations: [quiet.of(true), isolateHistory.of("full")],
      });
      return true;
    },
    exec(name) { run(model.commandSpec(view.state, String(name))); view.focus(); },
    getHeadingLevel() { return model.headingLevel(view.state); },
    getListStyle() { return model.listStyle(view.state); },
    getBlockStyle() { return model.blockStyle(view.state); },
    setListStyle(style) { return run(model.setListStyle(view.state, String(style))); },
    setBlockStyle(style, language) { return run(model.setBlockStyle(view.state, String(style), language == null ? "" : String(language))); },
    getLinkSelection(expandLink) { return model.linkSelection(view.state, !!expandLink); },
    insertLinkFromPopover(label, url, from, to) {
      return run(model.insertLink(view.state, String(label ?? ""), String(url ?? ""), Number(from), Number(to)));
    },
    insertTextAt(value, from, to) {
      const paste = pendingPaste;
      if (paste && paste.asked[0] === Number(from) && paste.asked[1] === Number(to)) {
        pendingPaste = null;
        const spec = model.insertTextAt(view.state, value, paste.from, paste.to);
        if (!paste.moved) return run(spec);
        // The caret is where the user went on typing, past the reference
        // when it stands there.
        const changes = view.state.changes(spec.changes);
        return run({ changes, selection: view.state.selection.map(changes, 1) });
      }
      return run(model.insertTextAt(view.state, value, from, to));
    },
    select(anchor, head) {
      const len = view.state.doc.length;
      const clamp = (n) => Math.max(0, Math.min(len, Number(n) | 0));
      view.dispatch({ selection: EditorSelection.single(clamp(anchor), clamp(head ?? anchor)), scrollIntoView: true });
    },
    isSyntaxReady() { return syntaxTreeAvailable(view.state); },
    find(query, backwards, beginsWith) {
      const q = String(query ?? "");
      if (q === "") {
        view.dispatch({ effects: setFind.of(null) });
        return reportSearch(view.state);
      }
      const next = model.stepFind(view.state.field(findField), view.state.doc.toString(), q, !!backwards, !!beginsWith);
      const change = { effects: setFind.of(next) };
      if (next.index > 0) {
        const [a, b] = next.matches[next.index - 1];
        change.selection = EditorSelection.single(a, b);
        change.effects = [change.effects, EditorView.scrollIntoView(a, { y: "center" })];
      }
      view.dispatch(change);
      return reportSearch(view.state);
    },
    getScrollAnchor() { return scrollAnchor(view); },
    setScrollPosition(progress, position, gap) { return scrollToAnchor(view, progress, position, gap); },
    focus() { view.focus(); },
    performTableContextAction(token, action) {
      const m = /^(\d+):(\d+):(\d+)$/.exec(String(token));
      if (!m) return false;
      return run(model.tableAction(view.state, Number(m[1]), Number(m[2]), Number(m[3]), String(action)));
    },
  };
  lastFormatting = JSON.stringify(formattingState(view.state));
  return editor;
}
