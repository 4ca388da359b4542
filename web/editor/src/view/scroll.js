import { topLevelBlocks } from "../model/anchors.js";

// Reading positions as fractional 1-based source lines: the block at the
// view's top and how far into it the view has scrolled, spread over the
// block's lines. The preview counts the same blocks.

function blockGeometry(view) {
  const doc = view.state.doc;
  return topLevelBlocks(view.state).map((b) => {
    const top = view.lineBlockAt(doc.line(b.start).from).top;
    const last = view.lineBlockAt(doc.line(b.end).from);
    return { ...b, top, bottom: last.bottom };
  });
}


export function scrollAnchor(view) {
  const scroller = view.scrollDOM;
  const top = scroller.scrollTop - view.documentPadding.top;
  const blocks = blockGeometry(view);
  if (blocks.length === 0) return { position: 1, gap: 0 };
  if (top < blocks[0].top) return { position: blocks[0].start, gap: blocks[0].top - top };
  let block = blocks[blocks.length - 1];
  for (const b of blocks) { if (top < b.bottom) { block = b; break; } }
  const height = Math.max(1, block.bottom - block.top);
  const fraction = Math.max(0, Math.min(1, (top - block.top) / height));
  return { position: block.start + fraction * (block.end + 1 - block.start), gap: 0 };
}

export function scrollToAnchor(view, progress, position, gap) {
  const scroller = view.scrollDOM;
  let target;
  if (typeof position === "number" && isFinite(position)) {
    const blocks = blockGeometry(view);
    let block = blocks.find((b) => position < b.end + 1) ?? blocks[blocks.length - 1];
    if (!block) target = 0;
    else {
      const fraction = Math.max(0, Math.min(1, (position - block.start) / (block.end + 1 - block.start)));
      target = block.top + fraction * (block.bottom - block.top) - (Number(gap) || 0);
    }
    target += view.documentPadding.top;
  } else {
    const p = Math.max(0, Math.min(1, Number(progress) || 0));
    target = p * Math.max(0, scroller.scrollHeight - scroller.clientHeight);
  }
  scroller.scrollTop = Math.max(0, target);
  return new Promise((resolve) => requestAnimationFrame(() => resolve(true)));
}
