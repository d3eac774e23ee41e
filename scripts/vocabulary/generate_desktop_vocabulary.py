#!/usr/bin/python3
"""Builds the desktop vocabulary document from its tables.

    generate_desktop_vocabulary.py [--output FILE]   write the document (default: stdout)
    generate_desktop_vocabulary.py --check FILE      exit 1 unless FILE is exactly the generated document,
                                                     its counts hold, it meets vocabulary_schema.json and
                                                     every prop the desktop reads is declared

The text is canonical: keys sorted by their bytes at every level, two-space indentation, ASCII only,
one final line feed.
"""

import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_vocabulary_tables as tables  # noqa: E402

PLATFORMS = ["desktop"]
ALIGNMENT = ["top_leading", "top", "top_trailing", "leading", "center", "trailing", "bottom_leading", "bottom",
             "bottom_trailing"]


def lines(block):
    return [line for line in block.strip("\n").split("\n") if line.strip()]


def entry_from_tokens(tokens, allow_scaled=True):
    """"kind [!] [~] [@type] [=a/b]" -> a param or prop entry."""
    entry = {"kind": tokens[0]}
    for token in tokens[1:]:
        if token == "!":
            entry["required"] = True
        elif token == "~" and allow_scaled:
            entry["scaled"] = True
        elif token.startswith("@"):
            entry["requires_type"] = token[1:]
        elif token.startswith("="):
            entry["values"] = token[1:].split("/")
        else:
            raise ValueError("unknown flag %r" % token)
    return entry


def build_actions():
    actions = {}
    for line in lines(tables.ACTIONS):
        head, _, params = line.partition(": ")
        if not _:
            head, params = line.rstrip(":"), ""
        name, capability, bound = head.split()
        entry = {"capability": capability, "params": {}, "platforms": PLATFORMS}
        if bound == "bound":
            entry["gesture_bound"] = True
        for param in filter(None, (p.strip() for p in params.split(";"))):
            tokens = param.split()
            entry["params"][tokens[0]] = entry_from_tokens(tokens[1:], allow_scaled=False)
        actions[name] = entry
    # The two gesture exemptions.
    actions["request_permission"]["gesture_exemption"] = {"param": "kind", "values": ["notifications"]}
    actions["server_action"]["read_only_names"] = [
        "mini_app_invite_view", "mini_app_invites", "mini_app_list", "mini_app_manage", "mini_app_sharing"]
    return actions


def build_atoms():
    atoms = {}
    for line in lines(tables.ATOMS):
        head, _, events = line.partition(":")
        name, children = head.split()
        names = events.split()
        entry = {"children": children, "events": [e.rstrip("*") for e in names], "platforms": PLATFORMS,
                 "props": {}}
        gestures = [e.rstrip("*") for e in names if e.endswith("*")]
        if gestures:
            entry["user_gesture"] = gestures
        props = tables.ATOM_PROPS.get(name, [])
        for prop in props:
            tokens = prop.split()
            entry["props"][tokens[0]] = entry_from_tokens(tokens[1:])
        atoms[name] = entry
    page = atoms["agent_page"]["props"]
    for line in lines(tables.AGENT_PAGE_PROPS):
        tokens = line.split()
        prop = {"kind": tokens[1]}
        if not (len(tokens) > 2 and tokens[2] == "?"):
            prop["required"] = True
        page[tokens[0]] = prop
    return atoms


def backticked(text):
    return re.findall(r"`([^`]+)`", text)


def build_style():
    style = {}
    for line in lines(tables.STYLE):
        match = re.match(r"- (\w+) \(\d+\): (.*)$", line)
        if match:
            kind, members = match.groups()
            for member in re.finditer(r"`(\w+)`( \(scaled\))?( \[([^\]]*)\])?", members):
                entry = {"kind": kind}
                if member.group(2):
                    entry["scaled"] = True
                if kind == "enum":
                    values = member.group(4)
                    entry["values"] = ALIGNMENT if "nine values" in values else backticked(values)
                style[member.group(1)] = entry
            continue
        match = re.match(r"- One key each: (.*)$", line)
        for member in re.finditer(r"`(\w+)` \((\w+)(, scaled)?\)", match.group(1)):
            entry = {"kind": member.group(2)}
            if member.group(3):
                entry["scaled"] = True
            style[member.group(1)] = entry
    return style


