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
