import { test } from "node:test";
import assert from "node:assert/strict";
import { findMatches, recountFind, stepFind } from "../src/model/index.js";

const text = "Note: notes about a note. Denote it.";

test("matches", async (t) => {
  // [name, query, beginsWith, expected ranges]
  const cases = [
    ["contains, any case", "note", false, [[0, 4], [6, 10], [20, 24], [28, 32]]],
    ["begins-with only at word starts", "note", true, [[0, 4], [6, 10], [20, 24]]],
    ["an empty query finds nothing", "", false, []],
    ["pattern characters are literal", "t.", false, [[34, 36]]],
    ["no match", "zebra", false, []],
  ];
  for (const [name, query, beginsWith, expected] of cases) {
    await t.test(name, () => assert.deepEqual(findMatches(text, query, beginsWith), expected));
  }
});

test("stepping through matches", () => {
  // Each step: [query, backwards, beginsWith, expected index, total].
  const steps = [
    ["note", false, false, 1, 4],
    ["note", false, false, 2, 4],
    ["note", true, false, 1, 4],
    ["note", true, false, 4, 4],   // wraps backwards
    ["note", false, false, 1, 4],  // wraps forwards
    ["note", false, true, 1, 3],   // another mode starts again
    ["note", true, true, 3, 3],
    ["about", true, true, 1, 1],   // a new query starts at the last match going back
    ["zebra", false, false, 0, 0],
    ["note", true, false, 4, 4],   // after no match, a backward search starts at the end
  ];
  let state = null;
  steps.forEach(([query, backwards, beginsWith, index, total], i) => {
    state = stepFind(state, text, query, backwards, beginsWith);
    assert.deepEqual([state.index, state.matches.length], [index, total], `step ${i}`);
  });
});

test("an edit counts again and keeps the index in range", () => {
  let state = stepFind(null, "a a a", "a", true, false);
  assert.equal(state.index, 3);
  state = recountFind(state, "a a");
  assert.deepEqual([state.index, state.matches.length], [2, 2]);
  state = recountFind(state, "b");
  assert.deepEqual([state.index, state.matches.length], [0, 0]);
});
