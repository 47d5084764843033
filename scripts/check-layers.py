#!/usr/bin/env python3
"""Fails on any #include that runs up a layer.

The layers are those of the README's layout table, read from the build files: each folder's
CMakeLists.txt lists which of its sources feed the core library (Qt Core only) and which the GUI
library. A header belongs to the library of the source file of the same name; a header without
one belongs to the core library.

  - filelist/, batch/ and support/ never include app/;
  - a core-library file includes no GUI-library file and no Qt header outside Qt Core;
  - nothing outside tests/ and bench/ includes tests/ or bench/;
  - converter/ includes no Qt header and no project folder but its own and placement/;
  - placement/ includes no Qt header and no project folder but its own.

Usage: check-layers.py SOURCE_DIR QT_INCLUDE_DIRS   (QT_INCLUDE_DIRS: Qt Core's include folders,
       separated by ';', as CMake lists them)
       check-layers.py --self-test QT_INCLUDE_DIRS
"""

import os
import re
import sys
import tempfile

PROJECT_FOLDERS = ["app", "filelist", "batch", "support", "converter", "placement", "resources",
                   "tests", "bench", "docs"]
LIBRARY_FOLDERS = ["app", "filelist", "batch", "support"]
BELOW_APP = ["filelist", "batch", "support"]
TEST_FOLDERS = ["tests", "bench"]

# Includes that are known to run up a layer and are being removed; each one is named exactly.
KNOWN_EXCEPTIONS: set = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SOURCES = re.compile(r"target_sources\s*\(\s*(pelomar_core|pelomar_gui)\s+PRIVATE([^)]*)\)", re.S)


def library_files(root):
    """Maps 'folder/name.cpp' (and its header) to 'core' or 'gui'."""
    libraries = {}
    for folder in LIBRARY_FOLDERS:
        cmake = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.exists(cmake):
            continue
        text = re.sub(r"#[^\n]*", "", open(cmake, encoding="utf-8").read())
        for target, names in SOURCES.findall(text):
            library = "core" if target == "pelomar_core" else "gui"
            for name in names.split():
                stem = os.path.splitext(name)[0]
                for suffix in (".cpp", ".h"):
                    libraries[f"{folder}/{stem}{suffix}"] = library
    return libraries


def library_of(path, folder, libraries):
    """'core', 'gui', or None for the program's own main and files of no library."""
    if path in libraries:
        return libraries[path]
    if folder in LIBRARY_FOLDERS and path.endswith(".h"):
        return "core"
    return None


