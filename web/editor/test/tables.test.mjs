import { test } from "node:test";
import assert from "node:assert/strict";
import { EditorSelection } from "@codemirror/state";
import { cellAt, contextFlags, splitRow, tableAction, tableAt } from "../src/model/index.js";
import { apply, stateOf } from "./support.mjs";

const source = "Intro\n\n| Name | Age |\n| :--- | ---: |\n| Ann | 31 |\n| Bo | 7 |\n\nEnd";
const tableFrom = source.indexOf("| Name");

test("the nine table actions", async (t) => {
  // [action, row, column, expected document or selected texts]
  const cases = [
    ["selectRow", 2, 0, ["| Ann | 31 |"]],
    ["selectColumn", 2, 1, ["Age", "31", "7"]],
    ["insertRowBefore", 2, 0, "| Name | Age |\n| :--- | ---: |\n|  |  |\n| Ann | 31 |\n| Bo | 7 |"],
    ["insertRowAfter", 2, 0, "| Name | Age |\n| :--- | ---: |\n| Ann | 31 |\n|  |  |\n| Bo | 7 |"],
    ["duplicateRow", 3, 1, "| Name | Age |\n| :--- | ---: |\n| Ann | 31 |\n| Bo | 7 |\n| Bo | 7 |"],
    ["deleteRow", 2, 0, "| Name | Age |\n| :--- | ---: |\n| Bo | 7 |"],
    ["insertColumnBefore", 2, 1, "| Name |  | Age |\n| :--- | --- | ---: |\n| Ann |  | 31 |\n| Bo |  | 7 |"],
    ["insertColumnAfter", 0, 1, "| Name | Age |  |\n| :--- | ---: | --- |\n| Ann | 31 |  |\n| Bo | 7 |  |"],
    ["deleteColumn", 2, 0, "| Age |\n| ---: |\n| 31 |\n| 7 |"],
  ];
  for (const [action, row, column, expected] of cases) {
    await t.test(action, () => {
      const state = stateOf(source);
      const next = apply(state, tableAction(state, tableFrom, row, column, action));
      if (Array.isArray(expected)) {
        assert.equal(next.doc.toString(), source);
        assert.deepEqual(next.selection.ranges.map((r) => next.sliceDoc(r.from, r.to)), expected);
      } else {
        assert.equal(next.doc.toString(), "Intro\n\n" + expected + "\n\nEnd");
      }
    });
  }
});

test("a column is selected past a lone backtick and inside code spans", () => {
  const doc = "| Key | Action |\n| --- | --- |\n| The ` key | Opens it |\n| `a|b` | c |";
  const state = stateOf(doc);
  const next = apply(state, tableAction(state, 0, 2, 1, "selectColumn"));
  assert.deepEqual(next.selection.ranges.map((r) => next.sliceDoc(r.from, r.to)), ["Action", "Opens it", "c"]);
});

test("a row with a backtick of its own keeps its text", () => {
  const doc = "| Key | Action |\n| --- | --- |\n| The ` key | Opens the console |\n| `a|b` | c |";
  const state = stateOf(doc);
  const next = apply(state, tableAction(state, 0, 3, 0, "insertRowAfter"));
  assert.equal(next.doc.toString(),
    "| Key | Action |\n| --- | --- |\n| The ` key | Opens the console |\n| `a|b` | c |\n|  |  |");
});

test("cells past the header's width stay through every action", async (t) => {
  // GFM shows no more cells than the header has, but they are the user's
  // text: a row typed ahead of the column that is to take it.
  const wide = "| a | b |\n| --- | --- |\n| 1 | 2 | 3 |\n| 4 | 5 |";
  const cases = [
    ["insertRowBefore", 3, 0, "| a | b |\n| --- | --- |\n| 1 | 2 | 3 |\n|  |  |\n| 4 | 5 |"],
    ["insertRowAfter", 3, 0, "| a | b |\n| --- | --- |\n| 1 | 2 | 3 |\n| 4 | 5 |\n|  |  |"],
    ["duplicateRow", 2, 0, "| a | b |\n| --- | --- |\n| 1 | 2 | 3 |\n| 1 | 2 | 3 |\n| 4 | 5 |"],
    ["deleteRow", 3, 0, "| a | b |\n| --- | --- |\n| 1 | 2 | 3 |"],
    ["insertColumnAfter", 0, 1, "| a | b |  |\n| --- | --- | --- |\n| 1 | 2 |  | 3 |\n| 4 | 5 |  |"],
    ["insertColumnBefore", 0, 0, "|  | a | b |\n| --- | --- | --- |\n|  | 1 | 2 | 3 |\n|  | 4 | 5 |"],
    ["deleteColumn", 0, 0, "| b |\n| --- |\n| 2 | 3 |\n| 5 |"],
  ];
  for (const [action, row, column, expected] of cases) {
    await t.test(action, () => {
      const state = stateOf(wide);
      assert.equal(apply(state, tableAction(state, 0, row, column, action)).doc.toString(), expected);
    });
  }
});