def build_enums():
    enums = {}
    for line in lines(tables.ENUMS):
        match = re.match(r"- `(\w+)` \((\d+)\): (.*)$", line)
        values = backticked(match.group(3))
        if len(values) != int(match.group(2)):
            raise ValueError("enum %s lists %d values" % (match.group(1), len(values)))
        enums[match.group(1)] = values
    return enums


def build_motion_kinds():
    kinds = {}
    for line in lines(tables.MOTION_KINDS):
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        name = backticked(cells[0])[0]
        entry = {"node_declarable": cells[1].startswith("yes"), "required_scalars": backticked(cells[2])}
        optional = backticked(cells[3])
        if optional:
            entry["optional_scalars"] = optional
        if "with phases" in cells[1]:
            entry["phases"] = True
        kinds[name] = entry
    return kinds


def split_top(text):
    """Splits at ", " outside braces and parentheses."""
    parts, depth, current = [], 0, ""
    i = 0
    while i < len(text):
        c = text[i]
        if c in "{(":
            depth += 1
        elif c in "})":
            depth -= 1
        if depth == 0 and text.startswith(", ", i):
            parts.append(current)
            current = ""
            i += 2
            continue
        current += c
        i += 1
    if current:
        parts.append(current)
    return parts


def parse_fields(text, with_platforms):
    fields = {}
    for part in split_top(text.strip()):
        match = re.match(r"`(\w+)` (\w+)( \(([\w, ]+)\))?( of)?( \{(.*)\})?$", part.strip())
        if not match:
            raise ValueError("unreadable field %r" % part)
        name, type_, _, flags, _, _, inner = match.groups()
        entry = {"type": type_}
        if with_platforms:
            entry["platforms"] = PLATFORMS
        for flag in (flags or "").split(", "):
            if flag:
                entry[flag] = True
        if inner is not None:
            entry["items" if type_ == "array" else "fields"] = parse_fields(inner, with_platforms=False)
        fields[name] = entry
    return fields


def build_heads():
    heads = {}
    for line in lines(tables.HEADS):
        match = re.match(r"- `(\w+)` \((\d+)\): (.*?)\.?$", line)
        fields = parse_fields(match.group(3), with_platforms=True)
        if len(fields) != int(match.group(2)):
            raise ValueError("head %s has %d fields" % (match.group(1), len(fields)))
        heads[match.group(1)] = fields
    return heads


SYSTEM_KINDS = {"b": "expression_bool", "n": "expression_number", "s": "expression_string",
                "l": "expression_string_list"}
# Params that say "required": false outright rather than leaving it out.
EXPLICITLY_OPTIONAL = {
    ("profile_phone_request", "carrier"), ("profile_phone_request", "challenge_id"),
    ("profile_phone_request", "current_code"), ("profile_phone_request", "current_method"),
    ("factor_proof_begin", "method"), ("phone_sign_in_request", "carrier"),
    ("sign_in_request_redeem", "approval_code"),
}
GESTURE_BOUND_SYSTEM_ACTIONS = {
    "copy_chat_file", "copy_text", "invite_contact", "issue_report", "open_chat_file", "review_submission_submit",
    "save_chat_file", "scan_friend_qr", "share_chat_file", "share_invite_link", "share_text", "user_report"}


def build_system_actions():
    actions = {}
    for name, params in tables.SYSTEM_ACTIONS.items():
        entry = {"params": {}, "platforms": PLATFORMS}
        if name in GESTURE_BOUND_SYSTEM_ACTIONS:
            entry["gesture_bound"] = True
        for param in params.split():
            key, kind = param.split(":")
            param_entry = {"kind": SYSTEM_KINDS[kind.rstrip("!")]}
            if kind.endswith("!"):
                param_entry["required"] = True
            elif (name, key) in EXPLICITLY_OPTIONAL:
                param_entry["required"] = False
            entry["params"][key] = param_entry
        actions[name] = entry
    return actions


