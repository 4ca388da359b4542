import { Decoration, ViewPlugin } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import { BulletWidget, CodeLanguageWidget, ImageWidget, MermaidWidget, RuleWidget, TableActionsWidget, TaskWidget } from "./widgets.js";

const inlineClasses = {
  StrongEmphasis: "cm-md-strong",
  Emphasis: "cm-md-emphasis",
  Strikethrough: "cm-md-strikethrough",
  Highlight: "cm-md-highlight",
  InlineCode: "cm-md-inline-code",
  Link: "cm-md-link",
  Autolink: "cm-md-link",
};

const blockGapKind = {
  Paragraph: "paragraph", Blockquote: "quote", Table: "table", HorizontalRule: "hr",
  FencedCode: "paragraph", CodeBlock: "paragraph", BulletList: "paragraph", OrderedList: "paragraph",
  HTMLBlock: "paragraph", FrontMatter: "paragraph",
};

function activeLines(state) {
  const lines = new Set();
  for (const r of state.selection.ranges) {
    const a = state.doc.lineAt(r.from).number, b = state.doc.lineAt(r.to).number;
    for (let n = a; n <= b; n++) lines.add(n);
  }
  return lines;
}

function line(cls, style) {
  return Decoration.line(style ? { class: cls, attributes: { style } } : { class: cls });
}

