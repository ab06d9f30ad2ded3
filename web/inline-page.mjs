// Writes the page with its script inside it: index.html names the script by the hash of its
// text in the Content-Security-Policy, so that script alone runs. A policy of 'self' on a
// file:// page admits a script file from any local folder; a hash admits none.
//
//   node inline-page.mjs <index.html template> <bundle.js> <output index.html>
//
// The template holds @BUNDLE_SHA256@ in its policy and <script>@BUNDLE@</script> in its body.

import crypto from "node:crypto";
import fs from "node:fs";

const [template, bundle, output] = process.argv.slice(2);
const script = fs.readFileSync(bundle, "utf8");
// The bundler writes "<\/script" inside strings; a literal one would end the element early.
if (/<\/script/i.test(script)) throw new Error(`${bundle} holds "</script", which cannot go inside the page`);
const hash = crypto.createHash("sha256").update(script, "utf8").digest("base64");
const page = fs.readFileSync(template, "utf8");
const parts = { "@BUNDLE_SHA256@": hash, "<script>@BUNDLE@</script>": `<script>${script}</script>` };
let text = page;
for (const [marker, value] of Object.entries(parts)) {
  const pieces = text.split(marker);
  if (pieces.length !== 2) throw new Error(`${template} must hold ${marker} exactly once`);
  text = pieces.join(value);
}
fs.writeFileSync(output, text);
