#!/usr/bin/env python3
"""Tests of scripts/check-saved-reads.py on small source trees of its own."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-saved-reads.py")


class SavedReadsCheckTest(unittest.TestCase):
    def run_check(self, files):
        root = tempfile.mkdtemp(prefix="saved-reads-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", root], check=False))
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as handle:
                handle.write(text)
        result = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True,
                                check=False)
        return result.returncode, result.stdout.splitlines()

    # Reads the check lets pass: the resetting readers, the raw ones where
    # they are built and tested, comments and texts that name them.
    ALLOWED = {
        "Scripts/Game/Flow/Level.cpp": "int a = SaveManager::ReadIntOrReset(keys::kResumeFlag, 0);\n"
                                       "auto r = SaveManager::ReadRecordOrReset(key, TypeOf<T>());\n"
                                       "float f = SaveManager::ReadFloatOrReset(key, 0.0f); // not GetFloat(\n"
                                       "// SaveManager::GetInt(key, 0) would raise\n"
                                       "Log(\"SaveManager::GetInt(\");\n"
                                       "Ref<String> s = SaveManager::GetString(key, Text(\"\"));\n",
        "Scripts/Game/Progress/SaveManager.cpp": "return SaveManager::GetInt(key, 0);\n"
                                                 "PrefsXml::LoadObject(key, type);\n",
        "Scripts/Game/Tests/Progress/SaveManagerTests.cpp": "EXPECT_EQ(SaveManager::GetInt(key, 0), 1);\n",
    }

    def test_a_tree_of_resetting_reads_passes(self):
        self.assertEqual(self.run_check(self.ALLOWED), (0, []))

    def test_each_kind_of_raw_read_fails_naming_its_line(self):
        cases = {
            "GetInt": "int n = SaveManager::GetInt(keys::kCoinCount, 0);\n",
            "GetFloat": "float x = SaveManager::GetFloat (key, 0.0f);\n",
            "GetBool": "bool b = SaveManager::GetBool(key, false);\n",
            "LoadObject": "auto r = PrefsXml::LoadObject(key, TypeOf<T>());\n",
        }
        for kind, line in cases.items():
            with self.subTest(kind):
                files = dict(self.ALLOWED)
                files["Scripts/Game/Menus/New.cpp"] = "// a new screen\n" + line
                status, lines = self.run_check(files)
                self.assertEqual(status, 1)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("Scripts/Game/Menus/New.cpp:2: "), lines[0])
                self.assertIn(kind, lines[0])

    def test_a_saved_count_bounds_a_loop_or_allocation_only_after_a_clamp(self):
        clamped = ("void A()\n{\n"
                   "    const int32_t n = SaveManager::ReadCountOrReset(key, 10);\n"
                   "    for (int32_t i = 0; i < n; ++i)\n        Use(i);\n"
                   "    int32_t m = HelperClass::TakeInt(key);\n"
                   "    m = std::clamp(m, 0, 4);\n"
                   "    auto list = Array<int32_t>::New(m);\n"
                   "    const int32_t k =\n        SaveManager::CheckSavedNumber(HelperClass::TakeInt(key), 0, 3, \"count\", damage);\n"
                   "    while (j < k)\n        ++j;\n}\n")
        files = dict(self.ALLOWED)
        files["Scripts/Game/Combat/Clamped.cpp"] = clamped
        self.assertEqual(self.run_check(files), (0, []))
        cases = {
            "for": "    for (int32_t i = 0; i < count; ++i)\n",
            "while": "    while (i < count)\n",
            "New": "    auto list = Array<int32_t>::New(count);\n",
            "reserve": "    names.reserve(count);\n",
        }
        for kind, use in cases.items():
            with self.subTest(kind):
                files = dict(self.ALLOWED)
                files["Scripts/Game/Combat/Raw.cpp"] = ("void B()\n{\n    const int32_t count =\n"
                                                        "        SaveManager::ReadIntOrReset(countKey, 0);\n" + use +
                                                        "}\nvoid C()\n{\n" + use + "}\n")
                status, lines = self.run_check(files)
                self.assertEqual(status, 1)
                # The count belongs to its own function: only the first use fails.
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("Scripts/Game/Combat/Raw.cpp:5: the saved count count"), lines[0])


if __name__ == "__main__":
    unittest.main()
