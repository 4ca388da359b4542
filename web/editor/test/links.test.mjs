import { test } from "node:test";
import assert from "node:assert/strict";
import { insertLink, insertTextAt, linkSelection } from "../src/model/index.js";
import { apply, marked, stateOf } from "./support.mjs";

test("link selection", async (t) => {
  // [name, doc, expandLink, expected]
  const cases = [
    ["a caret inside a link's label widens to the link", "see [do‸cs](https://x.org) now", true,
      { text: "docs", from: 4, to: 25, url: "https://x.org" }],
    ["a caret in the destination widens too", "[a](ht‸tp://b)", true, { text: "a", from: 0, to: 13, url: "http://b" }],
    ["a selection inside a link widens", "[«long» label](u)", true, { text: "long label", from: 0, to: 15, url: "u" }],
    ["without expanding, the selection stays", "[do‸cs](u)", false, { text: "", from: 3, to: 3 }],
    ["plain text gives the selection", "some «words» here", true, { text: "words", from: 5, to: 10 }],
    ["a selection reaching past the link is not widened", "[a](u) «and more»", true, { text: "and more", from: 7, to: 15 }],
  ];
  for (const [name, doc, expand, expected] of cases) {
    await t.test(name, () => assert.deepEqual(linkSelection(stateOf(doc), expand), expected));
  }
});

test("links from the popover", async (t) => {
  // [name, doc, text, url, from, to, after]
  const cases = [
    ["a range becomes a link", "see docs now", "docs", "https://x.org", 4, 8, "see [docs](https://x.org)‸ now"],
    ["an existing link is replaced", "[old](a) x", "new", "b", 0, 8, "[new](b)‸ x"],
    ["an empty text shows the address", "", "", "https://x.org", 0, 0, "[https://x.org](https://x.org)‸"],
    ["brackets in the text are escaped", "", "a [b]", "u", 0, 0, "[a \\[b\\]](u)‸"],
    // The text is the label's own source: what it escapes already stays.
    ["an escaped bracket stays as written", "", "docs \\[1\\]", "u", 0, 0, "[docs \\[1\\]](u)‸"],
    ["an escaped underscore stays as written", "", "file\\_name", "u", 0, 0, "[file\\_name](u)‸"],
    ["an escaped backslash stays as written", "", "C:\\\\dir", "u", 0, 0, "[C:\\\\dir](u)‸"],
    ["a bracket after an escaped backslash is escaped", "", "a\\\\[b", "u", 0, 0, "[a\\\\\\[b](u)‸"],
    ["a backslash ending the text escapes nothing after it", "", "a\\", "u", 0, 0, "[a\\\\](u)‸"],
    ["an address with spaces goes in angle brackets", "", "f", "my file.md", 0, 0, "[f](<my file.md>)‸"],
    ["offsets past the end are clamped", "ab", "t", "u", 1, 99, "a[t](u)‸"],
  ];
  for (const [name, doc, text, url, from, to, after] of cases) {
    await t.test(name, () => {
      const state = stateOf(doc);
      assert.equal(marked(apply(state, insertLink(state, text, url, from, to))), after);
    });
  }
});

test("a link edited in the popover keeps its label", async (t) => {
  // [name, doc, url, after]: the label goes out and comes back unchanged.
  const cases = [
    ["escaped brackets", "see [do‸cs \\[1\\]](https://x.org) now", "v", "see [docs \\[1\\]](v)‸ now"],
    ["an escaped asterisk", "[a\\*b‸](u)", "v", "[a\\*b](v)‸"],
    ["a selection with an escape", "a «file\\_name» b", "v", "a [file\\_name](v)‸ b"],
  ];
  for (const [name, doc, url, after] of cases) {
    await t.test(name, () => {
      const state = stateOf(doc);
      const { text, from, to } = linkSelection(state, true);
      assert.equal(marked(apply(state, insertLink(state, text, url, from, to))), after);
    });
  }
});

test("insertTextAt", async (t) => {
  // [name, doc, text, from, to, after]
  const cases = [
    ["inserts at a caret", "ab", "![](p/1.png)", 1, 1, "a![](p/1.png)‸b"],
    ["replaces a range", "a selected b", "X", 2, 10, "a X‸ b"],
    ["clamps offsets", "ab", "X", -5, 100, "X‸"],
    ["a reversed range inserts at its start", "abc", "X", 2, 1, "abX‸c"],
    ["keeps the document's line breaks", "a\r\nb", "x\r\ny", 1, 1, "ax\r\ny‸\r\nb"],
  ];
  for (const [name, doc, text, from, to, after] of cases) {
    await t.test(name, () => {
      const state = stateOf(doc);
      assert.equal(marked(apply(state, insertTextAt(state, text, from, to))), after);
    });
  }
});
