#!/usr/bin/env python3
"""The include check of scripts/check-layers.sh, whose opening comment states the rules.

   check-layers.py SCRIPT DIR

SCRIPT is check-layers.sh (its opening comment holds the layer order); DIR the source
tree. Reads the tv_library, tv_program, tv_test, tv_fuzz and tv_bench calls of the
CMakeLists.txt files, gives every source and header its targets, and checks each
#include against them. Prints one line per offence and exits with 1 when there is one.
"""
import os
import re
import sys

TARGET_KINDS = ("tv_library", "tv_program", "tv_test", "tv_fuzz", "tv_bench")
# Targets whose files may reach into any internal/ folder they depend on.
TEST_KINDS = ("tv_test", "tv_fuzz", "tv_bench")
SOURCE_SUFFIXES = (".h", ".cc", ".inc")
TEST_FILE = re.compile(r"_test\.(h|inc|cc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_order(script):
    """The ranks of the top-level folders, from the order line of SCRIPT's opening comment
    ("#   a < b < {c, d} < e"): folders between braces share a rank."""
    with open(script, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("#"):
                break
            text = line.lstrip("#").strip()
            if text.count("<") >= 2 and re.fullmatch(r"[\w{}, <]+", text):
                ranks = {}
                for rank, step in enumerate(text.split("<")):
                    for folder in step.strip().strip("{}").split(","):
                        ranks[folder.strip()] = rank
                return ranks
    sys.exit(f"{script}: no layer order (a < b < ...) in the opening comment")


def cmake_commands(text):
    """The commands of a CMake file as (name, [(argument, line)], line), comments and
    quotes removed; the body of `foreach(v IN ITEMS ...)` is repeated for each item."""
    commands, i, line = [], 0, 1
    name_re = re.compile(r"([A-Za-z_]\w*)\s*\(")
    while i < len(text):
        c = text[i]
        if c == "\n":
            line += 1
        if c == "#":
            while i < len(text) and text[i] != "\n":
                i += 1
            continue
        m = name_re.match(text, i)
        if not m or (i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")):
            i += 1
            continue
        start_line, i = line, m.end()
        args, word, depth, quoted = [], "", 0, False
        while i < len(text):
            c = text[i]
            if c == "\n":
                line += 1
            if quoted:
                if c == "\\" and i + 1 < len(text):
                    word += text[i + 1]
                    i += 1
                elif c == '"':
                    quoted = False
                else:
                    word += c
            elif c == '"':
                quoted = True
            elif c == "#":
                while i + 1 < len(text) and text[i + 1] != "\n":
                    i += 1
            elif c.isspace() or (c == ")" and depth == 0):
                if word:
                    args.append((word, line))
                    word = ""
                if c == ")":
                    break
            else:
                depth += (c == "(") - (c == ")")
                word += c
            i += 1
        i += 1
        commands.append((m.group(1).lower(), args, start_line))
    return expand_foreach(commands)


def expand_foreach(commands):
    out, i = [], 0
    while i < len(commands):
        name, args, line = commands[i]
        if name != "foreach":
            out.append(commands[i])
            i += 1
            continue
        depth, j = 1, i + 1
        while j < len(commands) and depth:
            depth += {"foreach": 1, "endforeach": -1}.get(commands[j][0], 0)
            j += 1
        body = expand_foreach(commands[i + 1:j - 1])
        words = [a for a, _ in args]
        if len(words) >= 3 and words[1:3] == ["IN", "ITEMS"]:
            ref = "${" + words[0] + "}"
            for item in words[3:]:
                out += [(n, [(a.replace(ref, item), l) for a, l in body_args], body_line)
                        for n, body_args, body_line in body]
        else:
            out += body
        i = j
    return out


def walk(root):
    """The folders of the source tree ("" for the top; build/ and hidden ones left out)
    with their file names."""
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and
                         not (folder == root and d == "build"))
        rel = os.path.relpath(folder, root)
        yield ("" if rel == "." else rel), files


class Target:
    def __init__(self, name, kind, home, cmake, line):
        self.name, self.kind, self.home, self.cmake, self.line = name, kind, home, cmake, line
        self.sources, self.deps = set(), []  # deps: [(name, line)]


def read_targets(root):
    """Every target of the tree by name; a target declared twice (as in both arms of an
    if) gets the union of its declarations."""
    targets = {}
    for home, files in walk(root):
        if "CMakeLists.txt" not in files:
            continue
        cmake = os.path.join(home, "CMakeLists.txt")
        with open(os.path.join(root, cmake), encoding="utf-8") as f:
            commands = cmake_commands(f.read())
        for name, args, line in commands:
            if name not in TARGET_KINDS or not args:
                continue
            target = targets.setdefault(args[0][0], Target(args[0][0], name, home, cmake, line))
            section = None
            for word, word_line in args[1:]:
                if word in ("SOURCES", "DEPS", "INSTALL"):
                    section = word
                elif "${" in word or "$<" in word:
                    continue  # a variable: a system library or a generated file
                elif section == "SOURCES":
                    target.sources.add(os.path.normpath(os.path.join(home, word)))
                elif section == "DEPS":
                    target.deps.append((word, word_line))
    return targets


def closures(targets):
    """For each target, the targets its files may include from: itself and its DEPS,
    transitively."""
    memo = {}

    def reach(name):
        if name not in memo:
            memo[name] = {name}
            for dep, _ in targets[name].deps:
                if dep in targets:
                    memo[name] |= reach(dep)
        return memo[name]

    return {name: reach(name) for name in targets}


def tree_files(root):
    return {os.path.join(folder, f) for folder, files in walk(root)
            for f in files if f.endswith(SOURCE_SUFFIXES)}


def home_of(path, homes):
    """The nearest folder at or above PATH's that has a CMakeLists.txt."""
    folder = os.path.dirname(path)
    while folder not in homes:
        if not folder:
            return None
        folder = os.path.dirname(folder)
    return folder


def read_includes(root, files):
    """The #includes of each file as (line, text, resolved path, or None for a header from
    outside the tree)."""
    found = {}
    for path in files:
        out = found[path] = []
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, text in enumerate(f, 1):
                m = INCLUDE.match(text)
                if not m:
                    continue
                name = m.group(2)
                candidates = [name]
                if m.group(1) == '"':
                    candidates.insert(0, os.path.normpath(os.path.join(os.path.dirname(path), name)))
                resolved = next((c for c in candidates if c in files), None)
                out.append((number, text.strip(), resolved))
    return found


def compiled_in(targets, incs):
    """For each file, the targets that compile it: those whose SOURCES reach it."""
    users = {}
    for target in targets.values():
        stack = [s for s in target.sources if s in incs]
        seen = set(stack)
        while stack:
            path = stack.pop()
            users.setdefault(path, set()).add(target.name)
            for _, _, inc in incs[path]:
                if inc and inc not in seen:
                    seen.add(inc)
                    stack.append(inc)
    return users


def owners(targets, files, homes, users):
    """The targets each file belongs to: the targets that list it, or a source with its
    name, among their SOURCES; otherwise the first library of its folder (the folder's
    header-only part); in a folder with no library (bench/, fuzz/), the folder's targets
    that compile it."""
    listed = {}
    for target in targets.values():
        for source in target.sources:
            listed.setdefault(source, set()).add(target.name)
    owned = {}
    for path in files:
        names = listed.get(path) or listed.get(os.path.splitext(path)[0] + ".cc")
        home = home_of(path, homes)
        if not names and home is not None:
            members = homes[home]
            library = next((t.name for t in members if t.kind == "tv_library"), None)
            local = {t.name for t in members} & users.get(path, set())
            names = {library} if library else local or {t.name for t in members}
        owned[path] = set(names or ())
    return owned


def top(path):
    return path.split("/")[0]


def rank_of(path, ranks):
    """A top-level folder's rank; folders outside the order stand above all of it."""
    return ranks.get(top(path), len(set(ranks.values())))


def check(root, script):
    ranks = layer_order(script)
    targets = read_targets(root)
    homes = {}
    for target in targets.values():
        homes.setdefault(target.home, []).append(target)
    # A folder's first library is the one its plain headers belong to.
    for members in homes.values():
        members.sort(key=lambda t: t.line)
    reach = closures(targets)
    files = tree_files(root)
    incs = read_includes(root, files)
    users = compiled_in(targets, incs)
    owned = owners(targets, files, homes, users)

    faults = []
    for target in sorted(targets.values(), key=lambda t: (t.cmake, t.line)):
        for dep, line in target.deps:
            if dep in targets and rank_of(targets[dep].home, ranks) > rank_of(target.home, ranks):
                faults.append((target.cmake, line, f"{target.name} DEPS {dep}",
                               f"a lower layer depends on nothing of a higher one "
                               f"({top(target.home)} < {top(targets[dep].home)})"))

    for path in sorted(files):
        # A test file (a header of tests above all) is checked against the tests that
        # compile it, whichever folder's they are.
        testish = TEST_FILE.search(path) is not None
        mine = users.get(path, set()) if testish else owned[path]
        testish = testish or bool(mine) and all(targets[t].kind in TEST_KINDS for t in mine)
        for line, text, inc in incs[path]:
            if inc is None or inc == path:
                continue

            def fault(rule):
                faults.append((path, line, text, rule))

            theirs = owned[inc]
            outside = sorted(t for t in mine if theirs and not theirs & reach[t])
            if outside:
                fault(f"{inc} belongs to {', '.join(sorted(theirs))}, outside the DEPS "
                      f"closure of {', '.join(outside)}")
            parts = inc.split("/")
            for k, part in enumerate(parts[:-1]):
                parent = "/".join(parts[:k])
                if part == "internal" and not testish and \
                        not (path.startswith(parent + "/") if parent else True):
                    fault(f"an internal/ header is included only from {parent}/ and below, "
                          f"and from tests, fuzz targets and benchmarks")
            if rank_of(path, ranks) < rank_of(inc, ranks):
                fault(f"a lower layer includes nothing of a higher one "
                      f"({top(path)} < {top(inc)})")
            p, q = path.split("/"), parts
            if p[0] == q[0] == "cmd" and len(p) > 2 and len(q) > 2 and p[1] != q[1]:
                fault("a program includes nothing of another program")
    for path, line, text, rule in faults:
        print(f"{path}:{line}: {text}: {rule}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(check(os.path.abspath(sys.argv[2]), sys.argv[1]))
