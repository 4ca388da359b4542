// Front matter at the very top of a document: "---" (YAML) or "+++" (TOML)
// on the first line, closed by "---" or "..." (YAML) or "+++" (TOML). Without
// a closing fence there is none. A leading byte order mark is skipped. The
// renderer finds it by the same rules, so source lines agree with the preview.

function fenceKind(line) {
  const trimmed = line.replace(/^[ \t]+|[ \t]+$/g, "");
  if (trimmed === "---") return "yaml";
  if (trimmed === "+++") return "toml";
  return null;
}

/// The front matter of `text`: `{from, to, bodyFrom, isTOML, closeFrom}` as
/// offsets (`to` ends the closing fence line before its break), or null.
export function frontMatterRange(text) {
  const start = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  const lineEnd = /\r\n|\r|\n/g;
  const lines = [];
  let pos = start;
  lineEnd.lastIndex = start;
  for (;;) {
    const m = lineEnd.exec(text);
    if (!m) { lines.push([pos, text.length, text.length]); break; }
    lines.push([pos, m.index, m.index + m[0].length]);
    pos = m.index + m[0].length;
    if (lines.length === 1) {
      const kind = fenceKind(text.slice(lines[0][0], lines[0][1]));
      if (!kind) return null;
    }
  }
  const kind = fenceKind(text.slice(lines[0][0], lines[0][1]));
  if (!kind) return null;
  for (let i = 1; i < lines.length; i++) {
    const [from, to, next] = lines[i];
    const trimmed = text.slice(from, to).replace(/^[ \t]+|[ \t]+$/g, "");
    const closes = kind === "yaml" ? trimmed === "---" || trimmed === "..." : trimmed === "+++";
    if (closes) return { from: 0, to, bodyFrom: next, closeFrom: from, isTOML: kind === "toml" };
  }
  return null;
}
