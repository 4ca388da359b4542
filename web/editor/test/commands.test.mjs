import { test } from "node:test";
import assert from "node:assert/strict";
import { commandSpec } from "../src/model/index.js";
import { apply, marked, stateOf } from "./support.mjs";

// [name, command, before, after]
const cases = [
  ["bold wraps a selection", "bold", "a «word» b", "a **«word»** b"],
  ["bold unwraps a selection inside markers", "bold", "a **«word»** b", "a «word» b"],
  ["bold unwraps a selection holding the markers", "bold", "a «**word**» b", "a «word» b"],
  ["bold on a caret inserts a pair", "bold", "a ‸ b", "a **‸** b"],
  ["bold on a caret inside bold text unwraps it", "bold", "a **wo‸rd** b", "a wo‸rd b"],
  ["bold on a caret inside the opening markers keeps the caret in the text", "bold", "*‸*a** b", "‸a b"],
  ["bold on a caret inside the closing markers keeps the caret in the text", "bold", "x **a*‸* b", "x a‸ b"],
  ["strikethrough on a caret inside its markers on a later line", "strikethrough", "a\n\n~‸~b~~", "a\n\n‸b"],
  // The pair a caret press inserted goes again with a second press.
  ["bold on a caret between an empty pair removes it", "bold", "a **‸** b", "a ‸ b"],
  ["italic on a caret between an empty pair removes it", "italic", "*‸*", "‸"],
  ["strikethrough on a caret between an empty pair removes it", "strikethrough", "x ~~‸~~", "x ‸"],
  ["code on a caret between an empty pair removes it", "code", "`‸`\n", "‸\n"],
  ["italic in an empty bold pair adds its own", "italic", "**‸**", "***‸***"],
  ["italic wraps", "italic", "«x»", "*«x»*"],
  ["italic does not take bold markers for its own", "italic", "**«x»**", "***«x»***"],
  ["italic unwraps inside bold italic", "italic", "***«x»***", "**«x»**"],
  ["strikethrough wraps", "strikethrough", "«gone»", "~~«gone»~~"],
  ["strikethrough unwraps", "strikethrough", "~~«gone»~~", "«gone»"],
  ["code wraps", "code", "call «f()» now", "call `«f()»` now"],
  ["code unwraps", "code", "call `«f()»` now", "call «f()» now"],
  ["link makes a label with the caret in the destination", "link", "see «docs»", "see [docs](‸)"],
  ["link on a caret", "link", "‸", "[](‸)"],
  ["bulletList adds markers", "bulletList", "«one\ntwo»", "«- one\n- two»"],
  ["bulletList removes them again", "bulletList", "«- one\n- two»", "«one\ntwo»"],
  ["bulletList turns numbers into bullets", "bulletList", "1. o‸ne", "- o‸ne"],
  ["orderedList numbers the lines", "orderedList", "«a\nb\nc»", "«1. a\n2. b\n3. c»"],
  ["orderedList keeps blank lines blank", "orderedList", "«a\n\nb»", "«1. a\n\n2. b»"],
  ["orderedList removes numbers", "orderedList", "«1. a\n2. b»", "«a\nb»"],
  ["taskList adds open boxes", "taskList", "‸buy milk", "- [ ] ‸buy milk"],
  ["taskList keeps indentation", "taskList", "  - ite‸m", "  - [ ] ite‸m"],
  ["taskList removes boxes", "taskList", "- [x] do‸ne", "do‸ne"],
  ["quote prefixes lines", "quote", "«a\nb»", "«> a\n> b»"],
  ["quote unwraps quoted lines", "quote", "«> a\n> b»", "«a\nb»"],
  ["h0 removes a heading", "h0", "## Ti‸tle", "Ti‸tle"],
  ["h1 on plain text", "h1", "Ti‸tle", "# Ti‸tle"],
  ["h2 replaces another level", "h2", "# Ti‸tle", "## Ti‸tle"],
  ["h3", "h3", "‸x", "### ‸x"],
  ["h4", "h4", "‸x", "#### ‸x"],
  ["h5", "h5", "‸x", "##### ‸x"],
  ["h6", "h6", "‸x", "###### ‸x"],
  ["h1 on a setext heading drops the underline", "h1", "Ti‸tle\n-----\n", "# Ti‸tle\n"],
  ["headings apply to every selected line", "h2", "«a\nb»", "«## a\n## b»"],
  ["a heading of two underlined lines keeps its second line", "h1", "Ti‸tle\nmore\n---\n", "# Ti‸tle\nmore\n"],
  ["body text from a heading of two underlined lines keeps both", "h0", "Ti‸tle\nmore\n===\nnext", "Ti‸tle\nmore\nnext"],
  ["a selected underlined heading loses only its underline", "h2", "«Title\nmore\n---»\n", "«## Title\n## more»\n"],
  ["a selected underline is not made a heading", "h1", "«Title\r\n---\r\nb»", "«# Title\r\n# b»"],
  // The underline's line is where the caret lands at the end of a heading
  // (its line takes no height); the bar shows the heading's level there.
  ["a caret on the underline sets the level of its heading", "h3", "Title\n===‸", "### Title‸"],
  ["a caret on the underline before more text", "h2", "a\n\nTitle\n‸---\nb", "a\n\n## Title‸\nb"],
  ["body text from a caret on the underline", "h0", "Ti\r\nmore\r\n===‸\r\nnext", "Ti\r\nmore‸\r\nnext"],
  ["a line break of the document is kept", "bulletList", "«a\r\nb»", "«- a\r\n- b»"],
];

test("exec commands", async (t) => {
  for (const [name, command, before, after] of cases) {
    await t.test(name, () => {
      const state = stateOf(before);
      const next = apply(state, commandSpec(state, command));
      assert.equal(marked(next), after);
      const { from, to } = next.selection.main;
      assert.ok(from >= 0 && to <= next.doc.length, "the selection lies in the text");
    });
  }
});

test("unknown commands do nothing", () => {
  for (const name of ["h7", "bolder", "", "H1"]) assert.equal(commandSpec(stateOf("‸x"), name), null);
});
