// Reads "name hex" lines on standard input (messages that the desktop's
// writer made) and checks each one with two outside decoders: cbor2's strict
// reading and npm cbor. Both must accept it as one desktop-to-core envelope
// [3, 0, [kind, ...]] and agree on its content. Exits 1 on the first fault.
import { readFileSync } from 'node:fs';
import cbor from 'cbor';
import { strictDecode } from './canonical.mjs';

// One comparable form for both decoders' values.
function plain(v) {
  if (typeof v === 'bigint') return Number(v);
  if (v instanceof Map) return [...v.entries()].map(([k, x]) => [plain(k), plain(x)]);
  if (Array.isArray(v)) return v.map(plain);
  if (v instanceof Uint8Array) return { bytes: Buffer.from(v).toString('hex') };
  if (v !== null && typeof v === 'object') return Object.entries(v).map(([k, x]) => [k, plain(x)]);
  return v;
}

const lines = readFileSync(0, 'utf8').trim().split('\n').filter(Boolean);
let checked = 0;
for (const line of lines) {
  const [name, hex] = line.split(' ');
  const buf = Buffer.from(hex, 'hex');
  let strict, second;
  try {
    strict = strictDecode(buf);
  } catch (e) {
    console.error(`${name}: cbor2 refused ${hex}: ${e.message}`);
    process.exit(1);
  }
  try {
    const all = cbor.decodeAllSync(buf, { preferMap: true });
    if (all.length !== 1) throw new Error(`${all.length} items`);
    second = all[0];
  } catch (e) {
    console.error(`${name}: npm cbor refused ${hex}: ${e.message}`);
    process.exit(1);
  }
  const a = JSON.stringify(plain(strict));
  const b = JSON.stringify(plain(second));
  if (a !== b) {
    console.error(`${name}: the decoders disagree: ${a} vs ${b}`);
    process.exit(1);
  }
  const env = plain(strict);
  if (!Array.isArray(env) || env.length !== 3 || env[0] !== 3 || env[1] !== 0 || !Array.isArray(env[2]) ||
      typeof env[2][0] !== 'number') {
    console.error(`${name}: not a desktop-to-core envelope: ${a}`);
    process.exit(1);
  }
  ++checked;
}
if (checked === 0) {
  console.error('no messages on standard input');
  process.exit(1);
}
console.log(`both decoders accept all ${checked} messages`);
