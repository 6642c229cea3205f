// sheetjs_read.js FILE: every cell value of a workbook through SheetJS
// (npm xlsx) in dense mode; prints the count of non-empty values and the
// sum of the numbers and of the text lengths. Needs NODE_PATH to name the
// node_modules folder that holds xlsx.
const XLSX = require('xlsx');
const wb = XLSX.readFile(process.argv[2], {dense: true});
let n = 0, total = 0;
for (const name of wb.SheetNames) {
  for (const row of wb.Sheets[name]['!data'] || []) {
    if (!row) continue;
    for (const c of row) {
      if (!c || c.v === undefined) continue;
      n++;
      if (typeof c.v === 'number') total += c.v;
      else if (typeof c.v === 'string') total += c.v.length;
    }
  }
}
console.log(n, total);
