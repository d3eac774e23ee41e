#!/usr/bin/python3
"""An independent builder of UI bundle texts and sealer of account seeds.

  bundle TIER OUT GENERATION_SEED   chunk texts come one per line on stdin
  seal KEYHEX LABEL IN OUT          AES-256-GCM over raw DEFLATE of IN
  envelope OUT                      a version 1 envelope with one recipient

Written from the format's description, sharing no code with the library.
"""
import hashlib
import json
import os
import sys
import zlib

from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def digest(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def bundle(tier: str, out: str, generation_seed: str) -> None:
    chunks = [line.encode() for line in sys.stdin.read().split("\n") if line]
    entries = [{"id": "chunk%d" % i, "hash": digest(c)} for i, c in enumerate(chunks)]
    manifest = {"generation": digest(generation_seed.encode()), "tier": tier, "chunks": entries}
    text = json.dumps(manifest, separators=(",", ":")).encode()
    with open(out, "wb") as f:
        f.write(b"\n".join([text] + chunks) + b"\n")
    print(manifest["generation"])


def seal(key_hex: str, label: str, source: str, out: str) -> None:
    with open(source, "rb") as f:
        plain = f.read()
    deflate = zlib.compressobj(level=9, wbits=-15)
    packed = deflate.compress(plain) + deflate.flush()
    nonce = os.urandom(12)
    sealed = AESGCM(bytes.fromhex(key_hex)).encrypt(nonce, packed, label.encode())
    with open(out, "wb") as f:
        f.write(nonce + sealed)


def envelope(out: str) -> None:
    with open(out, "w") as f:
        json.dump({"version": 1, "recipients": [{"user_id": "u1", "wrapped": "AAAA"}], "note": "ignored"}, f)


def main() -> None:
    command = sys.argv[1]
    if command == "bundle":
        bundle(*sys.argv[2:5])
    elif command == "seal":
        seal(*sys.argv[2:6])
    elif command == "envelope":
        envelope(sys.argv[2])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
