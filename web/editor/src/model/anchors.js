import { fullTree } from "./state.js";

/// The top-level blocks as 1-based source line spans `{start, end}`, in
/// document order: the positions the reading anchors of editor and
/// preview are counted in. Front matter is one block. Link reference
/// definitions are left out: they show nothing, and cmark-gfm, whose source
/// positions the preview uses, gives them no block.
export function topLevelBlocks(state) {
  const blocks = [];
  const tree = fullTree(state);
  const cursor = tree.cursor();
  if (!cursor.firstChild()) return blocks;
  do {
    if (cursor.name === "LinkReference") continue;
    const from = cursor.from;
    let to = cursor.to;
    if (to > from && /[\r\n]/.test(state.sliceDoc(to - 1, to))) to--;
    blocks.push({ start: state.doc.lineAt(from).number, end: state.doc.lineAt(Math.max(from, to)).number });
  } while (cursor.nextSibling());
  return blocks;
}

// ---- Looking up one block -------------------------------------------------
//
// Blocks found from a position in the tree, without walking all of them:
// `node` is the block's syntax node, to step on from.

function blockOf(state, node) {
  let to = node.to;
  if (to > node.from && /[\r\n]/.test(state.sliceDoc(to - 1, to))) to--;
  return { node, start: state.doc.lineAt(node.from).number, end: state.doc.lineAt(Math.max(node.from, to)).number };
}

function counted(node, step) {
  while (node && node.name === "LinkReference") node = node[step];
  return node;
}

function stepped(state, node, step) {
  const next = counted(node, step);
  return next ? blockOf(state, next) : null;
}

export const firstBlock = (state, tree) => stepped(state, tree.topNode.firstChild, "nextSibling");
export const lastBlock = (state, tree) => stepped(state, tree.topNode.lastChild, "prevSibling");
export const nextBlock = (state, block) => stepped(state, block.node.nextSibling, "nextSibling");
export const previousBlock = (state, block) => stepped(state, block.node.prevSibling, "prevSibling");

/// The first block of `tree` that `holds`, for a test that, once it holds
/// for a block, holds for every later one; the search starts at the block
/// around document position `pos`. Null when it holds for none.
export function firstBlockWhere(state, tree, pos, holds) {
  const near = tree.topNode.childAfter(pos) ?? tree.topNode.lastChild;
  const node = near && (counted(near, "nextSibling") ?? counted(near, "prevSibling"));
  if (!node) return null;
  let block = blockOf(state, node);
  if (holds(block)) {
    for (let before = previousBlock(state, block); before && holds(before); before = previousBlock(state, before)) block = before;
    return block;
  }
  for (block = nextBlock(state, block); block; block = nextBlock(state, block)) if (holds(block)) return block;
  return null;
}

/// The block that holds fractional source line `position`, or the first
/// one after it; the last block for a position after all of them.
export function blockAtPosition(state, tree, position) {
  const line = Math.floor(position);
  const pos = line < 1 ? 0 : line > state.doc.lines ? state.doc.length : state.doc.line(line).from;
  return firstBlockWhere(state, tree, pos, (b) => position < b.end + 1) ?? lastBlock(state, tree);
}