test("actions the header row refuses", () => {
  const state = stateOf(source);
  for (const action of ["insertRowBefore", "duplicateRow", "deleteRow"]) {
    assert.equal(tableAction(state, tableFrom, 0, 0, action), null, action);
  }
  assert.equal(tableAction(state, tableFrom + 1, 2, 0, "deleteRow"), null, "a token of a table that moved");
  assert.equal(tableAction(state, tableFrom, 2, 0, "explode"), null);
  const single = stateOf("| a |\n| - |\n| 1 |");
  assert.equal(tableAction(single, 0, 2, 0, "deleteColumn"), null);
});

test("cells and menu flags", () => {
  const state = stateOf(source);
  const at = (text) => cellAt(state, source.indexOf(text) + 1);
  assert.deepEqual([at("Ann").row, at("Ann").column], [2, 0]);
  assert.deepEqual([at("31").row, at("31").column], [2, 1]);
  assert.deepEqual([at("Name").row, at("Name").column], [0, 0]);
  assert.equal(cellAt(state, 2), null);
  // A pipe inside a code span splits no cell, also when the span closes
  // after the position asked about.
  const code = stateOf("| a | b |\n| --- | --- |\n| `x | y` | z |\n| The ` key | w |");
  const codeAt = (text, row) => cellAt(code, code.doc.toString().indexOf(text, code.doc.line(row + 1).from));
  assert.deepEqual([codeAt("x", 2).column, codeAt("y", 2).column, codeAt("z", 2).column], [0, 0, 1]);
  assert.deepEqual([codeAt("key", 3).column, codeAt("w", 3).column], [0, 1]);
  const table = tableAt(state, tableFrom);
  assert.deepEqual(contextFlags(table, 0), { canInsertRowAbove: false, canDuplicateRow: false, canDeleteRow: false, canDeleteColumn: true, showsDuplicateRow: false });
  assert.deepEqual(contextFlags(table, 3), { canInsertRowAbove: true, canDuplicateRow: true, canDeleteRow: true, canDeleteColumn: true, showsDuplicateRow: true });
});

test("row splitting", () => {
  const cases = [
    ["| a | b |", ["a", "b"]],
    ["a | b", ["a", "b"]],
    ["| `x | y` | z |", ["`x | y`", "z"]],
    ["| a \\| b | c |", ["a \\| b", "c"]],
    ["| | |", ["", ""]],
    // A backtick that no run of its length closes opens no code span.
    ["| The ` key | Opens it |", ["The ` key", "Opens it"]],
    ["| `` a ` b | c |", ["`` a ` b", "c"]],
    ["| `a\\` | b |", ["`a\\`", "b"]],
    ["| `` a ` b `` | c |", ["`` a ` b ``", "c"]],
    // Only spaces and tabs pad a cell; other white space is its text.
    ["|\u3000indented | \u00a0 |\t", ["\u3000indented", "\u00a0"]],
  ];
  for (const [row, cells] of cases) assert.deepEqual(splitRow(row), cells, row);
});

test("a table action keeps ideographic and no-break spaces in cells", () => {
  // A full-width space indents a cell's text; a lone no-break space keeps a
  // cell from counting as empty.
  const doc = "| a | b |\n| --- | --- |\n| \u3000x | \u00a0 |";
  const state = stateOf(doc);
  const next = apply(state, tableAction(state, 0, 2, 0, "insertRowAfter"));
  assert.equal(next.doc.toString(), doc + "\n|  |  |");
  const column = apply(state, tableAction(state, 0, 2, 1, "selectColumn"));
  assert.deepEqual(column.selection.ranges.map((r) => column.sliceDoc(r.from, r.to)), ["b", "\u00a0"]);
});
