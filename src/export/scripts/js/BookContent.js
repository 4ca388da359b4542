// Rewrites the article into the sections of an e-book: captured pictures in
// place of drawings, MathML in place of typeset formulas, no preview
// controls, scripts, event handlers or network references, then one XHTML
// text per section with in-document links pointing at the right file.
// Run as the body of an asynchronous function; argument `pictures`, the JSON
// text of the picture results (each null or { path, width }) by index.
const article = document.querySelector("article.markdown-body");
if (!article) {
  return null;
}
const results = JSON.parse(pictures);
const clean = (text) => (text || "").replace(/\s+/g, " ").trim();
const all = (selector) => [...article.querySelectorAll(selector)];
const replaceByChildren = (element) => element.replaceWith(...element.childNodes);

// Raw HTML may give two elements one id, which a book may not hold: the
// first keeps it, as links reach the first; a heading among the others gets
// an id of its own below.
const ids = new Set();
for (const element of all("[id]")) {
  if (ids.has(element.id)) {
    element.removeAttribute("id");
  } else {
    ids.add(element.id);
  }
}

const headings = all("h1, h2, h3, h4, h5, h6");
headings.forEach((heading, index) => {
  if (!heading.id) {
    heading.id = `epub-heading-${index}`;
  }
});

const slugOf = (text) => text.toLowerCase().trim().replace(/[^\p{L}\p{N}\s_-]/gu, "").replace(/\s/g, "-");
const slugs = new Map();
const counts = new Map();
for (const heading of headings) {
  const base = slugOf(heading.textContent);
  let slug = base;
  if (counts.has(slug)) {
    let count = counts.get(base);
    do {
      count += 1;
      slug = `${base}-${count}`;
    } while (counts.has(slug));
    counts.set(base, count);
  }
  counts.set(slug, 0);
  slugs.set(slug, heading);
}

for (const image of all("img:not([data-epub-picture])")) {
  image.replaceWith(document.createTextNode(image.getAttribute("alt") || ""));
}
for (const element of all("[data-epub-picture]")) {
  const result = results[Number(element.getAttribute("data-epub-picture"))];
  const isImage = element.localName === "img";
  const description = element.getAttribute(isImage ? "alt" : "aria-label") || "";
  if (!result) {
    element.replaceWith(document.createTextNode(description));
    continue;
  }
  const image = isImage ? element : document.createElement("img");
  image.setAttribute("src", String(result.path));
  image.setAttribute("alt", description);
  image.setAttribute("width", String(Math.round(Number(result.width))));
  image.removeAttribute("height");
  if (element.localName === "svg") {
    element.replaceWith(image);
  } else if (!isImage) {
    const figure = document.createElement("figure");
    figure.className = "mermaid-figure";
    figure.appendChild(image);
    element.replaceWith(figure);
  }
}

for (const formula of all(".katex")) {
  const math = formula.querySelector(":scope > .katex-mathml > math");
  if (!math || !formula.isConnected) {
    continue;
  }
  math.querySelectorAll("annotation").forEach((annotation) => annotation.remove());
  const walker = document.createTreeWalker(math, NodeFilter.SHOW_TEXT);
  const loose = [];
  while (walker.nextNode()) {
    if (!["mi", "mn", "mo", "ms", "mtext"].includes(walker.currentNode.parentNode.localName)) {
      loose.push(walker.currentNode);
    }
  }
  for (const text of loose) {
    const token = document.createElementNS(math.namespaceURI, "mtext");
    text.replaceWith(token);
    token.appendChild(text);
  }
  (formula.closest(".katex-display") || formula).replaceWith(math);
}

for (const wrap of all(".md-code-wrap")) {
  const pre = wrap.querySelector("pre");
  if (pre) {
    wrap.replaceWith(pre);
  }
}
all("mark.md-search-highlight, mark.md-search-highlight-current").forEach(replaceByChildren);

all(["script", "style", "link", "template", "button", "iframe", "object", "embed", "video", "audio", "canvas",
  "svg", "source", "map", "area", "select", "textarea", ".md-source-blank-line", ".md-code-header",
  ".md-code-action", ".md-table-actions", ".md-search-burst", ".mermaid-hud", ".markdown-alert-icon"].join(", "))
  .forEach((element) => element.remove());

for (const input of all("input")) {
  if ((input.getAttribute("type") || "").toLowerCase() === "checkbox") {
    input.replaceWith(document.createTextNode(input.checked ? "\u2611" : "\u2610"));
  } else {
    input.remove();
  }
}
all("details").forEach((details) => details.setAttribute("open", ""));
for (const table of all("table")) {
  const widest = Math.max(0, ...[...table.rows].map((row) => row.cells.length));
  if (widest >= 6) {
    table.classList.add("md-many-columns");
  }
}

