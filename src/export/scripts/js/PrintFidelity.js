// Prepares a freshly loaded export page: the print-fidelity class when the
// page should look like the preview, the page's own stylesheet, every image
// loaded eagerly and decoded (or failed), fonts ready.
// Run as the body of an asynchronous function; arguments `matchesPreview`
// (1 or 0), `printClass` and `css` (texts).
if (matchesPreview) {
  document.documentElement.classList.add(printClass);
}
const style = document.createElement("style");
style.textContent = css;
document.head.appendChild(style);
const images = [...document.images];
images.forEach((image) => image.setAttribute("loading", "eager"));
await Promise.all(images.map((image) => image.decode().catch(() => null)));
await document.fonts.ready;
return null;
