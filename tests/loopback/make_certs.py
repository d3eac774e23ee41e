#!/usr/bin/python3
"""Makes the certificates of the loopback peers with the openssl command line.

Usage: make_certs.py OUT_DIR

Writes PEM files into OUT_DIR:
  public_root.pem        a root the client is told to trust like an OS root
  pinned_root.pem        a second trusted root, whose key the tests pin
  pinned_intermediate.pem  an intermediate CA under pinned_root
  unknown_root.pem       a root nobody trusts
  <leaf>.pem, <leaf>.key, <leaf>.chain.pem (leaf then its intermediates)
for the leaves: public_leaf, pinned_leaf (issued by the intermediate),
expired_leaf, not_yet_valid_leaf, wrong_name_leaf, unknown_root_leaf.
Every leaf names api.tavrin.test, *.tavrin.test and localhost except wrong_name_leaf,
which names only other.example.
Also writes <ca>.spki_sha256 (standard Base64) for each CA.
"""
import base64
import os
import subprocess
import sys

OPENSSL = "/usr/bin/openssl"


def run(args, **kw):
    subprocess.run([OPENSSL] + args, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, **kw)


CA_CONF = """
[ ca ]
default_ca = tavrin_ca
[ tavrin_ca ]
dir = {dir}
database = {dir}/index.txt
new_certs_dir = {dir}
serial = {dir}/serial
default_md = sha256
policy = any_policy
copy_extensions = none
unique_subject = no
[ any_policy ]
commonName = supplied
[ leaf_ext ]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = {san}
[ ca_ext ]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


def make_root(out, name):
    key = os.path.join(out, name + ".key")
    pem = os.path.join(out, name + ".pem")
    run(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", pem, "-days", "3650", "-subj", "/CN=" + name,
         "-addext", "basicConstraints=critical,CA:true",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"])


def issue(out, issuer, name, ext, san, start=None, end=None):
    ca_dir = os.path.join(out, issuer + ".ca")
    os.makedirs(ca_dir, exist_ok=True)
    index = os.path.join(ca_dir, "index.txt")
    if not os.path.exists(index):
        open(index, "w").close()
        with open(os.path.join(ca_dir, "serial"), "w") as f:
            f.write("1000\n")
    conf = os.path.join(ca_dir, name + ".cnf")
    with open(conf, "w") as f:
        f.write(CA_CONF.format(dir=ca_dir, san=san))
    key = os.path.join(out, name + ".key")
    csr = os.path.join(ca_dir, name + ".csr")
    pem = os.path.join(out, name + ".pem")
    run(["req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=" + name])
    args = ["ca", "-batch", "-notext", "-config", conf, "-extensions", ext,
            "-cert", os.path.join(out, issuer + ".pem"),
            "-keyfile", os.path.join(out, issuer + ".key"),
            "-in", csr, "-out", pem]
    if start:
        args += ["-startdate", start]
    if end:
        args += ["-enddate", end]
    else:
        args += ["-days", "825"]
    run(args)


def spki_sha256(pem):
    pub = subprocess.run([OPENSSL, "x509", "-in", pem, "-noout", "-pubkey"], check=True,
                         capture_output=True).stdout
    der = subprocess.run([OPENSSL, "pkey", "-pubin", "-outform", "DER"], input=pub, check=True,
                         capture_output=True).stdout
    digest = subprocess.run([OPENSSL, "dgst", "-sha256", "-binary"], input=der, check=True,
                            capture_output=True).stdout
    return base64.b64encode(digest).decode()


def chain(out, leaf, parts):
    with open(os.path.join(out, leaf + ".chain.pem"), "w") as f:
        for p in [leaf] + parts:
            with open(os.path.join(out, p + ".pem")) as g:
                f.write(g.read())


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    good = "DNS:api.tavrin.test,DNS:*.tavrin.test,DNS:localhost"
    for root in ("public_root", "pinned_root", "unknown_root"):
        make_root(out, root)
    issue(out, "pinned_root", "pinned_intermediate", "ca_ext", good)
    issue(out, "public_root", "public_leaf", "leaf_ext", good)
    issue(out, "pinned_intermediate", "pinned_leaf", "leaf_ext", good)
    issue(out, "public_root", "expired_leaf", "leaf_ext", good,
          start="20200101000000Z", end="20210101000000Z")
    issue(out, "public_root", "not_yet_valid_leaf", "leaf_ext", good,
          start="20991231000000Z", end="21001231000000Z")
    issue(out, "public_root", "wrong_name_leaf", "leaf_ext", "DNS:other.example")
    issue(out, "unknown_root", "unknown_root_leaf", "leaf_ext", good)
    for leaf in ("public_leaf", "expired_leaf", "not_yet_valid_leaf", "wrong_name_leaf"):
        chain(out, leaf, [])
    chain(out, "unknown_root_leaf", [])
    chain(out, "pinned_leaf", ["pinned_intermediate"])
    for ca in ("public_root", "pinned_root", "pinned_intermediate", "unknown_root"):
        with open(os.path.join(out, ca + ".spki_sha256"), "w") as f:
            f.write(spki_sha256(os.path.join(out, ca + ".pem")) + "\n")


if __name__ == "__main__":
    main()
