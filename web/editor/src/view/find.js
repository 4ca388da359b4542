import { StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin } from "@codemirror/view";
import { recountFind } from "../model/find.js";

export const setFind = StateEffect.define();

/// The find state of the model, kept through edits.
export const findField = StateField.define({
  create: () => null,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setFind)) return e.value;
    if (tr.docChanged && value) return recountFind(value, tr.newDoc.toString());
    return value;
  },
});

const match = Decoration.mark({ class: "cm-searchMatch" });
const current = Decoration.mark({ class: "cm-searchMatch cm-searchMatch-selected" });

/// The highlights of the matches inside the viewport.
export const findHighlights = ViewPlugin.fromClass(class {
  constructor(view) { this.decorations = this.build(view); }
  update(u) {
    if (u.docChanged || u.viewportChanged || u.startState.field(findField) !== u.state.field(findField)) this.decorations = this.build(u.view);
  }
  build(view) {
    const state = view.state.field(findField);
    if (!state || state.matches.length === 0) return Decoration.none;
    const out = [];
    for (const { from, to } of view.visibleRanges) {
      state.matches.forEach(([a, b], i) => {
        if (b >= from && a <= to && b > a) out.push((i + 1 === state.index ? current : match).range(a, b));
      });
    }
    return Decoration.set(out, true);
  }
}, { decorations: (v) => v.decorations });

export const findTheme = EditorView.baseTheme({});
