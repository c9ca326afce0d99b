// Packs a folder with yazl (npm): Deflate, a record for every folder, files from their paths
// (sizes unknown in advance: data descriptors); with "zip64", every entry in ZIP64 form.
const fs = require("fs");
const path = require("path");
const yazl = require("yazl");

const [root, target, form] = process.argv.slice(2);
const options = { forceZip64Format: form === "zip64" };
const archive = new yazl.ZipFile();
function add(folder) {
  for (const entry of fs.readdirSync(folder, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
    const full = path.join(folder, entry.name);
    const name = path.relative(root, full).split(path.sep).join("/");
    if (entry.isDirectory()) {
      archive.addEmptyDirectory(name, options);
      add(full);
    } else {
      archive.addReadStream(fs.createReadStream(full), name, options);
    }
  }
}
add(root);
archive.outputStream.pipe(fs.createWriteStream(target));
archive.end();
