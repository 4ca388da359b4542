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

function targetTop(view, progress, position, gap) {
  const scroller = view.scrollDOM;
  if (typeof position === "number" && isFinite(position)) {
    const blocks = blockGeometry(view);
    const block = blocks.find((b) => position < b.end + 1) ?? blocks[blocks.length - 1];
    if (!block) return 0;
    const fraction = Math.max(0, Math.min(1, (position - block.start) / (block.end + 1 - block.start)));
    return block.top + fraction * (block.bottom - block.top) - (Number(gap) || 0) + view.documentPadding.top;
  }
  const p = Math.max(0, Math.min(1, Number(progress) || 0));
  return p * Math.max(0, scroller.scrollHeight - scroller.clientHeight);
}

const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

/// Scrolls to the anchor (or the progress without one). Lines outside the
/// viewport have estimated heights until they are drawn, so the target is
/// computed again after each measure until it holds still.
export async function scrollToAnchor(view, progress, position, gap) {
  const scroller = view.scrollDOM;
  for (let round = 0; round < 6; round++) {
    const target = Math.max(0, targetTop(view, progress, position, gap));
    if (round > 0 && Math.abs(scroller.scrollTop - Math.min(target, scroller.scrollHeight - scroller.clientHeight)) < 1) break;
    scroller.scrollTop = target;
    await frame();
    await frame();
  }
  return true;
}
