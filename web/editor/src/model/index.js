// The display-free half of the editor: everything here runs on an
// EditorState alone, so node can test it without a page.
export * from "./state.js";
export * from "./frontmatter.js";
export * from "./inline.js";
export * from "./blocks.js";
export * from "./links.js";
export * from "./tables.js";
export * from "./find.js";
export * from "./anchors.js";
export * from "./commands.js";
