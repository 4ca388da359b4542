// Find in the source: case-insensitive, optionally only at word starts.
// The same query and mode again step to the next or previous match with
// wrap-around; any other request starts at the first (forward) or last
// (backward) match.

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
}

/// The [from, to) ranges of every match, in order.
export function findMatches(text, query, beginsWith) {
  if (query === "") return [];
  const pattern = (beginsWith ? "(?<![\\p{L}\\p{N}_])" : "") + escapeRegExp(query);
  const re = new RegExp(pattern, "giu");
  const out = [];
  for (const m of text.matchAll(re)) out.push([m.index, m.index + m[0].length]);
  return out;
}

/// The next find state: `{query, beginsWith, matches, index}` with a
/// 1-based index, 0 for none.
export function stepFind(previous, text, query, backwards, beginsWith) {
  const matches = findMatches(text, query, beginsWith);
  const total = matches.length;
  if (total === 0) return { query, beginsWith, matches, index: 0 };
  const same = previous && previous.query === query && previous.beginsWith === beginsWith && previous.index > 0;
  let index;
  if (same) {
    const current = Math.min(previous.index, total);
    index = backwards ? ((current - 2 + total) % total) + 1 : (current % total) + 1;
  } else {
    index = backwards ? total : 1;
  }
  return { query, beginsWith, matches, index };
}

/// The state after an edit: the matches counted again, the index kept
/// within them.
export function recountFind(previous, text) {
  if (!previous || previous.query === "") return previous;
  const matches = findMatches(text, previous.query, previous.beginsWith);
  const index = matches.length === 0 ? 0 : Math.max(1, Math.min(previous.index, matches.length));
  return { ...previous, matches, index };
}
