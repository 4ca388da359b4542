import { tags } from "@lezer/highlight";

// "==text==" highlights, paired like GFM strikethrough: an opening run must
// not be followed by white space, a closing one not preceded by it.
const delimiter = { resolve: "Highlight", mark: "HighlightMark" };

export const HighlightSyntax = {
  defineNodes: [
    { name: "Highlight", style: tags.special(tags.content) },
    { name: "HighlightMark", style: tags.processingInstruction },
  ],
  parseInline: [{
    name: "Highlight",
    parse(cx, next, pos) {
      if (next !== 61 || cx.char(pos + 1) !== 61 || cx.char(pos + 2) === 61 || cx.char(pos - 1) === 61) return -1;
      const before = cx.slice(pos - 1, pos);
      const after = cx.slice(pos + 2, pos + 3);
      const spaceBefore = /\s|^$/.test(before);
      const spaceAfter = /\s|^$/.test(after);
      return cx.addDelimiter(delimiter, pos, pos + 2, !spaceAfter, !spaceBefore);
    },
    after: "Emphasis",
  }],
};
