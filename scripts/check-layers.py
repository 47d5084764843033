#!/usr/bin/env python3
"""Fails on any #include, or library link, that runs up a layer.

The layers are those of the README's layout table. Each folder below builds one static library,
pelomar_<folder>, that links only the folders below its own, so a call up a layer does not
link; this check adds what a link cannot show:

  - a folder includes no header of a folder that is not below it, not even one without code
    (placement/ is the bottom; then support/, filelist/, batch/ and app/ each on all before it;
    converter/ on placement/ only), and its library links none of them;
  - a file that its folder's CMakeLists.txt lists among the core_sources uses Qt Core only: it
    includes no file of the gui_sources and no Qt header outside Qt Core (a header belongs to
    the list of the source file of the same name; a header without one belongs to the core);
  - converter/ and placement/ include no Qt header;
  - nothing outside tests/ and bench/ includes tests/ or bench/.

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
# Each folder with a library of its own, and the folders below it: those it may include and link.
BELOW = {
    "placement": [],
    "support": ["placement"],
    "filelist": ["placement", "support"],
    "batch": ["placement", "support", "filelist"],
    "app": ["placement", "support", "filelist", "batch"],
    "converter": ["placement"],
}
NO_QT_FOLDERS = ["converter", "placement"]
TEST_FOLDERS = ["tests", "bench"]

# Includes that are known to run up a layer and are being removed; each one is named exactly.
KNOWN_EXCEPTIONS: set = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SOURCES = re.compile(r"\bset\s*\(\s*(core|gui)_sources\s([^)]*)\)", re.S)
LINKS = re.compile(r"\btarget_link_libraries\s*\(([^)]*)\)", re.S)


def build_file(root, folder):
    """The folder's CMakeLists.txt without its comments, or '' if it has none."""
    cmake = os.path.join(root, folder, "CMakeLists.txt")
    if not os.path.exists(cmake):
        return ""
    return re.sub(r"#[^\n]*", "", open(cmake, encoding="utf-8").read())


def library_files(root):
    """Maps 'folder/name.cpp' (and its header) to 'core' or 'gui'."""
    libraries = {}
    for folder in BELOW:
        for library, names in SOURCES.findall(build_file(root, folder)):
            for name in names.split():
                stem = os.path.splitext(name)[0]
                for suffix in (".cpp", ".h"):
                    libraries[f"{folder}/{stem}{suffix}"] = library
    return libraries


def upward_links(root):
    """Each library of a folder that a folder's build file links although it is not below."""
    found = []
    for folder, below in BELOW.items():
        for arguments in LINKS.findall(build_file(root, folder)):
            for word in arguments.split()[1:]:
                linked = word[len("pelomar_"):] if word.startswith("pelomar_") else None
                if linked in BELOW and linked != folder and linked not in below:
                    found.append(f"{folder}/CMakeLists.txt: links {word}: "
                                 f"{linked}/ is not below {folder}/")
    return found


def library_of(path, folder, libraries):
    """'core', 'gui', or None for the program's own main and files of no library."""
    if path in libraries:
        return libraries[path]
    if folder in BELOW and path.endswith(".h") and folder not in NO_QT_FOLDERS:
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
    found = upward_links(root)
    for path in source_files(root):
        folder = path.split("/", 1)[0]
        text = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
        for kind, name in INCLUDE.findall(text):
            top = name.split("/", 1)[0] if "/" in name else None
            problem = None
            if kind == '"' and top in TEST_FOLDERS and folder not in TEST_FOLDERS:
                problem = f"{folder}/ includes {top}/, which only tests and benchmarks may"
            elif folder in NO_QT_FOLDERS and kind == "<" and is_qt_header(name):
                problem = f"{folder}/ links no Qt"
            elif folder in BELOW and kind == '"' and top in BELOW and top != folder and \
                    top not in BELOW[folder]:
                problem = f"{top}/ is not below {folder}/"
            elif library_of(path, folder, libraries) == "core":
                if kind == '"' and libraries.get(name) == "gui":
                    problem = "a core file includes a GUI file"
                elif kind == "<" and is_qt_header(name) and not qt_core_has(name, core_dirs):
                    problem = "a core file uses Qt Core only"
            if problem and (path, name) not in KNOWN_EXCEPTIONS:
                found.append(f"{path}: #include {name}: {problem}")
    return found


def qt_core_dirs(listed):
    dirs = [d for d in listed.split(";") if d]
    core = [d for d in dirs if d.rstrip("/").endswith("QtCore")]
    # <QtCore/QString> is also found from the folder above QtCore.
    return core + [os.path.dirname(d.rstrip("/")) for d in core]