/// Decorations for the visible ranges only, rebuilt on every change of the
/// document, the selection or the viewport.
function build(view, options) {
  const { state } = view;
  const doc = state.doc;
  const out = [];
  const active = activeLines(state);
  const spacing = options.spacing ?? {};
  const tree = syntaxTree(state);
  const addLine = (pos, cls, style) => out.push(line(cls, style).range(doc.lineAt(pos).from));
  const forLines = (from, to, fn) => {
    for (let n = doc.lineAt(from).number, last = doc.lineAt(to).number; n <= last; n++) fn(doc.line(n), n);
  };

  for (const { from, to } of view.visibleRanges) {
    // Blank separator lines take the preview's block margin of the block
    // above them, further blank lines the small fixed gap.
    forLines(from, to, (l, n) => {
      if (l.text.trim() !== "" || n === 1) return;
      const above = doc.line(n - 1);
      let gap = spacing.blankGap ?? 4;
      if (above.text.trim() !== "") {
        const node = tree.resolve(above.from, 1);
        let top = node;
        while (top.parent && top.parent.name !== "Document") top = top.parent;
        gap = spacing[blockGapKind[top.name] ?? "paragraph"] ?? spacing.paragraph ?? 11.2;
      }
      out.push(line("cm-md-block-separator", `height:${gap}px;min-height:0;line-height:${gap}px;overflow:hidden`).range(l.from));
    });

    tree.iterate({
      from, to,
      enter: (node) => {
        const name = node.name;
        const heading = /^(?:ATXHeading|SetextHeading)([1-6])$/.exec(name);
        if (heading) {
          const first = doc.lineAt(node.from);
          let cls = `cm-md-h${heading[1]}`;
          if (first.number > 1 && doc.line(first.number - 1).text.trim() === "") cls += " cm-md-heading-after-blank";
          addLine(node.from, cls);
          return;
        }
        if (name === "HeaderMark") {
          const l = doc.lineAt(node.from);
          const end = Math.min(l.to, node.to + (state.sliceDoc(node.to, node.to + 1) === " " ? 1 : 0));
          if (end <= node.from) return;
          // An ATX heading the caret is not on shows its text at the
          // column's start, as the preview does; a setext underline stays.
          const opening = node.from === l.from + (/^ */.exec(l.text)[0].length) && /^ {0,3}#/.test(l.text);
          if (opening && !active.has(l.number) && end < l.to) {
            out.push(Decoration.replace({}).range(l.from, end));
          } else {
            out.push(Decoration.mark({ class: "cm-md-heading-marker" }).range(node.from, end));
          }
          return;
        }
        if (inlineClasses[name] && node.to > node.from) {
          out.push(Decoration.mark({ class: inlineClasses[name] }).range(node.from, node.to));
          if (name === "Link") {
            const url = node.node.getChild("URL");
            if (url) out.push(Decoration.mark({ class: "cm-md-url" }).range(url.from, url.to));
          }
          if (name === "InlineCode") return false;
          return;
        }
        if (name === "URL" && node.node.parent?.name !== "Link" && node.node.parent?.name !== "Image") {
          out.push(Decoration.mark({ class: "cm-md-link" }).range(node.from, node.to));
          return;
        }
        if (name === "Image") {
          const url = node.node.getChild("URL");
          const marks = node.node.getChildren("LinkMark");
          const alt = marks.length >= 2 ? state.sliceDoc(marks[0].to, marks[1].from) : "";
          const l = doc.lineAt(node.from);
          if (url) {
            const widget = new ImageWidget(state.sliceDoc(url.from, url.to), alt, state.sliceDoc(node.from, node.to));
            // Off the caret's line the picture stands in for its source,
            // which it shows when hovered.
            if (!active.has(l.number) && doc.lineAt(node.to).number === l.number) {
              out.push(Decoration.replace({ widget }).range(node.from, node.to));
            } else {
              out.push(Decoration.mark({ class: "cm-md-link" }).range(node.from, node.to));
              out.push(Decoration.widget({ widget, side: 1 }).range(node.to));
            }
            if (l.text.trim() === state.sliceDoc(node.from, node.to)) addLine(node.from, "cm-md-image-line");
          } else {
            out.push(Decoration.mark({ class: "cm-md-link" }).range(node.from, node.to));
          }
          return false;
        }
        if (name === "Blockquote") {
          if (node.node.parent?.name !== "Document") return;
          forLines(node.from, node.to, (l) => {
            const depth = Math.max(1, (/^(?:\s*>)+/.exec(l.text)?.[0].match(/>/g) ?? []).length);
            const rules = Array.from({ length: depth }, () => "linear-gradient(var(--quote-border), var(--quote-border))").join(", ");
            const positions = Array.from({ length: depth }, (_, i) => `${i * 16}px 0`).join(", ");
            out.push(line("cm-md-quote", `--cm-md-quote-top:0px;--cm-md-quote-bottom:0px;padding-inline-start:${depth * 16}px;background-image:${rules};background-position:${positions}`).range(l.from));
          });
          return;
        }
        if (name === "ListItem") {
          const first = doc.lineAt(node.from);
          const siblingBefore = node.node.prevSibling;
          const task = node.node.getChild("Task");
          addLine(node.from, "cm-md-list-item" + (siblingBefore ? " cm-md-list-item-gap" : "") + (task ? " cm-md-task-line" : ""));
          forLines(node.from, node.to, (l) => { if (l.number > first.number && l.text.trim() !== "") addLine(l.from, "cm-md-list-continuation"); });
          const mark = node.node.getChild("ListMark");
          if (!mark) return;
          const isActive = active.has(first.number);
          const ordered = node.node.parent?.name === "OrderedList";
          const markEnd = Math.min(first.to, mark.to + 1);
          if (task) {
            if (!isActive) out.push(Decoration.replace({}).range(mark.from, markEnd));
          } else if (ordered) {
            out.push(Decoration.mark({ class: isActive ? "cm-md-ordered-source" : "cm-md-ordered" }).range(mark.from, markEnd));
          } else if (isActive) {
            out.push(Decoration.mark({ class: "cm-md-bullet-source" }).range(mark.from, markEnd));
          } else {
            out.push(Decoration.replace({ widget: new BulletWidget() }).range(mark.from, markEnd));
          }
          return;
        }
        if (name === "TaskMarker") {
          const text = state.sliceDoc(node.from, node.to);
          const checked = text[1] !== " ";
          out.push(Decoration.replace({ widget: new TaskWidget(checked) }).range(node.from, node.to));
          const l = doc.lineAt(node.from);
          if (checked && node.to + 1 < l.to) out.push(Decoration.mark({ class: "cm-md-task-completed" }).range(node.to + 1, l.to));
          return;
        }
        if (name === "HorizontalRule") {
          const l = doc.lineAt(node.from);
          if (!active.has(l.number)) {
            addLine(node.from, "cm-md-rule-line");
            out.push(Decoration.replace({ widget: new RuleWidget() }).range(node.from, node.to));
          }
          return;
        }
        if (name === "FencedCode" || name === "CodeBlock") {
          const first = doc.lineAt(node.from).number;
          const last = doc.lineAt(node.to).number;
          const info = node.node.getChild("CodeInfo");
          const fenced = name === "FencedCode";
          const closeLine = doc.line(last);
          const closes = fenced && last > first && /^\s*(`{3,}|~{3,})\s*$/.test(closeLine.text);
          // Inactive fences show the language control in place of their
          // source; the closing fence takes no height.
          const hideOpen = fenced && !active.has(first);
          const language = info ? state.sliceDoc(info.from, info.to).trim().split(/\s+/)[0].toLowerCase() : "";
          const diagram = language === "mermaid" && closes && typeof window !== "undefined" && !!window.mermaid &&
            typeof window.mermaid.render === "function";
          const closeInactive = closes && !active.has(last);
          // A diagram is drawn on the closing fence's line, which keeps its height.
          const hideClose = closeInactive && !diagram;
          forLines(node.from, node.to, (l, n) => {
            // No card element wraps the lines, so the card's width rule has
            // no container to measure; the line keeps the content's width.
            let style = "background:var(--code-bg);min-width:0";
            if (n === first) style += `;padding-top:${fenced ? 8 : 16}px;border-radius:16px 16px 0 0`;
            if (n === last) style += ";padding-bottom:16px;border-radius:0 0 16px 16px";
            if (n === first && n === last) style += ";border-radius:16px";
            let cls = "cm-md-codeblock";
            if (n === last && hideClose) cls += " cm-md-line-collapsed";
            out.push(line(cls, style).range(l.from));
          });
          if (fenced) {
            const open = doc.lineAt(node.from);
            const codeFrom = Math.min(node.to, open.to + 1);
            const code = state.sliceDoc(codeFrom, closes ? Math.max(codeFrom, closeLine.from - 1) : node.to);
            const widget = new CodeLanguageWidget(info ? state.sliceDoc(info.from, info.to) : "", code,
              options.onCopyCode ?? (() => {}));
            if (hideOpen && open.to > open.from) {
              out.push(Decoration.replace({ widget }).range(open.from, open.to));
            } else {
              out.push(Decoration.widget({ widget, side: -1 }).range(open.from));
              if (info) out.push(Decoration.mark({ class: "cm-md-fence-info" }).range(info.from, info.to));
            }
            if (closeInactive && closeLine.to > closeLine.from) out.push(Decoration.replace({}).range(closeLine.from, closeLine.to));
            if (diagram) out.push(Decoration.widget({ widget: new MermaidWidget(code), side: 1 }).range(closeLine.to));
          }
          return false;
        }
        if (name === "Table") {
          // A top-level table the caret is not in is drawn as a grid (tables.js).
          let isActive = node.node.parent?.name !== "Document";
          forLines(node.from, node.to, (l, n) => { if (active.has(n)) isActive = true; });
          if (!isActive) return false;
          forLines(node.from, node.to, (l) => addLine(l.from, "cm-md-table"));
          const end = doc.lineAt(node.to);
          const firstLine = doc.lineAt(node.from);
          out.push(Decoration.widget({ widget: new TableActionsWidget(state.sliceDoc(firstLine.from, end.to)), side: 1 }).range(end.to));
          return;
        }
        if (name === "FrontMatter") {
          const first = doc.lineAt(node.from).number, last = doc.lineAt(node.to).number;
          forLines(node.from, node.to, (l, n) => addLine(l.from, "cm-md-frontmatter" + (n === first ? " cm-md-frontmatter-first" : "") + (n === last ? " cm-md-frontmatter-last" : "")));
          return;
        }
        if (name === "FrontMatterMark") {
          out.push(Decoration.mark({ class: "cm-md-frontmatter-delim" }).range(node.from, node.to));
        }
      },
    });
  }
  return Decoration.set(out, true);
}

export function markdownDecorations(options) {
  return ViewPlugin.fromClass(class {
    constructor(view) { this.decorations = build(view, options); }
    update(update) {
      if (update.docChanged || update.selectionSet || update.viewportChanged || syntaxTree(update.startState) !== syntaxTree(update.state)) {
        this.decorations = build(update.view, options);
      }
    }
  }, { decorations: (v) => v.decorations });
}
