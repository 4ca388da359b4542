import { test } from "node:test";
import assert from "node:assert/strict";
import { withPage } from "./support.mjs";

async function editorWith(window, text) {
  const { create } = await import("../src/index.js");
  const calls = [];
  const host = window.document.getElementById("editor");
  const editor = create(host, text, {
    pageScrolling: false,
    spacing: { line: 21, blankGap: 4, paragraph: 11.2, quote: 16.8, alert: 22.4, table: 22.4, hr: 11.2 },
    onDirty: () => calls.push(["dirty"]),
    onCopyCode: (code) => calls.push(["copyCode", code]),
    onFormattingChange: (s) => calls.push(["formattingState", s]),
    onSearchChange: (r) => calls.push(["findResult", r]),
    onPasteImage: (from, to) => calls.push(["pasteImage", from, to]),
  });
  return { editor, calls, host, kinds: () => calls.map((c) => c[0]) };
}

// The whole text parsed and the view's widgets made from that parse. An
// editor parses in slices of wall time, so on a busy machine a fresh text or
// a change may stand half parsed when a test looks at the page's widgets.
async function parsedThrough(editor) {
  const { forceParsing } = await import("@codemirror/language");
  forceParsing(editor.view, editor.view.state.doc.length, 5000);
}

test("an unedited text comes back unchanged", async (t) => {
  const texts = [
    ["line feeds", "# T\n\nbody\n"],
    ["carriage return line feeds", "# T\r\n\r\n- a\r\n- b\r\n"],
    ["lone carriage returns", "a\rb\r"],
    ["no line break", "x"],
    ["empty", ""],
    ["a byte order mark and front matter", "\ufeff---\r\na: 1\r\n---\r\nx"],
    ["mixed line breaks", "---\na: 1\r\n---\r\n# T\r\nx\ny\rz\r\n"],
  ];
  await withPage(async (window) => {
    for (const [name, text] of texts) {
      await t.test(name, async () => {
        const { editor, calls } = await editorWith(window, text);
        assert.equal(editor.getMarkdown(), text);
        assert.deepEqual(calls, [], "create reports no change");
        editor.destroy();
      });
    }
  });
});

test("a CRLF document keeps its line breaks through edits", async () => {
  await withPage(async (window) => {
    const { editor } = await editorWith(window, "a\r\nb");
    editor.select(0, 3);
    editor.exec("bulletList");
    editor.insertTextAt("x\ny", 0, 0);
    assert.equal(editor.getMarkdown(), "x\r\ny- a\r\n- b");
    editor.destroy();
  });
});

test("text typed at a line's end stays on that line when the document mixes line breaks", async (t) => {
  const { createModelState } = await import("../src/model/index.js");
  // [name, text, the line's text, the text after " more" is typed at its end]
  const cases = [
    ["a first line ended by LF in a CRLF document", "---\ntitle: x\r\n---\r\n# Title\r\nbody\r\n", "# Title",
      "---\ntitle: x\r\n---\r\n# Title more\r\nbody\r\n"],
    ["a first line ended by CRLF in a LF document", "# A\r\n\nb\nc\n", "b", "# A\r\n\nb more\nc\n"],
    ["a lone CR first in a LF document", "a\rb\nc\nd\n", "c", "a\rb\nc more\nd\n"],
  ];
  for (const [name, text, lineText, after] of cases) {
    await t.test(name, () => {
      const state = createModelState(text);
      const line = state.doc.lineAt(state.doc.toString().indexOf(lineText));
      const next = state.update({ changes: { from: line.to, insert: " more" } }).state;
      assert.equal(next.doc.sliceString(0, next.doc.length, next.lineBreak), after);
    });
  }
});

