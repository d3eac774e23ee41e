#!/usr/bin/python3
"""Turns the readable source of the native string tables into the compiled
table: a header with one key identity per entry and an include file with the
entries sorted by key name.

Refuses the source when an entry lacks a language, repeats a key, declares an
argument twice, more than three arguments or an unknown kind. That every text
parses under the message syntax and reads only its own key's arguments is
checked by the library's own test, with the real parser.
"""

import re
import sys

LANGUAGES = ["en", "ko", "ja", "tr", "zh"]
KINDS = {"text": "ArgumentKind::text", "number": "ArgumentKind::number"}


def fail(line_number, message):
    sys.exit(f"native_strings.txt:{line_number}: {message}")


def c_string(text):
    out = []
    for byte in text.encode("utf-8"):
        if byte in (0x22, 0x5C):
            out.append("\\" + chr(byte))
        elif 0x20 <= byte < 0x7F and byte != 0x3F:
            out.append(chr(byte))
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def read_source(path):
    entries = {}
    current = None
    for number, raw in enumerate(open(path, encoding="utf-8"), start=1):
        line = raw.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            current = None
            continue
        if line.startswith("native."):
            parts = line.split()
            key = parts[0]
            if key in entries:
                fail(number, f"the key {key} appears twice")
            if not re.fullmatch(r"native\.[A-Za-z]+\.[A-Za-z]+", key):
                fail(number, f"{key} is not a key of the form native.<Family>.<name>")
            arguments = []
            for declared in parts[1:]:
                name, _, kind = declared.partition(":")
                if kind not in KINDS:
                    fail(number, f"the argument {declared} has no kind text or number")
                if any(name == other for other, _ in arguments):
                    fail(number, f"the argument {name} is declared twice")
                arguments.append((name, kind))
            if len(arguments) > 3:
                fail(number, f"{key} declares more than three arguments")
            current = {"key": key, "arguments": arguments, "texts": {}, "line": number}
            entries[key] = current
            continue
        if current is None:
            fail(number, "a text outside an entry")
        language, _, text = line.partition(" ")
        if language not in LANGUAGES:
            fail(number, f"unknown language {language}")
        if language in current["texts"]:
            fail(number, f"{current['key']} has two {language} texts")
        expected = LANGUAGES[len(current["texts"])]
        if language != expected:
            fail(number, f"{current['key']}: {expected} must come before {language}")
        text = text.replace("\\n", "\n")
        current["texts"][language] = text
    for entry in entries.values():
        if len(entry["texts"]) != len(LANGUAGES):
            fail(entry["line"], f"{entry['key']} lacks a language")
    return [entries[key] for key in sorted(entries, key=lambda k: k.encode("utf-8"))]


def identifier(key):
    _, family, name = key.split(".")
    return f"{family}_{name}"


def main():
    source, header, table = sys.argv[1:4]
    entries = read_source(source)
    families = sorted({entry["key"].split(".")[1] for entry in entries})
    with open(header, "w", encoding="utf-8") as out:
        out.write("// Generated from native_strings.txt by gen_native_strings.py; do not edit.\n")
        out.write("#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n")
        out.write("namespace tavrin::native_strings {\n\n")
        out.write(f"inline constexpr std::size_t kEntryCount = {len(entries)};\n")
        out.write(f"inline constexpr std::size_t kFamilyCount = {len(families)};\n\n")
        out.write("// The key identity of every entry, in table order.\n")
        out.write("enum class NativeKey : std::uint16_t {\n")
        for entry in entries:
            out.write(f"  {identifier(entry['key'])},\n")
        out.write("};\n\n}  // namespace tavrin::native_strings\n")
    with open(table, "w", encoding="utf-8") as out:
        out.write("// Generated from native_strings.txt by gen_native_strings.py; do not edit.\n")
        for entry in entries:
            arguments = ", ".join(
                f"Argument{{{c_string(name)}, {KINDS[kind]}}}" for name, kind in entry["arguments"]
            )
            texts = ", ".join(c_string(entry["texts"][language]) for language in LANGUAGES)
            out.write(
                f"NativeText{{{c_string(entry['key'])}, {{{arguments}}}, {len(entry['arguments'])}, {{{texts}}}}},\n"
            )


if __name__ == "__main__":
    main()