// Reading systems run event handlers as scripts the book does not declare,
// and a url() in a style fetches from the network; both go. So do names an
// XML reader takes for namespaces: "a:b" and, written on an HTML element,
// "xmlns", which would move the element out of XHTML.
const references = new Set(["background", "poster", "srcset", "sizes", "ping", "usemap"]);
const xlink = "http://www.w3.org/1999/xlink";
for (const element of [article, ...all("*")]) {
  for (const attribute of [...element.attributes]) {
    const name = attribute.name.toLowerCase();
    const drop = references.has(name) || (name === "href" && element.localName !== "a") ||
      (name === "src" && element.localName !== "img") || attribute.namespaceURI === xlink ||
      name.startsWith("data-") || name.startsWith("on") || ["tabindex", "loading", "contenteditable"].includes(name) ||
      (attribute.namespaceURI === null && (attribute.name.includes(":") || name === "xmlns"));
    if (drop) {
      element.removeAttributeNode(attribute);
    }
  }
  const style = element.getAttribute("style");
  if (style !== null && /url\s*\(/i.test(style)) {
    const kept = [...element.style].filter((property) => !/url\s*\(/i.test(element.style.getPropertyValue(property)));
    const text = kept.map((property) => `${property}: ${element.style.getPropertyValue(property)}`).join("; ");
    if (text) {
      element.setAttribute("style", text);
    } else {
      element.removeAttribute("style");
    }
  }
  if (element.hasAttribute("align")) {
    if (element.localName !== "img") {
      element.style.textAlign = element.getAttribute("align");
    }
    element.removeAttribute("align");
  }
}

const children = [...article.childNodes];
const levelOf = (node) => (node.nodeType === Node.ELEMENT_NODE && /^h[1-6]$/.test(node.localName)
  ? Number(node.localName[1]) : 0);
const occurrences = new Map();
children.forEach((node) => occurrences.set(levelOf(node), (occurrences.get(levelOf(node)) || 0) + 1));
let splitLevel = 0;
for (let level = 1; level <= 6; level += 1) {
  if ((occurrences.get(level) || 0) > 1) {
    splitLevel = level;
    break;
  }
}
const groups = [[]];
let opened = false;
for (const node of children) {
  const level = levelOf(node);
  if (level >= 1 && level <= splitLevel) {
    if (opened) {
      groups.push([]);
    }
    opened = true;
  }
  groups[groups.length - 1].push(node);
}
const fileName = (index) => `section-${String(index + 1).padStart(3, "0")}.xhtml`;
const groupOf = new Map();
groups.forEach((group, index) => group.forEach((node) => groupOf.set(node, index)));
const sectionOf = (element) => {
  let node = element;
  while (node && node.parentNode !== article) {
    node = node.parentNode;
  }
  return node ? groupOf.get(node) : undefined;
};

// An anchor written the old way, <a name="...">, found as a browser finds it.
// A book's links reach ids only, so one without an id takes its name as its
// id, unless that name holds white space or is an id already.
const namedAnchor = (name) => {
  const anchor = [...article.getElementsByTagName("a")].find((element) => element.getAttribute("name") === name);
  if (!anchor || anchor.id) {
    return anchor || null;
  }
  if (name === "" || /\s/.test(name) || article.querySelector(`[id="${CSS.escape(name)}"]`)) {
    return null;
  }
  anchor.id = name;
  return anchor;
};

for (const link of all("a[href]")) {
  const href = link.getAttribute("href");
  if (href.startsWith("#")) {
    let fragment = href.slice(1);
    try {
      fragment = decodeURIComponent(fragment);
    } catch (error) {
      // A malformed escape: the fragment is taken as written.
    }
    let target = document.getElementById(fragment);
    if (!target || !article.contains(target)) {
      target = namedAnchor(fragment) || slugs.get(fragment.toLowerCase()) || null;
    }
    if (!target) {
      if (fragment === "" || fragment.toLowerCase() === "top") {
        link.setAttribute("href", fileName(0));
      } else {
        link.removeAttribute("href");
      }
      continue;
    }
    const id = `#${encodeURIComponent(target.id)}`;
    const targetSection = sectionOf(target);
    link.setAttribute("href", targetSection === sectionOf(link) ? id : `${fileName(targetSection)}${id}`);
  } else if (!/^(https?|mailto|tel):/i.test(href)) {
    link.removeAttribute("href");
  }
}

const navigation = [];
for (const heading of headings) {
  const title = clean(heading.textContent);
  if (title && heading.isConnected) {
    navigation.push({
      level: Number(heading.localName[1]),
      title,
      href: `${fileName(sectionOf(heading))}#${encodeURIComponent(heading.id)}`,
    });
  }
}
const titleHeading = headings.find((heading) => heading.localName === "h1") || headings[0];
const title = titleHeading ? clean(titleHeading.textContent) : "";

const serializer = new XMLSerializer();
const sections = groups.map((group, index) => {
  const section = document.createElement("article");
  section.className = "markdown-body";
  group.forEach((node) => section.appendChild(node));
  const first = group.find((node) => levelOf(node) > 0);
  return {
    file: fileName(index),
    title: first ? clean(first.textContent) : "",
    xhtml: serializer.serializeToString(section).replace(/[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g, ""),
    math: section.querySelector("math") !== null,
  };
});
return { sections, navigation, title };