def self_test(core_dirs):
    """Each kind of upward include or link, in a tree made here, must be caught; a sound tree
    passes."""
    sound = {
        "placement/CMakeLists.txt": "add_library(pelomar_placement STATIC walk.cpp)\n",
        "support/CMakeLists.txt": "set(core_sources paths.cpp)\nset(gui_sources cursor.cpp)\n"
                                  "add_library(pelomar_support STATIC ${core_sources} "
                                  "${gui_sources})\n"
                                  "target_link_libraries(pelomar_support PUBLIC Qt6::Widgets)\n",
        "filelist/CMakeLists.txt": "set(core_sources scan.cpp)\nset(gui_sources view.cpp)\n"
                                   "target_link_libraries(pelomar_filelist PUBLIC\n"
                                   "  pelomar_support Qt6::Widgets)\n",
        "batch/CMakeLists.txt": "set(core_sources run.cpp)\n"
                                "target_link_libraries(pelomar_batch PUBLIC pelomar_filelist\n"
                                "  pelomar_support pelomar_placement)\n",
        "app/CMakeLists.txt": "set(core_sources title.cpp)\nset(gui_sources window.cpp)\n"
                              "target_link_libraries(pelomar_app PUBLIC pelomar_batch)\n"
                              "target_link_libraries(pelomar PRIVATE pelomar_app)\n",
        "converter/CMakeLists.txt": "target_link_libraries(pelomar_converter PUBLIC "
                                    "pelomar_placement pelomar_lcms2)\n"
                                    "target_link_libraries(pelomar_converter_program PUBLIC "
                                    "pelomar_converter)\n",
        "app/window.cpp": '#include "app/title.h"\n#include "filelist/view.h"\n#include <QWidget>\n',
        "app/main.cpp": '#include "app/window.h"\n#include "placement/walk.h"\n'
                        '#include <QApplication>\n',
        "filelist/view.cpp": '#include "filelist/scan.h"\n#include "support/cursor.h"\n'
                             '#include <QTreeWidget>\n',
        "filelist/scan.cpp": '#include "support/paths.h"\n#include <QString>\n#include <vector>\n',
        "batch/run.cpp": '#include "filelist/scan.h"\n#include "batch/host.h"\n'
                         '#include "placement/walk.h"\n#include <QtCore/QProcess>\n',
        "support/boxes.h": "#include <QString>\n",
        "converter/main.cpp": '#include "converter/codec.h"\n#include "placement/walk.h"\n'
                              '#include <cstdio>\n',
        "placement/walk.cpp": '#include "placement/walk.h"\n#include <string>\n',
        "tests/gui/view_test.cpp": '#include "app/window.h"\n#include "tests/gui/fixture.h"\n',
    }
    faults = {
        "filelist_includes_app": ("filelist/view.cpp", '#include "app/window.h"\n'),
        "support_includes_app": ("support/cursor.cpp", '#include "app/title.h"\n'),
        "batch_includes_app": ("batch/run.cpp", '#include "app/title.h"\n'),
        "support_includes_batch_header_only": ("support/paths.cpp", '#include "batch/host.h"\n'),
        "support_includes_filelist": ("support/boxes.h", '#include "filelist/scan.h"\n'),
        "filelist_includes_batch": ("filelist/scan.cpp", '#include "batch/run.h"\n'),
        "core_includes_gui_file": ("filelist/scan.cpp", '#include "filelist/view.h"\n'),
        "core_includes_qt_widgets": ("batch/run.cpp", "#include <QWidget>\n"),
        "core_header_includes_qt_gui": ("support/paths.h", "#include <QImage>\n"),
        "interface_header_includes_gui_file": ("support/boxes.h", '#include "support/cursor.h"\n'),
        "program_includes_tests": ("app/window.cpp", '#include "tests/gui/fixture.h"\n'),
        "converter_includes_qt": ("converter/codec.cpp", "#include <QString>\n"),
        "converter_includes_support": ("converter/codec.cpp", '#include "support/paths.h"\n'),
        "placement_includes_qt": ("placement/walk.cpp", "#include <QString>\n"),
        "placement_includes_converter": ("placement/walk.cpp", '#include "converter/codec.h"\n'),
        "support_links_batch": ("support/CMakeLists.txt",
                                "target_link_libraries(pelomar_support PRIVATE pelomar_batch)\n"),
        "batch_links_app": ("batch/CMakeLists.txt",
                            "target_link_libraries(pelomar_batch PUBLIC\n  pelomar_app)\n"),
        "converter_links_support": ("converter/CMakeLists.txt",
                                    "target_link_libraries(pelomar_converter_program PUBLIC "
                                    "pelomar_support)\n"),
    }
    failures = []

    def check(extra):
        with tempfile.TemporaryDirectory() as root:
            files = dict(sound)
            if extra:
                files[extra[0]] = files.get(extra[0], "") + extra[1]
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                open(os.path.join(root, path), "w").write(text)
            return violations(root, core_dirs)

    if check(None):
        failures.append(f"sound tree flagged: {check(None)}")
    for name, extra in faults.items():
        found = check(extra)
        if len(found) != 1:
            failures.append(f"{name}: expected one finding, got {found}")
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
        print(f"{len(found)} include(s) or link(s) run up a layer")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
