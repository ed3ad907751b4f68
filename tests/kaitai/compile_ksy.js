// Compiles a .ksy file with the Kaitai Struct compiler from npm, which is a
// library without a command line of its own.
//   node compile_ksy.js NODE_MODULES LANGUAGE KSY OUT_DIR
// Writes the compiler's files into OUT_DIR; exit 1 with its error otherwise.
"use strict";
const fs = require("fs");
const path = require("path");

const [modules, language, ksyPath, outDir] = process.argv.slice(2);
const yaml = require(path.join(modules, "js-yaml"));
const KaitaiStructCompiler = require(path.join(modules, "kaitai-struct-compiler"));

function fail(error) {
  console.error(`${ksyPath} does not compile: ${error && error.stack ? error.stack : error}`);
  process.exit(1);
}

let ksy;
try {
  ksy = yaml.load(fs.readFileSync(ksyPath, "utf8"));
} catch (error) {
  fail(error);
}
// No imports: the description stands alone, as satnogs-decoders wants it.
new KaitaiStructCompiler().compile(language, ksy, null, false).then((files) => {
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(outDir, name), text);
}, fail);
