// Fits the article's wide tables into a fixed-width page: cells first shrink
// to their columns' minimum widths, only cells that still cannot fit wrap
// inside words, and a table still too wide is scaled down as a whole. Every
// inline style changed is recorded, and window.__mdRestoreExportTables puts
// them back, so a second run depends only on the current page width.
// Run as the body of an asynchronous function with no arguments.
if (typeof window.__mdRestoreExportTables === "function") {
  window.__mdRestoreExportTables();
}
{
  const article = document.querySelector("article.markdown-body");
  if (!article) {
    return null;
  }
  const tolerance = 0.5;
  const styles = new Map();
  window.__mdRestoreExportTables = () => {
    for (const [element, style] of styles) {
      if (style === null) {
        element.removeAttribute("style");
      } else {
        element.setAttribute("style", style);
      }
    }
    styles.clear();
  };
  const record = (element) => {
    if (!styles.has(element)) {
      styles.set(element, element.getAttribute("style"));
    }
  };
  const length = (text) => {
    const value = parseFloat(text);
    return Number.isFinite(value) ? value : 0;
  };
  const contentWidth = (element) => {
    const computed = getComputedStyle(element);
    return element.getBoundingClientRect().width - length(computed.paddingLeft) - length(computed.paddingRight) -
      length(computed.borderLeftWidth) - length(computed.borderRightWidth);
  };
  const columnCount = (table) => {
    let count = 0;
    let group = null;
    let occupied = [];
    for (const row of table.rows) {
      if (row.parentElement !== group) {
        group = row.parentElement;
        occupied = [];
      }
      let column = 0;
      for (const cell of row.cells) {
        while ((occupied[column] || 0) > 0) {
          column += 1;
        }
        const span = cell.rowSpan === 0 ? group.rows.length : cell.rowSpan;
        const colSpan = Math.max(1, cell.colSpan);
        for (let index = column; index < column + colSpan; index += 1) {
          occupied[index] = span;
        }
        column += colSpan;
        count = Math.max(count, column);
      }
      occupied = occupied.map((value) => (value || 0) - 1);
    }
    return count;
  };
  // Each cell's minimum width, measured on a hidden copy inside the cell. The
  // copies stay in the flow: WebKit lays out out-of-flow boxes inside table
  // cells in time quadratic in their number, which a long table would feel.
  const minimumWidths = (cells, wrap) => {
    const clones = cells.map((cell) => {
      const clone = cell.cloneNode(true);
      Object.assign(clone.style, {
        position: "static", display: "inline-block", visibility: "hidden", width: "min-content",
        minWidth: "0", maxWidth: "none", overflowWrap: wrap,
      });
      cell.appendChild(clone);
      return clone;
    });
    const widths = clones.map((clone) => clone.getBoundingClientRect().width);
    clones.forEach((clone) => clone.remove());
    return widths;
  };
  const articleWidth = contentWidth(article);
  const tables = [...article.querySelectorAll("table")].reverse();
  for (const table of tables) {
    if (table.closest(".md-frontmatter")) {
      continue;
    }
    const available = Math.min(contentWidth(table.parentElement), articleWidth);
    const columns = columnCount(table);
    if (!(available > 0) || columns === 0) {
      continue;
    }
    record(table);
    Object.assign(table.style, {
      display: "table", tableLayout: "auto", width: "min-content", maxWidth: "none", alignSelf: "flex-start",
      overflow: "visible",
    });
    const cells = [];
    for (const row of table.rows) {
      for (const cell of row.cells) {
        record(cell);
        cell.style.overflowWrap = "normal";
        cells.push(cell);
      }
    }
    // No cell is wider than the table at its minimum width, so a table that
    // fits at that width has no cell to measure.
    const fitsAtMinimum = table.getBoundingClientRect().width <= available + tolerance;
    const normal = fitsAtMinimum ? [] : minimumWidths(cells, "normal");
    const oversized = fitsAtMinimum ? [] : cells.filter((cell, index) => normal[index] > available + tolerance);
    const wrapped = minimumWidths(oversized, "anywhere");
    oversized.forEach((cell, index) => {
      cell.style.maxWidth = `${wrapped[index]}px`;
      cell.style.overflowWrap = "break-word";
    });
    const minimumTableWidth = table.getBoundingClientRect().width;
    const minimums = oversized.map((cell) => cell.getBoundingClientRect().width);
    oversized.forEach((cell, index) => {
      const share = available * Math.max(1, cell.colSpan) / columns;
      const remaining = available - minimumTableWidth + minimums[index];
      cell.style.maxWidth = `${Math.max(minimums[index], Math.min(share, remaining))}px`;
    });
    table.style.width = "auto";
    const box = table.getBoundingClientRect();
    if (table.parentElement.closest("table") || box.width <= available + tolerance) {
      continue;
    }
    const factor = available / box.width;
    const computed = getComputedStyle(table);
    table.style.width = `${box.width}px`;
    table.style.transformOrigin = computed.direction === "rtl" ? "top right" : "top left";
    table.style.transform = `scale(${factor})`;
    table.style.marginBottom = `${length(computed.marginBottom) + box.height * (factor - 1)}px`;
  }
}

