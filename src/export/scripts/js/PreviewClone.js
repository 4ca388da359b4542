// Takes the snapshot of the preview that every export page loads: all
// diagrams drawn, fonts ready, the root element cloned without scripts and
// table toolbars, checkboxes as the reader left them.
// Run as the body of an asynchronous function with no arguments.
if (window.Velmora && typeof window.Velmora.mermaidRenderAll === "function") {
  await window.Velmora.mermaidRenderAll();
}
await document.fonts.ready;
const clone = document.documentElement.cloneNode(true);
clone.querySelectorAll("script, .md-table-actions").forEach((element) => element.remove());
clone.querySelectorAll(".md-table-wrap").forEach((wrap) => wrap.replaceWith(...wrap.childNodes));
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