test("onDirty reports every change of the text and none of the host's", async (t) => {
  // [name, text, action, dirty expected]
  const cases = [
    ["exec", "«x»", (e) => { e.select(0, 1); e.exec("bold"); }, true],
    ["insertTextAt", "x", (e) => e.insertTextAt("y", 1, 1), true],
    ["setListStyle", "x", (e) => e.setListStyle("task"), true],
    ["setBlockStyle", "x", (e) => e.setBlockStyle("fenced", "go"), true],
    ["insertLinkFromPopover", "x", (e) => e.insertLinkFromPopover("a", "b", 0, 1), true],
    ["table action", "| a |\n| - |\n| 1 |", (e) => e.performTableContextAction("0:2:0", "duplicateRow"), true],
    ["replaceMarkdown", "x", (e) => e.replaceMarkdown("other"), false],
    ["selection only", "xyz", (e) => e.select(1, 2), false],
    ["find", "xyz", (e) => e.find("y", false, false), false],
    ["a command with nothing to do", "x", (e) => e.exec("nothing"), false],
  ];
  await withPage(async (window) => {
    for (const [name, text, action, dirty] of cases) {
      await t.test(name, async () => {
        const { editor, kinds } = await editorWith(window, text.replace(/[«»]/g, ""));
        action(editor);
        assert.equal(kinds().includes("dirty"), dirty);
        editor.destroy();
      });
    }
  });
});

test("clicks in the editor's own controls change the text and report it", async () => {
  await withPage(async (window) => {
    const { editor, calls, host } = await editorWith(window, "- [ ] task\n\n```js\nlet a = 1\n```\n");
    await parsedThrough(editor);
    const box = host.querySelector(".cm-md-task-marker input");
    assert.ok(box, "a task box is shown");
    box.dispatchEvent(new window.MouseEvent("click", { bubbles: true, cancelable: true }));
    assert.equal(editor.getMarkdown(), "- [x] task\n\n```js\nlet a = 1\n```\n");
    assert.equal(calls.filter((c) => c[0] === "dirty").length, 1);
    await parsedThrough(editor);

    const language = host.querySelector(".cm-md-code-language-input");
    assert.equal(language.value, "js");
    language.value = "ts";
    language.dispatchEvent(new window.Event("input", { bubbles: true }));
    assert.equal(editor.getMarkdown(), "- [x] task\n\n```ts\nlet a = 1\n```\n");
    assert.equal(calls.filter((c) => c[0] === "dirty").length, 2);
    await parsedThrough(editor);

    host.querySelector(".cm-md-code-action").dispatchEvent(new window.MouseEvent("click", { bubbles: true }));
    assert.deepEqual(calls.at(-1), ["copyCode", "let a = 1"]);
    editor.destroy();
  });
});

test("a paste without text is an image paste over the selection", async () => {
  await withPage(async (window) => {
    const { editor, calls } = await editorWith(window, "abcdef");
    editor.select(1, 3);
    const paste = new window.Event("paste", { bubbles: true, cancelable: true });
    paste.clipboardData = { getData: () => "" };
    editor.view.contentDOM.dispatchEvent(paste);
    assert.ok(paste.defaultPrevented);
    assert.deepEqual(calls.filter((c) => c[0] === "pasteImage"), [["pasteImage", 1, 3]]);
    assert.equal(editor.getMarkdown(), "abcdef");
    editor.destroy();
  });
});

test("find reports its results and steps on", async () => {
  await withPage(async (window) => {
    const { editor, calls } = await editorWith(window, "one two one");
    assert.deepEqual(editor.find("one", false, false), { index: 1, total: 2 });
    assert.deepEqual(editor.find("one", false, false), { index: 2, total: 2 });
    editor.insertTextAt("one ", 0, 0);
    assert.deepEqual(calls.filter((c) => c[0] === "findResult").at(-1), ["findResult", { index: 2, total: 3 }]);
    assert.deepEqual(editor.find("", false, false), { index: 0, total: 0 });
    editor.destroy();
  });
});

test("formatting state follows the caret and is sent on change only", async () => {
  await withPage(async (window) => {
    const { editor, calls } = await editorWith(window, "## **bold** and [l](u)");
    editor.select(6, 6);
    editor.select(7, 7);
    editor.select(17, 17);
    const states = calls.filter((c) => c[0] === "formattingState").map((c) => c[1]);
    assert.deepEqual(states, [{ heading: 2, commands: ["bold"] }, { heading: 2, commands: ["link"] }]);
    editor.destroy();
  });
});

