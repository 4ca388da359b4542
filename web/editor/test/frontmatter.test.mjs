import { test } from "node:test";
import assert from "node:assert/strict";
import { frontMatterRange, fullTree, topLevelBlocks } from "../src/model/index.js";
import { stateOf } from "./support.mjs";

test("front matter detection", async (t) => {
  // [name, text, expected {to, bodyFrom, isTOML} or null]
  const cases = [
    ["YAML", "---\na: 1\n---\nbody", { to: 12, bodyFrom: 13, isTOML: false }],
    ["YAML closed by dots", "---\na: 1\n...\nbody", { to: 12, bodyFrom: 13, isTOML: false }],
    ["TOML", "+++\na = 1\n+++\n", { to: 13, bodyFrom: 14, isTOML: true }],
    ["TOML is not closed by dashes", "+++\na = 1\n---\n", null],
    ["YAML is not closed by pluses", "---\na: 1\n+++\n", null],
    ["fences trimmed of spaces and tabs", " --- \t\na: 1\n\t---\nx", { to: 16, bodyFrom: 17, isTOML: false }],
    ["a byte order mark is skipped", "\ufeff---\na: 1\n---\n", { to: 13, bodyFrom: 14, isTOML: false }],
    ["carriage returns end lines", "---\r\na: 1\r\n---\r\nx", { to: 14, bodyFrom: 16, isTOML: false }],
    ["an empty block", "---\n---\n", { to: 7, bodyFrom: 8, isTOML: false }],
    ["no closing fence", "---\na: 1\n", null],
    ["not on the first line", "\n---\na: 1\n---\n", null],
    ["four dashes", "----\na\n----\n", null],
    ["closed at the end of the text", "---\na\n---", { to: 9, bodyFrom: 9, isTOML: false }],
  ];
  for (const [name, text, expected] of cases) {
    await t.test(name, () => {
      const range = frontMatterRange(text);
      assert.deepEqual(range && { to: range.to, bodyFrom: range.bodyFrom, isTOML: range.isTOML }, expected);
    });
  }
});

test("the parse tree holds front matter as one block", () => {
  const state = stateOf("---\ntitle: x\n---\n# Heading\n");
  assert.equal(fullTree(state).topNode.firstChild.name, "FrontMatter");
  assert.deepEqual(topLevelBlocks(state), [{ start: 1, end: 3 }, { start: 4, end: 4 }]);
  // Without a closing fence the dashes are a rule, as the renderer sees them.
  assert.equal(fullTree(stateOf("---\ntitle: x\n")).topNode.firstChild.name, "HorizontalRule");
});
