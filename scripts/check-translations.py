#!/usr/bin/env python3
"""Checks every translations/*.ts against the sources as they are now.

Each file is brought up to date on a scratch copy with lupdate; the check fails when a text is
left untranslated (new in the sources or never done), when a translation's source text has gone
from the sources, or when a translation drops or adds one of its source's %1 place holders. A
text with a count (%n) needs every plural form of its language, each with the count.

    check-translations.py LUPDATE SOURCE_DIR
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SOURCE_FOLDERS = ["app", "filelist", "support", "batch"]


def text_of(element):
    # Carriage returns are stored as <byte value="xd"/> elements.
    if element is None:
        return ""
    parts = [element.text or ""]
    for child in element:
        if child.tag == "byte":
            parts.append(chr(int(child.get("value").lstrip("x"), 16)))
        parts.append(child.tail or "")
    return "".join(parts)


# How many plural forms each shipped language has in Qt's rules: one for Japanese, three for
# Polish (1; 2-4, 22-24, ...; the rest), two for the others.
PLURAL_FORMS = {"ja": 1, "pl": 3}


def place_holders(text):
    return sorted(re.findall(r"%\d", text))


def numerus_problems(source, translation, forms_wanted, where):
    forms = [text_of(form) for form in translation.findall("numerusform")]
    if len(forms) != forms_wanted:
        return [f"{len(forms)} plural forms instead of {forms_wanted} in {where}"]
    found = []
    for i, form in enumerate(forms):
        if not form.strip():
            found.append(f"empty plural form {i + 1} in {where}")
        elif "%n" not in form:
            found.append(f"plural form {i + 1} without the count %n in {where}")
        elif place_holders(form) != place_holders(source):
            found.append(f"place holders {place_holders(form)} instead of "
                         f"{place_holders(source)} in plural form {i + 1} of {where}")
    return found


def problems_in(ts_file):
    found = []
    root = ET.parse(ts_file).getroot()
    forms_wanted = PLURAL_FORMS.get(root.get("language", "").split("_")[0], 2)
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = text_of(message.find("source"))
            translation = message.find("translation")
            kind = translation.get("type") if translation is not None else "missing"
            where = f"{name}: {source!r}"
            if kind in ("unfinished", "missing"):
                found.append(f"untranslated {where}")
            elif kind in ("vanished", "obsolete"):
                found.append(f"no longer in the sources {where}")
            elif message.get("numerus") == "yes":
                found += numerus_problems(source, translation, forms_wanted, where)
            elif not text_of(translation).strip():
                found.append(f"empty translation {where}")
            else:
                wanted = place_holders(source)
                given = place_holders(text_of(translation))
                if wanted != given:
                    found.append(f"place holders {given} instead of {wanted} in {where}")
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    lupdate, root = sys.argv[1], sys.argv[2]
    files = sorted(glob.glob(os.path.join(root, "translations", "*.ts")))
    if not files:
        sys.exit("no translations found")
    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        for ts in files:
            copy = os.path.join(scratch, os.path.basename(ts))
            shutil.copyfile(ts, copy)
            subprocess.run([lupdate, "-silent", "-locations", "none"] +
                           [os.path.join(root, d) for d in SOURCE_FOLDERS] + ["-ts", copy],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            problems = problems_in(copy)
            for problem in problems:
                print(f"{os.path.basename(ts)}: {problem}")
            failed |= bool(problems)
            print(f"{os.path.basename(ts)}: {len(problems)} problem(s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
