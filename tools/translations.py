#!/usr/bin/env python3
"""The translation files of the program, kept in step with the code.

The window's texts are written in Russian and translations/kodarix_en.ts turns them into
English; the command line's texts (context kx::CommandLine) and the spreadsheet reader's
(kx::Csv) are written in English and translations/kodarix_ru.ts turns them into Russian. lupdate reads every translatable text of
src/; this script sorts them into the two files.

    tools/translations.py update [--lupdate PATH]   add new texts (unfinished), drop gone ones
    tools/translations.py check  [--lupdate PATH]   fail unless both files hold exactly the
                                                    texts of the code, every one translated
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ENGLISH = {"kx::CommandLine", "kx::Csv"}  # the contexts written in English
FILES = {
    # file: (language, source language, which contexts it translates)
    "kodarix_en.ts": ("en_US", "ru_RU", lambda context: context not in ENGLISH),
    "kodarix_ru.ts": ("ru_RU", "en_US", lambda context: context in ENGLISH),
}
PLACE = re.compile(r"%\d")


def find_lupdate(given):
    for candidate in [given, "/usr/lib/qt6/bin/lupdate", "lupdate"]:
        if candidate and (os.path.isfile(candidate) or not os.path.dirname(candidate)):
            return candidate
    sys.exit("lupdate not found (Debian package qt6-l10n-tools)")


def read_ts(path):
    """(context, source, comment) -> (translation or None, unfinished)."""
    out = {}
    if not os.path.exists(path):
        return out
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            key = (name, message.findtext("source"), message.findtext("comment") or "")
            t = message.find("translation")
            text = t.text if t is not None else None
            unfinished = t is None or t.get("type") in ("unfinished", "vanished", "obsolete")
            out[key] = (text, unfinished)
    return out


def extracted(lupdate):
    """Every translatable text of src/, as lupdate finds it."""
    with tempfile.TemporaryDirectory() as work:
        ts = os.path.join(work, "all.ts")
        subprocess.run([lupdate, "-silent", "-no-obsolete", "-locations", "none",
                        "-extensions", "cpp,h", os.path.join(ROOT, "src"), "-ts", ts],
                       check=True, stdout=subprocess.DEVNULL)
        return set(read_ts(ts))


def write_ts(path, language, source_language, messages):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>",
             f'<TS version="2.1" language="{language}" sourcelanguage="{source_language}">']
    contexts = sorted({key[0] for key in messages})
    for context in contexts:
        lines += ["<context>", f"    <name>{escape(context)}</name>"]
        for key in sorted(k for k in messages if k[0] == context):
            text, unfinished = messages[key]
            lines.append("    <message>")
            lines.append(f"        <source>{escape(key[1])}</source>")
            if key[2]:
                lines.append(f"        <comment>{escape(key[2])}</comment>")
            kind = ' type="unfinished"' if unfinished else ""
            lines.append(f"        <translation{kind}>{escape(text or '')}</translation>")
            lines.append("    </message>")
        lines.append("</context>")
    lines.append("</TS>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def wanted(code, name):
    language, source_language, takes = FILES[name]
    path = os.path.join(ROOT, "translations", name)
    have = read_ts(path)
    want = {key: have.get(key, (None, True)) for key in code if takes(key[0])}
    return path, have, want


def update(lupdate):
    code = extracted(lupdate)
    for name, (language, source_language, _) in FILES.items():
        path, _, want = wanted(code, name)
        write_ts(path, language, source_language, want)
        todo = sum(1 for text, unfinished in want.values() if unfinished or not text)
        print(f"{name}: {len(want)} texts, {todo} to translate")


def check(lupdate):
    code = extracted(lupdate)
    problems = []
    for name in FILES:
        path, have, want = wanted(code, name)
        for key in sorted(set(want) - set(have)):
            problems.append(f"{name}: missing {key[0]} \"{key[1]}\"")
        for key in sorted(set(have) - set(want)):
            problems.append(f"{name}: no longer in the code: {key[0]} \"{key[1]}\"")
        for key in sorted(set(want) & set(have)):
            text, unfinished = have[key]
            if unfinished or not text or not text.strip():
                problems.append(f"{name}: not translated: {key[0]} \"{key[1]}\"")
            elif sorted(PLACE.findall(text)) != sorted(PLACE.findall(key[1])):
                problems.append(f"{name}: the places %1.. differ: {key[0]} \"{key[1]}\"")
            elif key[1].endswith("\n") != text.endswith("\n"):
                problems.append(f"{name}: the line end differs: {key[0]} \"{key[1]}\"")
    for p in problems:
        print(p)
    if problems:
        print("run tools/translations.py update, then translate what it marks unfinished")
        return 1
    print("every text of the code is translated")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["update", "check"])
    parser.add_argument("--lupdate")
    args = parser.parse_args()
    lupdate = find_lupdate(args.lupdate)
    if args.what == "update":
        update(lupdate)
        return 0
    return check(lupdate)


if __name__ == "__main__":
    sys.exit(main())
