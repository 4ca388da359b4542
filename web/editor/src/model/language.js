import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { LanguageDescription, LanguageSupport, StreamLanguage } from "@codemirror/language";
import { cpp } from "@codemirror/lang-cpp";
import { css } from "@codemirror/lang-css";
import { go } from "@codemirror/lang-go";
import { html } from "@codemirror/lang-html";
import { java } from "@codemirror/lang-java";
import { javascript } from "@codemirror/lang-javascript";
import { json } from "@codemirror/lang-json";
import { python } from "@codemirror/lang-python";
import { rust } from "@codemirror/lang-rust";
import { sql } from "@codemirror/lang-sql";
import { yaml } from "@codemirror/lang-yaml";
import { xml } from "@codemirror/lang-xml";
import { shell } from "@codemirror/legacy-modes/mode/shell";
import { swift } from "@codemirror/legacy-modes/mode/swift";
import { ruby } from "@codemirror/legacy-modes/mode/ruby";
import { toml } from "@codemirror/legacy-modes/mode/toml";
import { kotlin, csharp, objectiveC, c } from "@codemirror/legacy-modes/mode/clike";
import { HighlightSyntax } from "./highlight.js";
import { FrontMatterSyntax } from "./frontmatterSyntax.js";

const legacy = (mode) => new LanguageSupport(StreamLanguage.define(mode));

// Every language of the code-block picker, loaded statically: the bundle is
// one classic script and may not load code later.
const languages = [
  ["bash", ["shell", "sh", "zsh", "console"], () => legacy(shell)],
  ["c", ["h"], () => legacy(c)],
  ["cpp", ["c++", "cc", "hpp"], () => cpp()],
  ["csharp", ["cs", "c#"], () => legacy(csharp)],
  ["css", ["scss"], () => css()],
  ["go", ["golang"], () => go()],
  ["html", ["htm"], () => html()],
  ["xml", [], () => xml()],
  ["java", [], () => java()],
  ["javascript", ["js", "jsx", "node"], () => javascript({ jsx: true })],
  ["typescript", ["ts", "tsx"], () => javascript({ typescript: true, jsx: true })],
  ["json", ["jsonc"], () => json()],
  ["kotlin", ["kt"], () => legacy(kotlin)],
  ["objective-c", ["objc", "objectivec"], () => legacy(objectiveC)],
  ["python", ["py"], () => python()],
  ["ruby", ["rb"], () => legacy(ruby)],
  ["rust", ["rs"], () => rust()],
  ["sql", [], () => sql()],
  ["swift", [], () => legacy(swift)],
  ["toml", [], () => legacy(toml)],
  ["yaml", ["yml"], () => yaml()],
];

export const codeLanguages = languages.map(([name, alias, make]) => {
  let support = null;
  return LanguageDescription.of({ name, alias, support: undefined, load: async () => (support ??= make()) });
});

// Loaded at once, so the first highlight needs no asynchronous step.
for (const description of codeLanguages) description.load();

export function markdownSupport() {
  return markdown({
    base: markdownLanguage,
    codeLanguages,
    extensions: [HighlightSyntax, FrontMatterSyntax],
    addKeymap: true,
  });
}
