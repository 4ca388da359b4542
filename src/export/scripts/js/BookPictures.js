// Marks the pictures of the article that a book stores as image files and
// answers where each lies on a light page, so the caller can capture it.
// Run as the body of an asynchronous function with no arguments; answers
// { pictures: [{ x, y, width, height, displayWidth, jpeg }] }, or null
// without an article.
const article = document.querySelector("article.markdown-body");
if (!article) {
  return null;
}
document.documentElement.setAttribute("data-xqv-color-scheme", "light");
const light = document.createElement("style");
light.textContent = "html, body, .mermaid-figure, .mermaid-stage, .mermaid { background: #fff !important; }";
document.head.appendChild(light);
article.querySelectorAll(".mermaid-hud, .markdown-alert-icon, .md-code-header, .md-table-actions, button")
  .forEach((element) => element.remove());
article.querySelectorAll("details").forEach((details) => { details.open = true; });
window.scrollTo(0, 0);
const pictures = [];
const take = (element, rect, displayWidth, jpeg) => {
  element.setAttribute("data-epub-picture", String(pictures.length));
  pictures.push({ x: rect.x + window.scrollX, y: rect.y + window.scrollY, width: rect.width, height: rect.height,
    displayWidth, jpeg });
};
const jpegSource = /^data:image\/jpe?g[;,]|\.jpe?g([?#].*)?$/i;
for (const element of [...article.querySelectorAll(".mermaid-figure, svg, img")]) {
  if (element.localName === "img") {
    try {
      await element.decode();
    } catch (error) {
      continue;
    }
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) {
      element.remove();
      continue;
    }
    const source = element.currentSrc || element.getAttribute("src") || "";
    take(element, box, box.width, jpegSource.test(source));
  } else if (element.localName === "svg") {
    // Only drawings written into the document: a diagram is taken whole, and
    // a formula's roots, arrows and accents go with its visual markup once the
    // book carries the formula as MathML.
    if (element.closest(".mermaid-figure, .katex") ||
      (element.parentElement && element.parentElement.closest("svg"))) {
      continue;
    }
    const box = element.getBoundingClientRect();
    if (box.width > 0 && box.height > 0) {
      take(element, box, box.width, false);
    }
  } else {
    const drawing = element.querySelector(".mermaid svg");
    const box = drawing ? drawing.getBoundingClientRect() : null;
    if (!box || box.width <= 0 || box.height <= 0) {
      continue;
    }
    const viewBox = drawing.viewBox && drawing.viewBox.baseVal;
    const natural = viewBox && viewBox.width > 0 && viewBox.height > 0
      ? { width: viewBox.width, height: viewBox.height } : { width: box.width, height: box.height };
    const fit = Math.min(box.width / natural.width, box.height / natural.height);
    const width = natural.width * fit;
    const height = natural.height * fit;
    take(element, { x: box.x + (box.width - width) / 2, y: box.y + (box.height - height) / 2, width, height },
      natural.width, false);
  }
}
return { pictures };
