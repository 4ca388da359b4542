import { tags } from "@lezer/highlight";
import { frontMatterRange } from "./frontmatter.js";

// A block node "FrontMatter" over the fenced block at the document's top, so
// that its lines are not parsed as a rule and a setext heading.
export const FrontMatterSyntax = {
  defineNodes: [
    { name: "FrontMatter", block: true },
    { name: "FrontMatterMark", style: tags.processingInstruction },
  ],
  parseBlock: [{
    name: "FrontMatter",
    before: "HorizontalRule",
    parse(cx, line) {
      if (cx.lineStart !== 0 && !(cx.lineStart === 1 && cx.input.read(0, 1) === "\ufeff")) return false;
      const head = cx.input.read(0, Math.min(cx.input.length, 1 << 20));
      const range = frontMatterRange(head);
      if (!range) return false;
      const openEnd = cx.lineStart + line.text.length;
      const marks = [cx.elt("FrontMatterMark", cx.lineStart, openEnd)];
      while (cx.lineStart + line.text.length < range.to && cx.nextLine()) { /* consume the block */ }
      marks.push(cx.elt("FrontMatterMark", range.closeFrom, range.to));
      cx.nextLine();
      cx.addElement(cx.elt("FrontMatter", 0, range.to, marks));
      return true;
    },
  }],
};
