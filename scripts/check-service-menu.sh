#!/usr/bin/env bash
# Validates Dolphin's service menu file. desktop-file-validate knows KIO's service menus only as
# Type=Service entries and calls their MimeType and Actions keys errors, though these two keys
# are what a service menu consists of; every other complaint fails. Then each action must have
# a name and a command, and the entry must be offered for folders and JPEG files.
#
#   scripts/check-service-menu.sh FILE
set -euo pipefail
file=${1:?usage: check-service-menu.sh FILE}
complaints=$(desktop-file-validate "$file" 2>&1 |
  grep -Ev 'key "(MimeType|Actions)" is present in group "Desktop Entry", but the type is "Service"' || true)
if [ -n "$complaints" ]; then echo "$complaints"; exit 1; fi
python3 - "$file" <<'PY'
import configparser, sys
entry = configparser.ConfigParser(interpolation=None, strict=True)
entry.optionxform = str
entry.read(sys.argv[1], encoding="utf-8")
main = entry["Desktop Entry"]
assert main["Type"] == "Service", "not a service menu"
types = [t for t in main["MimeType"].split(";") if t]
assert "inode/directory" in types and "image/jpeg" in types, f"offered for {types}"
actions = [a for a in main["Actions"].split(";") if a]
assert actions, "no actions"
for action in actions:
    group = entry[f"Desktop Action {action}"]
    assert group.get("Name") and group.get("Exec"), f"action {action} lacks a name or a command"
    print(f"service menu action {action}: \"{group['Name']}\" runs {group['Exec']}")
PY
