#!/usr/bin/env python3
"""Tests of scripts/check-layering.py on small module trees of their own."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-layering.py")


class LayeringCheckTest(unittest.TestCase):
    def make_tree(self, files, modules):
        root = tempfile.mkdtemp(prefix="layering-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", root], check=False))
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as handle:
                handle.write(text)
        graph = os.path.join(root, "velto-modules.json")
        with open(graph, "w", encoding="utf-8") as handle:
            json.dump(modules, handle)
        return root, graph

    def run_check(self, root, graph):
        result = subprocess.run([sys.executable, SCRIPT, "--root", root, graph],
                                capture_output=True, text=True, check=False)
        return result.returncode, result.stdout.splitlines()

    # core (lowest) <- files <- renderers; "Tests" folders and system headers are free.
    BASE_FILES = {
        "Runtime/core/Log.h": "#pragma once\n",
        "Runtime/core/Log.cpp": '#include "Runtime/core/Log.h"\n#include <vector>\n',
        "Runtime/files/File.h": '#pragma once\n#include "Runtime/core/Log.h"\n',
        "Runtime/files/File.cpp": '#include "File.h"\n',
        "Runtime/files/Tests/FileTests.cpp": '#include "Runtime/renderers/Renderer.h"\n',
        "Runtime/renderers/Renderer.h": '#pragma once\n#include "Runtime/files/File.h"\n',
        "Runtime/renderers/Renderer.cpp": '#include "Runtime/renderers/Renderer.h"\n#include "missing/Header.h"\n',
        "Runtime/audio/Audio.cpp": '#include "Runtime/core/Log.h"\n',
    }
    BASE_MODULES = {
        "velto_core": {"folder": "Runtime/core", "subsystem": 1, "sources": ["Runtime/core/Log.cpp"], "links": []},
        "velto_files": {"folder": "Runtime/files", "subsystem": 4, "sources": ["Runtime/files/File.cpp"],
                        "links": ["velto_core"]},
        "velto_renderers": {"folder": "Runtime/renderers", "subsystem": 20,
                            "sources": ["Runtime/renderers/Renderer.cpp"], "links": ["velto_files", "external_library"]},
        # Beside the others: links the core only, and nothing links it.
        "velto_audio": {"folder": "Runtime/audio", "subsystem": 27, "sources": ["Runtime/audio/Audio.cpp"],
                        "links": ["velto_core"]},
    }

    def test_a_stack_that_only_includes_downwards_passes(self):
        code, lines = self.run_check(*self.make_tree(self.BASE_FILES, self.BASE_MODULES))
        self.assertEqual(code, 0, lines)

    def test_faults_are_reported_with_file_line_and_modules(self):
        cases = [
            ("upward include from a header",
             {"Runtime/core/Log.h": '#pragma once\n\n#include "Runtime/files/File.h"\n'}, None,
             'Runtime/core/Log.h:3: upward include: velto_core includes "Runtime/files/File.h" of velto_files'),
            ("upward include by a relative path",
             {"Runtime/files/File.cpp": '#include "File.h"\n#include "../renderers/Renderer.h"\n'}, None,
             'Runtime/files/File.cpp:2: upward include: velto_files includes "../renderers/Renderer.h" '
             "of velto_renderers"),
            ("include of a module beside, not linked",
             {"Runtime/audio/Audio.cpp": '#include "Runtime/files/File.h"\n'}, None,
             'Runtime/audio/Audio.cpp:1: include of a module not linked: velto_audio includes '
             '"Runtime/files/File.h" of velto_files'),
            ("link cycle", {},
             {"velto_core": dict(self.BASE_MODULES["velto_core"], links=["velto_renderers"])},
             "link cycle: velto_core <-> velto_files <-> velto_renderers"),
        ]
        for name, files, modules, expected in cases:
            with self.subTest(name):
                tree_files = dict(self.BASE_FILES, **files)
                tree_modules = dict(self.BASE_MODULES, **(modules or {}))
                code, lines = self.run_check(*self.make_tree(tree_files, tree_modules))
                self.assertEqual(code, 1)
                self.assertIn(expected, lines)

    def test_a_link_to_a_higher_subsystem_fails_unless_the_module_names_it_with_a_reason(self):
        # A new DEPENDS from the files module to the audio module closes no
        # cycle and its includes are all below it: only the numbers catch it.
        files_to_audio = dict(self.BASE_MODULES["velto_files"], links=["velto_core", "velto_audio"])
        files_including_audio = dict(self.BASE_FILES, **{"Runtime/files/File.cpp": '#include "File.h"\n'})
        reason = {"velto_audio": "plays the load-finished sound"}
        cases = [
            ("upward link", "velto_files", files_to_audio, "upward link: velto_files (4) links velto_audio (27); move the code, "
             "or name the link with its reason (UPWARD) in velto_files's CMake file"),
            ("exception without a reason", "velto_files", dict(files_to_audio, upward={"velto_audio": " "}),
             "upward-link exception: velto_files names velto_audio without a reason"),
            ("exception for a link that is not upward", "velto_renderers",
             dict(self.BASE_MODULES["velto_renderers"], upward={"velto_files": "reads its files"}),
             "upward-link exception: velto_renderers names velto_files, which it does not link upwards"),
            ("exception for a module it does not link", "velto_files", dict(self.BASE_MODULES["velto_files"], upward=reason),
             "upward-link exception: velto_files names velto_audio, which it does not link upwards"),
            ("module without a number", "velto_files", {k: v for k, v in self.BASE_MODULES["velto_files"].items()
                                          if k != "subsystem"},
             "velto_files: no subsystem number (velto_module SUBSYSTEM, or velto_subsystem)"),
        ]
        for name, key, module, expected in cases:
            with self.subTest(name):
                modules = dict(self.BASE_MODULES, **{key: module})
                code, lines = self.run_check(*self.make_tree(files_including_audio, modules))
                self.assertEqual(code, 1)
                self.assertEqual(lines, [expected])
        modules = dict(self.BASE_MODULES, velto_files=dict(files_to_audio, upward=reason))
        code, lines = self.run_check(*self.make_tree(files_including_audio, modules))
        self.assertEqual(code, 0, lines)

    def test_an_include_of_a_higher_subsystem_needs_the_including_modules_own_exception(self):
        # social (7) links graphics (16) upwards with a reason, and graphics
        # links the device (14): social reaches the device through graphics'
        # exception, which names no reason for social to use the device.
        files = {
            "Runtime/core/Log.h": "#pragma once\n",
            "Runtime/core/Log.cpp": '#include "Runtime/core/Log.h"\n',
            "Runtime/GfxDevice/GfxDevice.h": '#pragma once\n#include "Runtime/core/Log.h"\n',
            "Runtime/GfxDevice/GfxDevice.cpp": '#include "GfxDevice.h"\n',
            "Runtime/graphics/Texture.h": '#pragma once\n#include "Runtime/GfxDevice/GfxDevice.h"\n',
            "Runtime/graphics/Texture.cpp": '#include "Texture.h"\n',
            "Runtime/social/GameCenter.cpp": '#include "Runtime/core/Log.h"\n#include "Runtime/graphics/Texture.h"\n'
                                             '#include "Runtime/GfxDevice/GfxDevice.h"\n',
        }
        social = {"folder": "Runtime/social", "subsystem": 7, "sources": ["Runtime/social/GameCenter.cpp"],
                  "links": ["velto_core", "velto_graphics"],
                  "upward": {"velto_graphics": "loads the achievement images"}}
        modules = {
            "velto_core": {"folder": "Runtime/core", "subsystem": 1, "sources": ["Runtime/core/Log.cpp"], "links": []},
            "velto_gfxdevice": {"folder": "Runtime/GfxDevice", "subsystem": 14,
                                "sources": ["Runtime/GfxDevice/GfxDevice.cpp"], "links": ["velto_core"]},
            "velto_graphics": {"folder": "Runtime/graphics", "subsystem": 16,
                               "sources": ["Runtime/graphics/Texture.cpp"], "links": ["velto_gfxdevice"]},
            "velto_social": social,
        }
        named = dict(social, links=social["links"] + ["velto_gfxdevice"],
                     upward=dict(social["upward"], velto_gfxdevice="uploads the achievement images itself"))
        without_device = {"Runtime/social/GameCenter.cpp": '#include "Runtime/graphics/Texture.h"\n'}
        cases = [
            ("reached through another module's exception", {}, social,
             ['Runtime/social/GameCenter.cpp:3: include of a higher subsystem: velto_social (7) includes '
              '"Runtime/GfxDevice/GfxDevice.h" of velto_gfxdevice (14); move the code, or link velto_gfxdevice '
              "and name it with its reason (UPWARD) in velto_social's CMake file"]),
            ("named by the including module", {}, named, []),
            ("only the module it names", without_device, social, []),
        ]
        for name, changed_files, module, expected in cases:
            with self.subTest(name):
                tree = dict(modules, velto_social=module)
                code, lines = self.run_check(*self.make_tree(dict(files, **changed_files), tree))
                self.assertEqual(code, 1 if expected else 0, lines)
                if expected:
                    self.assertEqual(lines, expected)

    def test_a_header_shared_by_two_modules_in_one_folder_belongs_to_the_one_with_its_source(self):
        # base and core share Runtime/core; Types.h goes with Types.cpp (base),
        # Log.h with Log.cpp (core), so base including Log.h is upward.
        files = dict(self.BASE_FILES, **{
            "Runtime/core/Types.h": '#pragma once\n',
            "Runtime/core/Types.cpp": '#include "Types.h"\n#include "Log.h"\n',
        })
        modules = dict(self.BASE_MODULES)
        modules["velto_base"] = {"folder": "Runtime/core", "subsystem": 1, "sources": ["Runtime/core/Types.cpp"],
                                 "links": []}
        modules["velto_core"] = dict(modules["velto_core"], links=["velto_base"])
        code, lines = self.run_check(*self.make_tree(files, modules))
        self.assertEqual(code, 1)
        self.assertEqual(lines, ['Runtime/core/Types.cpp:2: upward include: velto_base includes "Log.h" of velto_core'])

    def test_the_documented_module_table_must_be_the_one_the_build_gives(self):
        root, graph = self.make_tree(self.BASE_FILES, self.BASE_MODULES)
        table = subprocess.run([sys.executable, SCRIPT, "--table", graph], capture_output=True, text=True,
                               check=True).stdout.splitlines()
        self.assertIn("| 4 | `velto_files` | Runtime/files | `velto_core` |", table)
        begin = "<!-- module table: written by scripts/check-layering.py --table; the layering check compares it -->"
        end = "<!-- end of the module table -->"
        stale = [line.replace("`velto_core` |", "`velto_core`, `velto_audio` |") if "velto_files" in line else line
                 for line in table]
        cases = [
            ("current", table, 0, None),
            ("a link the build no longer has", stale, 1,
             "the module table differs from the build's modules; scripts/check-layering.py --table <graph> prints "
             "the current one"),
            ("a module missing", [line for line in table if "velto_audio" not in line], 1, "differs"),
            ("no markers", None, 1, "no module table"),
        ]
        for name, lines, code_wanted, message in cases:
            with self.subTest(name):
                docs = os.path.join(root, "ARCHITECTURE.md")
                with open(docs, "w", encoding="utf-8") as handle:
                    body = [begin] + lines + [end] if lines is not None else table
                    handle.write("# Architecture\n\n" + "\n".join(body) + "\n\nMore text.\n")
                result = subprocess.run([sys.executable, SCRIPT, "--root", root, "--docs", docs, graph],
                                        capture_output=True, text=True, check=False)
                self.assertEqual(result.returncode, code_wanted, result.stdout)
                if message:
                    self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)
                    self.assertIn(message, result.stdout)

    def test_an_unreadable_graph_is_an_error_of_its_own(self):
        result = subprocess.run([sys.executable, SCRIPT, "/nonexistent/velto-modules.json"],
                                capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot read the module graph", result.stderr)


if __name__ == "__main__":
    unittest.main()