def source_files(root):
    for folder in PROJECT_FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h", ".c")):
                    path = os.path.join(directory, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/")


def is_qt_header(name):
    return re.match(r"^Q[A-Za-z]", name) is not None


def qt_core_has(name, core_dirs):
    return any(os.path.exists(os.path.join(d, name)) for d in core_dirs)


def violations(root, core_dirs):
    libraries = library_files(root)
    found = []
    for path in source_files(root):
        folder = path.split("/", 1)[0]
        text = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
        for kind, name in INCLUDE.findall(text):
            top = name.split("/", 1)[0] if "/" in name else None
            problem = None
            if kind == '"' and top in TEST_FOLDERS and folder not in TEST_FOLDERS:
                problem = f"{folder}/ includes {top}/, which only tests and benchmarks may"
            elif folder in ("converter", "placement") and kind == "<" and is_qt_header(name):
                problem = f"{folder}/ links no Qt"
            elif folder == "converter" and kind == '"' and top in PROJECT_FOLDERS and \
                    top not in ("converter", "placement"):
                problem = "the converter includes nothing of the project but its own folder " \
                          "and the placement"
            elif folder == "placement" and kind == '"' and top in PROJECT_FOLDERS and \
                    top != "placement":
                problem = "the placement includes nothing of the project but its own folder"
            elif folder in BELOW_APP and kind == '"' and top == "app":
                problem = f"{folder}/ is below app/"
            elif library_of(path, folder, libraries) == "core":
                if kind == '"' and libraries.get(name) == "gui":
                    problem = "a core-library file includes a GUI-library file"
                elif kind == "<" and is_qt_header(name) and not qt_core_has(name, core_dirs):
                    problem = "the core library links Qt Core only"
            if problem and (path, name) not in KNOWN_EXCEPTIONS:
                found.append(f"{path}: #include {name}: {problem}")
    return found


def qt_core_dirs(listed):
    dirs = [d for d in listed.split(";") if d]
    core = [d for d in dirs if d.rstrip("/").endswith("QtCore")]
    # <QtCore/QString> is also found from the folder above QtCore.
    return core + [os.path.dirname(d.rstrip("/")) for d in core]


def self_test(core_dirs):
    """Each kind of upward include, in a tree made here, must be caught; a sound tree passes."""
    cmake = {
        "app": "target_sources(pelomar_core PRIVATE title.cpp)\n"
               "target_sources(pelomar_gui PRIVATE window.cpp)\n",
        "filelist": "target_sources(pelomar_core PRIVATE scan.cpp)\n"
                    "target_sources(pelomar_gui PRIVATE view.cpp)\n",
        "support": "target_sources(pelomar_core PRIVATE paths.cpp)\n"
                   "target_sources(pelomar_gui PRIVATE cursor.cpp)\n",
        "batch": "target_sources(pelomar_core PRIVATE run.cpp)\n",
    }
    sound = {
        "app/window.cpp": '#include "app/title.h"\n#include "filelist/view.h"\n#include <QWidget>\n',
        "app/main.cpp": '#include "app/window.h"\n#include <QApplication>\n',
        "filelist/view.cpp": '#include "filelist/scan.h"\n#include "support/cursor.h"\n'
                             '#include <QTreeWidget>\n',
        "filelist/scan.cpp": '#include "support/paths.h"\n#include <QString>\n#include <vector>\n',
        "batch/run.cpp": '#include "filelist/scan.h"\n#include <QtCore/QProcess>\n',
        "converter/main.cpp": '#include "converter/codec.h"\n#include "placement/walk.h"\n'
                              '#include <cstdio>\n',
        "placement/walk.cpp": '#include "placement/walk.h"\n#include <string>\n',
        "tests/gui/view_test.cpp": '#include "app/window.h"\n#include "tests/gui/fixture.h"\n',
    }
    faults = {
        "filelist_includes_app": ("filelist/view.cpp", '#include "app/window.h"\n'),
        "support_includes_app": ("support/cursor.cpp", '#include "app/title.h"\n'),
        "batch_includes_app": ("batch/run.cpp", '#include "app/title.h"\n'),
        "core_includes_gui_file": ("filelist/scan.cpp", '#include "filelist/view.h"\n'),
        "core_includes_qt_widgets": ("batch/run.cpp", "#include <QWidget>\n"),
        "core_header_includes_qt_gui": ("support/paths.h", "#include <QImage>\n"),
        "interface_header_includes_gui_file": ("support/boxes.h", '#include "support/cursor.h"\n'),
        "program_includes_tests": ("app/window.cpp", '#include "tests/gui/fixture.h"\n'),
        "converter_includes_qt": ("converter/codec.cpp", "#include <QString>\n"),
        "converter_includes_support": ("converter/codec.cpp", '#include "support/paths.h"\n'),
        "placement_includes_qt": ("placement/walk.cpp", "#include <QString>\n"),
        "placement_includes_converter": ("placement/walk.cpp", '#include "converter/codec.h"\n'),
    }
    failures = []

    def check(name, extra):
        with tempfile.TemporaryDirectory() as root:
            for folder, text in cmake.items():
                os.makedirs(os.path.join(root, folder), exist_ok=True)
                open(os.path.join(root, folder, "CMakeLists.txt"), "w").write(text)
            files = dict(sound)
            if extra:
                files[extra[0]] = files.get(extra[0], "") + extra[1]
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                open(os.path.join(root, path), "w").write(text)
            return violations(root, core_dirs)

    if check("sound", None):
        failures.append(f"sound tree flagged: {check('sound', None)}")
    for name, extra in faults.items():
        if len(check(name, extra)) != 1:
            failures.append(f"{name}: expected one finding, got {check(name, extra)}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "--self-test":
        return self_test(qt_core_dirs(arguments[1]))
    if len(arguments) != 2:
        print(__doc__)
        return 2
    found = violations(arguments[0], qt_core_dirs(arguments[1]))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) run up a layer")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
