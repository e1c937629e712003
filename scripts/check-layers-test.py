#!/usr/bin/env python3
"""scripts/check-layers.sh on a small tree: it passes as made, and each planted fault
fails it with the file:line of the include and the rule that it breaks."""
import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layers.sh")

# A folder per layer, with the shapes of the real tree: an internal/ folder of a library,
# a folder holding a library and a test, a header-only header, programs with libraries.
TREE = {
    "CMakeLists.txt": "include_directories(${PROJECT_SOURCE_DIR})\n",
    "base/CMakeLists.txt": "tv_library(base SOURCES base.cc DEPS Threads::Threads)\n"
                           "tv_library(base_alloc_testing SOURCES alloc_testing.cc DEPS base)\n",
    "base/base.h": "",
    "base/base.cc": '#include "base/base.h"\n#include <string>\n',
    "base/only.h": '#include "base/base.h"\n',
    "base/alloc_testing.h": "",
    "base/alloc_testing.cc": '#include "base/alloc_testing.h"\n',
    "simd/cpu/CMakeLists.txt": "tv_library(simd_cpu SOURCES cpu.cc DEPS base)\n",
    "simd/cpu/cpu.h": '#include "base/only.h"\n',
    "simd/cpu/cpu.cc": '#include "simd/cpu/cpu.h"\n',
    "encoding/iso8601/CMakeLists.txt": "tv_library(encoding_iso8601 SOURCES iso8601.cc DEPS base)\n",
    "encoding/iso8601/iso8601.h": "",
    "encoding/iso8601/iso8601.cc": '#include "encoding/iso8601/iso8601.h"\n',
    "encoding/json/CMakeLists.txt":
        "# The codec; its internals in internal/.\n"
        "tv_library(encoding_json\n  SOURCES json.cc internal/token.cc\n  DEPS simd_cpu)\n"
        "tv_test(encoding_json_test SOURCES internal/token_test.cc DEPS encoding_json base_alloc_testing)\n",
    "encoding/json/json.h": '#include "encoding/json/internal/token.h"\n',
    "encoding/json/json.cc": '#include "encoding/json/json.h"\n#include "simd/cpu/cpu.h"\n',
    "encoding/json/internal/token.h": '#include "base/base.h"\n',
    "encoding/json/internal/token.cc": '#include "encoding/json/internal/token.h"\n',
    "encoding/json/internal/token_test.cc":
        '#include "encoding/json/internal/token.h"\n#include "base/alloc_testing.h"\n',
    "tracing/CMakeLists.txt": "tv_library(tracing SOURCES span.cc DEPS encoding_json)\n",
    "tracing/span.h": '#include "encoding/json/json.h"\n',
    "tracing/span.cc": '#include "tracing/span.h"\n',
    "tolvane/internal/strcache/CMakeLists.txt":
        "tv_library(tolvane_internal_strcache SOURCES cache.cc DEPS encoding_json)\n",
    "tolvane/internal/strcache/cache.h": "",
    "tolvane/internal/strcache/cache.cc": '#include "tolvane/internal/strcache/cache.h"\n',
    "tolvane/rpc/CMakeLists.txt": "tv_library(tolvane_rpc SOURCES client.cc DEPS tolvane_internal_strcache tracing)\n",
    "tolvane/rpc/client.h": '#include "tolvane/internal/strcache/cache.h"\n',
    "tolvane/rpc/client.cc": '#include "tolvane/rpc/client.h"\n#include "tracing/span.h"\n',
    "cmd/a/CMakeLists.txt": "tv_library(cmd_a SOURCES a.cc DEPS tolvane_rpc)\n"
                            "tv_program(a INSTALL SOURCES main.cc DEPS cmd_a)\n",
    "cmd/a/a.h": "",
    "cmd/a/a.cc": '#include "cmd/a/a.h"\n#include "tolvane/rpc/client.h"\n',
    "cmd/a/main.cc": '#include "cmd/a/a.h"\n',
    "cmd/b/CMakeLists.txt": "tv_library(cmd_b SOURCES b.cc DEPS tolvane_rpc)\n"
                            "tv_program(b INSTALL SOURCES main.cc DEPS cmd_b)\n",
    "cmd/b/b.h": "",
    "cmd/b/b.cc": '#include "cmd/b/b.h"\n',
    "cmd/b/main.cc": '#include "cmd/b/b.h"\n',
    "fuzz/CMakeLists.txt": "foreach(name IN ITEMS token)\n"
                           "  tv_fuzz(fuzz_${name} SOURCES ${name}_fuzz.cc DEPS encoding_json)\n"
                           "endforeach()\n",
    "fuzz/round_trip.h": '#include "encoding/json/internal/token.h"\n',
    "fuzz/token_fuzz.cc": '#include "fuzz/round_trip.h"\n',
}

