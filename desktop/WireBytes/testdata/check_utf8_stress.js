// Confirms that Node's fatal UTF-8 decoder agrees with every verdict of
// utf8_stress.txt; exits 1 on the first disagreement.
const fs = require('fs');
const lines = fs.readFileSync(__dirname + '/utf8_stress.txt', 'utf8').trim().split('\n');
const decoder = new TextDecoder('utf-8', { fatal: true });
for (const line of lines) {
  const [hex, verdict] = line.split(' ');
  const bytes = hex === '-' ? new Uint8Array() : Uint8Array.from(Buffer.from(hex, 'hex'));
  let ok = 1;
  try { decoder.decode(bytes); } catch (e) { ok = 0; }
  if (String(ok) !== verdict) { console.error('disagree on', hex); process.exit(1); }
}
console.log('agree on', lines.length, 'cases');