test("a table away from the caret is a grid that leads back into its source", async () => {
  await withPage(async (window) => {
    const text = "Intro\n\n| Day | Place |\n| --- | :---: |\n| 1 | Lyon |\n";
    const { editor, host } = await editorWith(window, text);
    await parsedThrough(editor);
    const requests = [];
    window.__mdRequestTableContextMenu = (details) => requests.push(details);
    const cells = [...host.querySelectorAll(".cm-md-table-grid td, .cm-md-table-grid th")].map((c) => c.textContent);
    assert.deepEqual(cells, ["Day", "Place", "1", "Lyon"]);
    assert.equal(host.querySelector(".cm-md-table-grid td:last-child").style.textAlign, "center");

    const lyon = [...host.querySelectorAll(".cm-md-table-grid td")].find((c) => c.textContent === "Lyon");
    lyon.firstChild.dispatchEvent(new window.MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
    assert.deepEqual(requests, [{ token: `${text.indexOf("| Day")}:2:1`, canInsertRowAbove: true, canDuplicateRow: true,
      canDeleteRow: true, canDeleteColumn: true, showsDuplicateRow: true }]);

    lyon.firstChild.dispatchEvent(new window.MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0 }));
    assert.equal(editor.view.state.selection.main.head, text.indexOf("Lyon"));
    assert.equal(host.querySelector(".cm-md-table-grid"), null, "the caret's table shows its source");
    assert.equal(editor.getMarkdown(), text);
    editor.destroy();
  });
});

test("a click on a grid cell puts the caret at that cell's text past code spans and lone backticks", async (t) => {
  const text = "Intro\n\n| a | b |\n| --- | --- |\n| `x | y` | z |\n| The ` key | w |\n";
  await withPage(async (window) => {
    for (const target of ["`x", "z", "The", "w"]) {
      await t.test(target, async () => {
        const { editor, host } = await editorWith(window, text);
        await parsedThrough(editor);
        const cell = [...host.querySelectorAll(".cm-md-table-grid td")].find((c) => c.textContent.startsWith(target));
        assert.ok(cell, "the grid shows the cell");
        cell.firstChild.dispatchEvent(new window.MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0 }));
        assert.equal(editor.view.state.selection.main.head, text.indexOf(target, text.indexOf("| `x")));
        editor.destroy();
      });
    }
  });
});

test("cell texts and image sources stay text", async () => {
  await withPage(async (window) => {
    const text = "caret here\n\n| <img src=x onerror=alert(1)> |\n| --- |\n| <b>bold</b> |\n\n![a](<x\" onerror=\"alert(1)>)\n\nend";
    const { editor, host } = await editorWith(window, text);
    await parsedThrough(editor);
    assert.equal(host.querySelector(".cm-md-table-grid img"), null);
    assert.equal(host.querySelector(".cm-md-table-grid b"), null);
    assert.equal(host.querySelector(".cm-md-table-grid th").textContent, "<img src=x onerror=alert(1)>");
    for (const img of host.querySelectorAll("img")) assert.equal(img.getAttribute("onerror"), null);
    editor.destroy();
  });
});

test("a restart starts where a new editor of the same text starts, with the parse kept", async () => {
  const { undo } = await import("@codemirror/commands");
  const { forceParsing, syntaxTreeAvailable } = await import("@codemirror/language");
  const text = Array.from({ length: 4000 }, (_, i) => `## Part ${i}\n\nword ${i} and *more*\n`).join("\n");
  await withPage(async (window) => {
    const fresh = await editorWith(window, text);
    assert.equal(syntaxTreeAvailable(fresh.editor.view.state, text.length), false, "a new editor parses the first screens only");
    fresh.editor.destroy();

    const { editor, calls, kinds } = await editorWith(window, text);
    editor.insertTextAt("typed ", 0, 0);
    editor.find("word 399", false, false);
    assert.equal(editor.find("word 399", false, false).index, 2);
    editor.select(text.length - 5);
    forceParsing(editor.view, editor.view.state.doc.length, 5000);
    const held = editor.getMarkdown();
    calls.length = 0;

    editor.restart();
    assert.equal(editor.getMarkdown(), held, "the text stays");
    assert.deepEqual(editor.view.state.selection.main.toJSON(), { anchor: 0, head: 0 });
    assert.equal(undo(editor.view), false, "nothing to undo");
    assert.equal(editor.getMarkdown(), held);
    assert.equal(syntaxTreeAvailable(editor.view.state, held.length), true, "the parse is kept");
    assert.equal(kinds().includes("dirty"), false, "a restart is no change of the text");
    // The search is gone: the next find starts from the first match again.
    assert.deepEqual(editor.find("word 399", false, false), { index: 1, total: 11 });
    editor.insertTextAt("again ", 0, 0);
    assert.equal(undo(editor.view), true, "what is typed after it can be undone");
    assert.equal(editor.getMarkdown(), held);
    editor.destroy();
  });
});

