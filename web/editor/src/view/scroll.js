import { ensureSyntaxTree, forceParsing, syntaxTree, syntaxTreeAvailable } from "@codemirror/language";
import { blockAtPosition as blockAtPositionIn, firstBlock, firstBlockWhere, lastBlock } from "../model/anchors.js";
import { treeThrough } from "../model/state.js";

// Reading positions as fractional 1-based source lines: the block at the
// view's top and how far into it the view has scrolled, spread over the
// block's lines. The preview counts the same top-level blocks (see
// model/anchors.js). Only the blocks next to the position are looked at and
// the text is parsed only through it, so a position far down a long text
// needs neither the parse of the rest nor the geometry of every block.

// Whether the parse behind `tree` is complete through `block` (a parse cut
// short ends its last block where it stopped).
function isWhole(state, block) {
  return syntaxTreeAvailable(state, Math.min(state.doc.length, block.node.to + 1));
}

function geometry(view, block) {
  const doc = view.state.doc;
  const top = view.lineBlockAt(doc.line(block.start).from).top;
  return { top, bottom: view.lineBlockAt(doc.line(block.end).from).bottom };
}

export function scrollAnchor(view) {
  const state = view.state;
  const top = view.scrollDOM.scrollTop - view.documentPadding.top;
  const line = view.lineBlockAtHeight(Math.max(0, top));
  let tree = treeThrough(state, line.to);
  const find = (t) => {
    const first = firstBlock(state, t);
    if (!first) return null;
    const firstTop = geometry(view, first).top;
    if (top < firstTop) return { block: first, gap: firstTop - top };
    const block = firstBlockWhere(state, t, line.from, (b) => top < geometry(view, b).bottom) ?? lastBlock(state, t);
    return { block, gap: 0 };
  };
  let found = find(tree);
  if (found && !isWhole(state, found.block)) {
    tree = ensureSyntaxTree(state, state.doc.length, 5000) ?? syntaxTree(state);
    found = find(tree);
  }
  if (!found) return { position: 1, gap: 0 };
  if (found.gap > 0) return { position: found.block.start, gap: found.gap };
  const { block } = found;
  const { top: blockTop, bottom } = geometry(view, block);
  const height = Math.max(1, bottom - blockTop);
  const fraction = Math.max(0, Math.min(1, (top - blockTop) / height));
  return { position: block.start + fraction * (block.end + 1 - block.start), gap: 0 };
}

// The block a position lies in (or the first after it), parsed through
// (the editor's own state follows, so that what is drawn there is styled).
function blockAtPosition(view, position) {
  const doc = view.state.doc;
  const line = Math.max(1, Math.min(doc.lines, Math.floor(position)));
  const find = () => blockAtPositionIn(view.state, syntaxTree(view.state), position);
  forceParsing(view, Math.min(doc.length, doc.line(line).to + 2000), 5000);
  let block = find();
  if (block && !isWhole(view.state, block)) {
    forceParsing(view, doc.length, 5000);
    block = find();
  }
  return block;
}

function targetTop(view, progress, position, gap) {
  const scroller = view.scrollDOM;
  if (typeof position === "number" && isFinite(position)) {
    const block = blockAtPosition(view, position);
    if (!block) return 0;
    const { top, bottom } = geometry(view, block);
    const fraction = Math.max(0, Math.min(1, (position - block.start) / (block.end + 1 - block.start)));
    return top + fraction * (bottom - top) - (Number(gap) || 0) + view.documentPadding.top;
  }
  const p = Math.max(0, Math.min(1, Number(progress) || 0));
  return p * Math.max(0, scroller.scrollHeight - scroller.clientHeight);
}

// Lays out and measures what the view shows now, rather than in the next
// frame: a measure asked for runs as soon as the layout is read.
function measureNow(view) {
  view.requestMeasure();
  view.lineBlockAtHeight(0);
}

/// Scrolls to the anchor (or the progress without one) at once. Lines
/// outside the viewport have estimated heights until they are drawn, and
/// drawn lines take their styles from the parse, so after each move the
/// text shown is parsed through, the editor measures it and the target is
/// computed again, until it holds still.
function placeAtAnchor(view, progress, position, gap) {
  const scroller = view.scrollDOM;
  for (let round = 0; round < 6; round++) {
    const target = Math.max(0, targetTop(view, progress, position, gap));
    if (round > 0 && Math.abs(scroller.scrollTop - Math.min(target, scroller.scrollHeight - scroller.clientHeight)) < 1) break;
    scroller.scrollTop = target;
    measureNow(view);
    if (!syntaxTreeAvailable(view.state, view.viewport.to)) {
      forceParsing(view, view.viewport.to, 5000);
      measureNow(view);
    }
  }
}

const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

/// Scrolls as placeAtAnchor does; resolves to true with the frame that
/// draws the new position.
export async function scrollToAnchor(view, progress, position, gap) {
  placeAtAnchor(view, progress, position, gap);
  await frame();
  return true;
}
