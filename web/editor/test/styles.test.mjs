import { test } from "node:test";
import assert from "node:assert/strict";
import { blockStyle, headingLevel, listStyle, setBlockStyle, setListStyle } from "../src/model/index.js";
import { apply, marked, stateOf } from "./support.mjs";

test("heading level at the caret", async (t) => {
  const cases = [
    ["plain text", "te‸xt", 0],
    ["h1", "# te‸xt", 1], ["h2", "## te‸xt", 2], ["h3", "### te‸xt", 3],
    ["h4", "#### te‸xt", 4], ["h5", "##### te‸xt", 5], ["h6", "###### te‸xt", 6],
    ["seven signs are no heading", "####### te‸xt", 0],
    ["a sign without a space is no heading", "#te‸xt", 0],
    ["setext level 1", "te‸xt\n===", 1],
    ["setext level 2", "te‸xt\n---", 2],
    ["an empty heading", "##‸", 2],
  ];
  for (const [name, doc, level] of cases) await t.test(name, () => assert.equal(headingLevel(stateOf(doc)), level));
});

test("list styles: set, then read back", async (t) => {
  // [name, before, style, after]
  const cases = [
    ["bullet", "it‸em", "bullet", "- it‸em"],
    ["ordered", "«a\nb»", "ordered", "«1. a\n2. b»"],
    ["task", "it‸em", "task", "- [ ] it‸em"],
    ["task keeps a tick", "* [x] it‸em", "task", "- [x] it‸em"],
    ["none", "3) it‸em", "none", "it‸em"],
    ["ordered from bullets keeps nesting", "«- a\n  - b»", "ordered", "«1. a\n  2. b»"],
  ];
  for (const [name, before, style, after] of cases) {
    await t.test(name, () => {
      const next = apply(stateOf(before), setListStyle(stateOf(before), style));
      assert.equal(marked(next), after);
      assert.equal(listStyle(next), style);
    });
  }
  assert.equal(setListStyle(stateOf("‸x"), "numbered"), null);
});

test("block styles: set, then read back", async (t) => {
  // [name, before, style, language, after, read back]
  const cases = [
    ["quote", "«a\nb»", "quote", "", "«> a\n> b»", "quote"],
    ["indented code", "«a\nb»", "code", "", "«    a\n    b»", "code"],
    ["plain fence", "«a»", "plain", "", "```\n«a»\n```", "plain"],
    ["fence with a language", "«a»", "fenced", "swift", "```swift\n«a»\n```", "fenced"],
    ["a fence longer than the code's backticks", "«x ``` y»", "fenced", "text", "````text\n«x ``` y»\n````", "fenced"],
    ["code block back to plain text", "```js\nx‸\n```", "none", "", "«x»", "none"],
    ["quote to fence", "> q‸", "fenced", "python", "```python\n«q»\n```", "fenced"],
    ["language change of a fence", "```js\nx‸\n```", "fenced", "ruby", "```ruby\n«x»\n```", "fenced"],
    ["a quoted fence back to plain text stays quoted", "> ```js\n> x‸\n> ```\nafter", "none", "", "«> x»\nafter", "quote"],
    ["a fence in a list item back to plain text stays in the item", "- ```\n  x‸\n  y\n  ```\nafter", "none", "", "«- x\n  y»\nafter", "none"],
    ["quoted indented code back to plain text stays quoted", "> x\n>\n>     co‸de\n", "none", "", "> x\n>\n«> code»\n", "quote"],
    ["a fence in a list item to a quote stays in the item", "- ```\n  co‸de\n  ```", "quote", "", "«- > code»", "quote"],
    ["language change of a quoted fence", "> ```js\n> x‸\n> ```", "fenced", "ruby", "> ```ruby\n> «x»\n> ```", "fenced"],
    ["table from a blank line", "‸", "table", "", "«| Column 1 | Column 2 |\n| --- | --- |\n|  |  |»", "table"],
    ["table from lines", "«Name\nAnn»", "table", "", "«| Name |\n| --- |\n| Ann |»", "table"],
  ];
  for (const [name, before, style, language, after, readBack] of cases) {
    await t.test(name, () => {
      const state = stateOf(before);
      const next = apply(state, setBlockStyle(state, style, language));
      assert.equal(marked(next), after);
      assert.equal(blockStyle(next), readBack);
    });
  }
});

test("block style of plain text is none", () => {
  assert.equal(blockStyle(stateOf("just ‸text")), "none");
  assert.equal(setBlockStyle(stateOf("| a |\n| - |\n| ‸ |"), "quote", ""), null);
});
