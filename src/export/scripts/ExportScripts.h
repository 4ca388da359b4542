#pragma once

#include <string>

// Scripts run in export pages, as function bodies for an asynchronous call
// with named arguments. The call passes numbers and texts only: a flag is 1
// or 0, a list is its JSON text. Each answers JSON-able values. Built once;
// any thread.
namespace sorvane::exporting::ExportScripts {

/// In the preview: draws every waiting diagram, waits for the fonts and
/// answers { html, mermaidSources }: "<!DOCTYPE html>" and the root element
/// cloned without scripts, table toolbars and find marks (table wrappers and
/// marks replaced by what they hold), checkboxes as they are checked now; the
/// diagrams' sources in document order. No arguments.
const std::string& previewCloneScript();

/// In a loaded export page: `matchesPreview` (1 or 0) adds the class
/// `printClass` to the root; appends the stylesheet `css` (also when empty);
/// waits until every image is decoded or failed and the fonts are ready.
const std::string& printFidelityScript();

/// Redraws the page's diagrams in the light theme from `sources` (JSON text
/// of a list of texts, by document order). Needs the diagram runtime.
const std::string& mermaidRerenderScript();

/// Fits the article's tables into the page width: minimum column widths,
/// then wrapping inside words of the cells that still do not fit, then
/// scaling the table from its top leading corner. Undoes its previous run
/// first; touches no table of the front-matter block. No arguments.
const std::string& tableFitScript();

/// Lays the paper page out: body width `width` CSS pixels and font size
/// `pointSize` points at zoom 1, tables fitted, then the body zoom `scale`.
const std::string& paperLayoutScript();

/// On a book's page: light background, preview controls removed; marks each
/// picture to capture with data-epub-picture and answers { pictures: [{ x,
/// y, width, height, displayWidth, jpeg }] } in page pixels, or null without
/// an article. No arguments.
const std::string& bookPicturesScript();

/// On a book's page after capture: with `pictures` (JSON text of a list of
/// null or { path, width } by picture index) answers { sections: [{ file,
/// title, xhtml, math }], navigation: [{ level, title, href }], title }, or
/// null without an article. The sections carry no scripts, event handlers,
/// preview controls or references that reach the network.
const std::string& bookContentScript();

}  // namespace sorvane::exporting::ExportScripts
