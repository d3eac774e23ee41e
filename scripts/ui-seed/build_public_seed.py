#!/usr/bin/python3
"""Builds the public UI seed (public.ndjson) from its readable sources.

    build_public_seed.py CONTENT_DIR [--output FILE]   write the seed (default: stdout)
    build_public_seed.py CONTENT_DIR --check FILE      exit 1 unless FILE is exactly the generated seed

CONTENT_DIR holds sections/{tokens,styles,motion,navigation}.json, one file per screen under
screens/ and per component under components/, and the message texts under messages/{en,ko}.json.

The seed is a bundle text: the manifest on the first line, then one compact JSON chunk per line.
Chunks: "design" (tokens, styles, motion), "navigation", "messages", "components:public" and one
"screen:<name>" per screen, in that order (screens by name). Every chunk is named in the manifest by
the SHA-256 of its bytes; the generation is the SHA-256 of the chunk lines. Before writing, the
sources are checked: every screen has a route and every route a screen, every component a tree,
and every message key ({"$m": key}) has an English and a Korean text.
"""

import argparse
import hashlib
import json
import os
import sys


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def message_keys(value, found):
    if isinstance(value, dict):
        if "$m" in value:
            found.add(value["$m"])
        for member in value.values():
            message_keys(member, found)
    elif isinstance(value, list):
        for item in value:
            message_keys(item, found)


def named_files(folder):
    return {name[:-5]: load(os.path.join(folder, name))
            for name in sorted(os.listdir(folder)) if name.endswith(".json")}


def build(content):
    sections = os.path.join(content, "sections")
    design = {name: load(os.path.join(sections, name + ".json")) for name in ("tokens", "styles", "motion")}
    navigation = load(os.path.join(sections, "navigation.json"))
    screens = named_files(os.path.join(content, "screens"))
    components = named_files(os.path.join(content, "components"))
    messages = {locale: load(os.path.join(content, "messages", locale + ".json")) for locale in ("en", "ko")}

    faults = []
    routes = set(navigation.get("screens", {}))
    for name in sorted(set(screens) - routes):
        faults.append("screen %s has no route" % name)
    for name in sorted(routes - set(screens)):
        faults.append("route %s has no screen" % name)
    for name, component in components.items():
        if "tree" not in component:
            faults.append("component %s has no tree" % name)
    used = set()
    message_keys([navigation, screens, components], used)
    for locale, texts in messages.items():
        for key in sorted(used - set(texts)):
            faults.append("message %s has no %s text" % (key, locale))
    if set(messages["en"]) != set(messages["ko"]):
        faults.append("the English and Korean messages name different keys")
    if faults:
        sys.exit("\n".join(faults))

    chunks = [("design", design), ("navigation", {"navigation": navigation}), ("messages", {"messages": messages}),
              ("components:public", {"components": components})]
    chunks += [("screen:" + name, {"screens": {name: screen}}) for name, screen in sorted(screens.items())]
    lines = [compact(value) for _, value in chunks]
    entries = []
    for (chunk_id, value), line in zip(chunks, lines):
        entry = {"id": chunk_id, "hash": hashlib.sha256(line).hexdigest()}
        if chunk_id == "components:public":
            entry["components"] = list(components)
        entries.append(entry)
    manifest = {"generation": hashlib.sha256(b"\n".join(lines)).hexdigest(), "tier": "public", "chunks": entries}
    return b"\n".join([compact(manifest)] + lines) + b"\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("content")
    parser.add_argument("--output")
    parser.add_argument("--check")
    args = parser.parse_args()
    seed = build(args.content)
    if args.check:
        with open(args.check, "rb") as f:
            if f.read() != seed:
                sys.exit("%s is not the seed its sources make; run scripts/ui-seed/build_public_seed.py" % args.check)
        return
    if args.output:
        with open(args.output, "wb") as f:
            f.write(seed)
    else:
        sys.stdout.buffer.write(seed)


if __name__ == "__main__":
    main()
