// Runs the same highlight.min.js the application embeds in node, over the
// sample table, and writes what highlight.js answers: the markup of each
// highlight sample and the language and relevance of each detection sample.
// Usage: node make-highlight-expectations.mjs <highlight.min.js> <samples.json> <out.json>
import fs from 'node:fs';
import vm from 'node:vm';

const [scriptPath, samplesPath, outPath] = process.argv.slice(2);
const sandbox = {};
vm.createContext(sandbox);
vm.runInContext(fs.readFileSync(scriptPath, 'utf8') + '\n;globalThis.hljs = hljs;', sandbox);
const hljs = sandbox.hljs;
const samples = JSON.parse(fs.readFileSync(samplesPath, 'utf8'));
const subset = ['javascript', 'typescript', 'python', 'json', 'css', 'xml', 'bash', 'swift', 'go', 'ruby',
  'rust', 'c', 'cpp', 'java', 'kotlin', 'csharp', 'sql', 'yaml', 'toml'];

const out = { highlight: {}, autoDetect: {} };
for (const s of samples.highlight) {
  out.highlight[s.name] = hljs.highlight(s.code, { language: s.language, ignoreIllegals: true }).value;
}
for (const s of samples.autoDetect) {
  const trimmed = s.code.trim();
  if (!trimmed) { out.autoDetect[s.name] = null; continue; }
  const r = hljs.highlightAuto(trimmed, subset);
  out.autoDetect[s.name] = { language: r.language ?? null, relevance: r.relevance };
}
fs.writeFileSync(outPath, JSON.stringify(out, null, 1));
