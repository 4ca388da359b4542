import { toggleInline } from "./inline.js";
import { setHeading, toggleListStyle, toggleQuote } from "./blocks.js";
import { wrapLink } from "./links.js";

/// The transaction (changes and selection) of an `exec` command name, or null for an unknown
/// name or a command with nothing to do.
export function commandSpec(state, name) {
  switch (name) {
    case "bold": case "italic": case "strikethrough": case "code":
      return toggleInline(state, name);
    case "link": return wrapLink(state);
    case "bulletList": return toggleListStyle(state, "bullet");
    case "orderedList": return toggleListStyle(state, "ordered");
    case "taskList": return toggleListStyle(state, "task");
    case "quote": return toggleQuote(state);
  }
  const heading = /^h([0-6])$/.exec(name);
  if (heading) return setHeading(state, Number(heading[1]));
  return null;
}