def build_document():
    return {
        "actions": build_actions(),
        "atoms": build_atoms(),
        "enums": build_enums(),
        "motion_kinds": build_motion_kinds(),
        "sources": {
            "head_platforms": {},
            "heads": build_heads(),
            "retired_client_fields": [],
            "server_heads": tables.SERVER_HEADS,
            "widget": {},
        },
        "style": build_style(),
        "system_actions": build_system_actions(),
    }


def canonical_text(document):
    return json.dumps(document, indent=2, sort_keys=True, ensure_ascii=True) + "\n"


def count_faults(document):
    """The document's fixed figures; each mismatch is one line."""
    faults = []

    def expect(what, got, want):
        if got != want:
            faults.append("%s: %d, expected %d" % (what, got, want))

    atoms = document["atoms"]
    props = [p for a in atoms.values() for p in a["props"].values()]
    expect("actions", len(document["actions"]), 56)
    expect("action params", sum(len(a["params"]) for a in document["actions"].values()), 86)
    expect("gesture-bound actions", sum(1 for a in document["actions"].values() if a.get("gesture_bound")), 18)
    expect("atoms", len(atoms), 40)
    expect("atom props", len(props), 640)
    expect("required atom props", sum(1 for p in props if p.get("required")), 407)
    expect("atoms with user gestures", sum(1 for a in atoms.values() if a.get("user_gesture")), 14)
    expect("agent_page props", len(atoms["agent_page"]["props"]), 348)
    expect("system actions", len(document["system_actions"]), 97)
    expect("system action params", sum(len(a["params"]) for a in document["system_actions"].values()), 163)
    expect("gesture-bound system actions",
           sum(1 for a in document["system_actions"].values() if a.get("gesture_bound")), 12)
    expect("style members", len(document["style"]), 55)
    expect("source heads", len(document["sources"]["heads"]), 22)
    expect("source head fields", sum(len(h) for h in document["sources"]["heads"].values()), 203)
    expect("server heads", len(document["sources"]["server_heads"]), 10)
    expect("enum groups", len(document["enums"]), 46)
    expect("motion kinds", len(document["motion_kinds"]), 27)
    expect("motion kinds with optional scalars",
           sum(1 for k in document["motion_kinds"].values() if "optional_scalars" in k), 7)
    return faults


def undeclared_desktop_props(document):
    missing = []
    for line in lines(tables.DESKTOP_READ_PROPS):
        atom, _, keys = line.partition(":")
        if atom == "copy_button":
            continue
        declared = document["atoms"].get(atom, {}).get("props", {})
        missing += ["%s.%s" % (atom, key) for key in keys.split() if key not in declared]
    for line in lines(tables.AGENT_PAGE_PROPS):
        if line.split()[0] not in document["atoms"]["agent_page"]["props"]:
            missing.append("agent_page." + line.split()[0])
    return missing


def schema_faults(document):
    """The document against the JSON schema of the vocabulary's forms."""
    import jsonschema  # python3-jsonschema
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "vocabulary_schema.json")) as schema_file:
        schema = json.load(schema_file)
    validator = jsonschema.Draft202012Validator(schema)
    return ["schema: %s at %s" % (error.message, "/".join(map(str, error.absolute_path)))
            for error in validator.iter_errors(document)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output")
    parser.add_argument("--check")
    args = parser.parse_args()
    document = build_document()
    text = canonical_text(document)
    if args.check:
        with open(args.check, "rb") as stored:
            stored_text = stored.read().decode("ascii")
        problems = count_faults(document)
        problems += schema_faults(json.loads(stored_text))
        problems += ["undeclared desktop prop " + p for p in undeclared_desktop_props(document)]
        if stored_text != text:
            problems.append("%s differs from the generated document; run %s --output %s" %
                            (args.check, sys.argv[0], args.check))
        for problem in problems:
            print(problem, file=sys.stderr)
        return 1 if problems else 0
    if args.output:
        with open(args.output, "w", encoding="ascii", newline="\n") as out:
            out.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
