// CodeMirror's extensions are recognised by object identity: two copies of
// a core package in the bundle would silently break every extension built
// against the other copy.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

const lock = JSON.parse(readFileSync(new URL("../../package-lock.json", import.meta.url), "utf8"));

test("one copy of each core package", () => {
  for (const name of ["@codemirror/state", "@codemirror/view", "@codemirror/language", "@lezer/common", "@lezer/highlight"]) {
    const copies = Object.entries(lock.packages).filter(([path]) => path === `node_modules/${name}` || path.endsWith(`/node_modules/${name}`));
    assert.equal(copies.length, 1, `${name}: ${copies.map(([p, v]) => `${p}@${v.version}`).join(", ")}`);
  }
});