# (case, file, include appended to it or text appended to a CMakeLists.txt, rule printed)
FAULTS = [
    ("simd includes encoding", "simd/cpu/cpu.cc", '#include "encoding/json/json.h"',
     "a lower layer includes nothing of a higher one (simd < encoding)"),
    ("encoding includes tracing", "encoding/json/json.h", '#include "tracing/span.h"',
     "a lower layer includes nothing of a higher one (encoding < tracing)"),
    ("base includes cmd", "base/only.h", '#include "cmd/a/a.h"',
     "a lower layer includes nothing of a higher one (base < cmd)"),
    ("outside the DEPS closure within a layer", "encoding/iso8601/iso8601.cc",
     '#include "encoding/json/json.h"',
     "encoding/json/json.h belongs to encoding_json, outside the DEPS closure of encoding_iso8601"),
    ("a second library of a folder", "simd/cpu/cpu.cc", '#include "base/alloc_testing.h"',
     "base/alloc_testing.h belongs to base_alloc_testing, outside the DEPS closure of simd_cpu"),
    ("a program's local header", "cmd/a/main.cc", '#include "fuzz/round_trip.h"',
     "fuzz/round_trip.h belongs to fuzz_token, outside the DEPS closure of a"),
    ("internal header from beside its parent", "tracing/span.cc",
     '#include "encoding/json/internal/token.h"',
     "an internal/ header is included only from encoding/json/ and below"),
    ("internal header from another top folder", "cmd/a/a.cc",
     '#include "tolvane/internal/strcache/cache.h"',
     "an internal/ header is included only from tolvane/ and below"),
    ("one program includes another", "cmd/a/a.cc", '#include "cmd/b/b.h"',
     "a program includes nothing of another program"),
    ("DEPS upward", "simd/cpu/CMakeLists.txt",
     "tv_library(simd_more SOURCES more.cc\n  DEPS base tracing)",
     "simd_more DEPS tracing: a lower layer depends on nothing of a higher one (simd < tracing)"),
]


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="check-layers-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.tree = os.path.join(self.dir, "tree")

    def make(self):
        if os.path.exists(self.tree):
            shutil.rmtree(self.tree)
        for path, text in TREE.items():
            full = os.path.join(self.tree, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)

    def run_check(self):
        return subprocess.run([SCRIPT, self.tree], capture_output=True, text=True, timeout=60)

    def test_the_tree_as_made_passes(self):
        self.make()
        run = self.run_check()
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))

    def test_each_planted_fault_fails_with_its_place_and_rule(self):
        for case, path, text, rule in FAULTS:
            with self.subTest(case):
                self.make()
                full = os.path.join(self.tree, path)
                with open(full, encoding="utf-8") as f:
                    before = f.read()
                with open(full, "a", encoding="utf-8") as f:
                    f.write(text + "\n")
                line = before.count("\n") + text.count("\n") + 1
                run = self.run_check()
                self.assertEqual(run.returncode, 1, run.stderr)
                if path.endswith("CMakeLists.txt"):
                    where = f"{path}:{line}: "
                else:
                    where = f"{path}:{line}: {text}: "
                self.assertIn(where + rule, run.stderr)
                # Only the planted include is reported.
                for reported in run.stderr.splitlines():
                    self.assertTrue(reported.startswith(where), reported)


if __name__ == "__main__":
    unittest.main()
