// The canonical subset as npm cbor2 writes it: unsigned integers as BigInt,
// every JS number as an 8-byte float (-0 as +0), maps with length-first keys.
import { encode, decode } from 'cbor2';
import { sortLengthFirstDeterministic } from 'cbor2/sorts';

export const u = (n) => BigInt(n);
export const f = (x) => x;  // a JS number is always written as a float
export const bytes = (...b) => Uint8Array.from(b);
export const rec = (entries) => new Map(entries.map(([k, v]) => [BigInt(k), v]));
export const names = (entries) => new Map(entries);

export function canonical(value) {
  return encode(value, {
    avoidInts: true,
    float64: true,
    simplifyNegativeZero: true,
    collapseBigInts: true,
    sortKeys: sortLengthFirstDeterministic,
  });
}

export const hex = (b) => Buffer.from(b).toString('hex').toUpperCase();

// The strict reading: preferred (shortest) heads, no streaming, no repeated
// or unsorted keys, no simple values beyond false/true/null, no undefined.
export function strictDecode(b) {
  return decode(b, {
    requirePreferred: true,
    rejectStreaming: true,
    rejectDuplicateKeys: true,
    rejectSimple: true,
    rejectUndefined: true,
    sortKeys: sortLengthFirstDeterministic,  // keys must already be in this order
  });
}
