// Takes the snapshot of the preview that every export page loads: all
// diagrams drawn, fonts ready, the root element cloned without scripts,
// table toolbars and find marks, checkboxes as the reader left them.
// Run as the body of an asynchronous function with no arguments.
// A long article is shown in two steps, its first screens at once and the
// rest once they are painted; the root element carries data-md-rest-waits in
// between. The snapshot waits for the rest, or the export would end early.
const root = document.documentElement;
if (root.hasAttribute("data-md-rest-waits")) {
  await new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!root.hasAttribute("data-md-rest-waits")) {
        observer.disconnect();
        resolve();
      }
    });
    observer.observe(root, { attributes: true, attributeFilter: ["data-md-rest-waits"] });
  });
}
if (window.Velmora && typeof window.Velmora.mermaidRenderAll === "function") {
  await window.Velmora.mermaidRenderAll();
}
await document.fonts.ready;
const clone = document.documentElement.cloneNode(true);
clone.querySelectorAll("script, .md-table-actions").forEach((element) => element.remove());
clone.querySelectorAll(".md-table-wrap").forEach((wrap) => wrap.replaceWith(...wrap.childNodes));
// What find marked in the preview is no part of the document; print media
// hides it, but a picture of the page would show it.
clone.querySelectorAll(".md-search-burst").forEach((burst) => burst.remove());
clone.querySelectorAll("mark.md-search-highlight, mark.md-search-highlight-current")
  .forEach((mark) => mark.replaceWith(...mark.childNodes));
const live = document.querySelectorAll('input[type="checkbox"]');
clone.querySelectorAll('input[type="checkbox"]').forEach((box, index) => {
  if (live[index] && live[index].checked) {
    box.setAttribute("checked", "");
  } else {
    box.removeAttribute("checked");
  }
});
const mermaidSources = [...document.querySelectorAll(".mermaid")].map((element) =>
  (typeof element.__mdSrc === "string" && element.__mdSrc !== "" ? element.__mdSrc : element.textContent));
return { html: `<!DOCTYPE html>${clone.outerHTML}`, mermaidSources };