test("text an input method is still composing is left out of the text until it is committed", async (t) => {
  // A composition as the engine's input method makes it: the unfinished text
  // (a dead key's accent, a syllable still being chosen) goes into the
  // document while composing; the finished text replaces it at the end.
  const composing = (editor, window, steps) => {
    const dom = editor.view.contentDOM;
    const event = (type) => dom.dispatchEvent(new window.CompositionEvent(type, { bubbles: true }));
    const seen = [];
    for (const step of steps) {
      if (step === "start" || step === "end") event(`composition${step}`);
      else editor.view.dispatch({ changes: step, userEvent: "input.type.compose" });
      seen.push(editor.getMarkdown());
    }
    return seen;
  };
  // [name, text, steps, what getMarkdown gives after each step]
  const cases = [
    ["a dead key and its letter", "Hello",
      ["start", { from: 0, insert: "´" }, { from: 0, to: 1, insert: "é" }, "end"],
      ["Hello", "Hello", "Hello", "éHello"]],
    ["a commit of the composed text as it stands", "ab",
      ["start", { from: 1, insert: "か" }, { from: 1, to: 2, insert: "漢" }, "end"],
      ["ab", "ab", "ab", "a漢b"]],
    ["a final change after the end", "ab",
      ["start", { from: 2, insert: "'" }, "end", { from: 2, to: 3, insert: "é" }],
      ["ab", "ab", "ab'", "abé"]],
    ["a second composition after a committed one", "x",
      ["start", { from: 1, insert: "´" }, "end", "start", { from: 1, to: 2, insert: "é" }, "end"],
      ["x", "x", "x´", "x´", "x´", "xé"]],
    ["a cancelled composition", "x",
      ["start", { from: 0, insert: "´" }, { from: 0, to: 1 }, "end"],
      ["x", "x", "x", "x"]],
    ["line breaks of the document's own kind", "a\r\nb",
      ["start", { from: 2, insert: "´" }, "end"],
      ["a\r\nb", "a\r\nb", "a\r\n´b"]],
  ];
  await withPage(async (window) => {
    for (const [name, text, steps, expected] of cases) {
      await t.test(name, async () => {
        const { editor } = await editorWith(window, text);
        assert.deepEqual(composing(editor, window, steps), expected);
        editor.destroy();
      });
    }
  });
});

test("far down a long text the formatting state follows once the parse reaches the caret", async () => {
  const { forceParsing, syntaxTreeAvailable } = await import("@codemirror/language");
  const text = Array.from({ length: 4000 }, (_, i) => `## Part ${i}\n\nword ${i} and *more*\n`).join("\n") +
    "\nSetext title\n===\n";
  await withPage(async (window) => {
    const { editor, calls } = await editorWith(window, text);
    const states = () => calls.filter((c) => c[0] === "formattingState").map((c) => c[1]);
    const italic = text.lastIndexOf("more") + 1;
    assert.equal(syntaxTreeAvailable(editor.view.state, italic), false, "the caret lies past the first parse");
    editor.select(italic, italic);
    forceParsing(editor.view, editor.view.state.doc.length, 5000);
    assert.deepEqual(states().at(-1), { heading: 0, commands: ["italic"] });
    editor.select(text.indexOf("Setext") + 2);
    assert.deepEqual(states().at(-1), { heading: 1, commands: [] });
    editor.destroy();
  });
});
