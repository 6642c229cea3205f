// The work of numfmt_bench.cpp through npm ssf: a million values over the
// twenty codes of numfmt_codes.txt, the same generator, timed in-process
// after a warm-up round. Usage: node numfmt_ssf.js SSF_MODULE_DIR [ROUNDS]
'use strict';
const fs = require('fs');
const path = require('path');
const SSF = require(path.resolve(process.argv[2]));
const rounds = Number(process.argv[3] || 3);
const codes = fs.readFileSync(path.join(__dirname, 'numfmt_codes.txt'), 'utf8').split('\n').filter((l) => l);
if (codes.length !== 20) throw new Error('numfmt_codes.txt does not hold twenty codes');

const kValuesPerCode = 50000;
const values = new Float64Array(kValuesPerCode);
let state = 12345;
for (let i = 0; i < kValuesPerCode; ++i) {
  state = (Math.imul(state, 1103515245) + 12345) >>> 0;
  const u = (state >>> 8) / (1 << 24);
  values[i] = i % 2 === 0 ? u * 100 - 20 : u * 45000;
}

function once() {
  let chars = 0;
  for (const code of codes) for (let i = 0; i < kValuesPerCode; ++i) chars += SSF.format(code, values[i]).length;
  return chars;
}

once();  // warm-up: the compiler and ssf's own cache of parsed codes
const times = [];
let chars = 0;
for (let r = 0; r < rounds; ++r) {
  const t0 = process.hrtime.bigint();
  chars = once();
  times.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
times.sort((a, b) => a - b);
console.log(JSON.stringify({ms: times[Math.floor(times.length / 2)], values: codes.length * kValuesPerCode, chars}));
