// Redraws the snapshot's diagrams in the light theme from their sources.
// Run as the body of an asynchronous function; argument `sources`, the JSON
// text of the diagram sources in document order.
const list = JSON.parse(sources);
document.querySelectorAll(".mermaid").forEach((element, index) => {
  element.__mdSrc = list[index];
  element.style.transform = "";
});
await window.Velmora.mermaidRenderAll("default");
return null;
