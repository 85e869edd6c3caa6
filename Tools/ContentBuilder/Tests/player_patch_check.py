#!/usr/bin/env python3
"""The player fuzzer's patches, on a fresh build of the sample:

- the patch a mutant writes (player_mutate.py --out) makes the same damage
  again when applied to a sound copy, byte for byte, for a range of seeds;
- every kept input of Tools/fuzz/corpus/player still finds what it names;
- a patch that names an object, a field or a node the build lacks, a value
  that does not fit its field, or a plain offset without the build's content
  hash is refused with status 2 and a line that names it.

    player_patch_check.py --builder VELTO_CONTENT --work DIR
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..")
MUTATE = os.path.join(ROOT, "Tools", "fuzz", "player_mutate.py")
KEPT = os.path.join(ROOT, "Tools", "fuzz", "corpus", "player")
SEEDS = range(1, 61)


def run(*args):
    return subprocess.run([sys.executable, MUTATE] + list(args), capture_output=True, text=True)


def same_folders(a, b):
    names = sorted(os.listdir(a))
    if names != sorted(os.listdir(b)):
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, names, shallow=False)
    return not mismatch and not errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--builder", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    sound = os.path.join(args.work, "Data")
    built = subprocess.run([args.builder, "build", sound, "--data", os.path.join(ROOT, "Data")], capture_output=True,
                           text=True, env=dict(os.environ, HOME=args.work))
    if built.returncode != 0:
        sys.exit("player_patch_check: the sample did not build:\n" + built.stdout + built.stderr)
    content_hash = built.stdout.rsplit("content hash ", 1)[1].split()[0]
    failures = []

    def fresh(name):
        path = os.path.join(args.work, name)
        shutil.rmtree(path, ignore_errors=True)
        shutil.copytree(sound, path, copy_function=os.link)  # the tool replaces the files it damages
        return path

    for seed in SEEDS:
        damaged, patched = fresh("damaged"), fresh("patched")
        patch = os.path.join(args.work, "seed.patch")
        described = run(str(seed), damaged, "--out", patch)
        with open(patch, "a", encoding="utf-8") as out:
            out.write("content-hash %s\n" % content_hash)
        applied = run("--patch", patch, patched, content_hash)
        if applied.returncode != 0 or not same_folders(damaged, patched):
            failures.append("seed %d (%s): its patch does not make the same damage: %s" %
                            (seed, described.stdout.strip(), applied.stderr.strip()))

    for name in sorted(os.listdir(KEPT)):
        patch = os.path.join(KEPT, name, "patch")
        if os.path.isfile(patch):
            applied = run("--patch", patch, fresh("kept"), content_hash)
            if applied.returncode != 0:
                failures.append("kept input %s no longer reaches what it damages: %s" % (name, applied.stderr.strip()))

    refused = [
        ('level2 field "GameObject:No Such Object" m_Layer 01', 'has no object "GameObject:No Such Object"'),
        ('level2 field "GameObject:MainMenu" m_NoSuchField 01', 'has no field "m_NoSuchField"'),
        ('level2 field "GameObject:MainMenu" m_Layer 0102030405', "5 bytes do not fit field"),
        ('level2 tree "GameObject:MainMenu" m_NoSuchNode level 3', 'has no node "m_NoSuchNode"'),
        ('level2 ref "Transform@MainMenu" m_Father 0 "Transform@No Such Object"', "is in no object"),
        ("level2 100 ff", "needs the content hash of the build it was made against"),
        ("content-hash 00000000000000000000000000000000\nlevel2 cut 100", "this build is " + content_hash),
        ("no-such-file field x y 00", "no data file no-such-file"),
    ]
    for text, wanted in refused:
        patch = os.path.join(args.work, "refused.patch")
        with open(patch, "w", encoding="utf-8") as out:
            out.write(text + "\n")
        target = fresh("refused")
        applied = run("--patch", patch, target, content_hash)
        if applied.returncode != 2 or wanted not in applied.stderr or not same_folders(sound, target):
            failures.append("patch %r: status %d, %r (wanted status 2 naming %r and the data untouched)" %
                            (text, applied.returncode, applied.stderr.strip(), wanted))

    with open(os.path.join(args.work, "plain.patch"), "w", encoding="utf-8") as out:
        out.write("content-hash %s\nlevel2 100 ff\n" % content_hash)
    target = fresh("plain")
    if run("--patch", os.path.join(args.work, "plain.patch"), target, content_hash).returncode != 0 or \
            open(os.path.join(target, "level2"), "rb").read()[100] != 0xFF:
        failures.append("a plain offset with the build's content hash is not applied")

    for failure in failures:
        print("player_patch_check: " + failure)
    if failures:
        sys.exit(1)
    print("player_patch_check: %d mutants replayed by their patches, %d kept inputs reach what they name, "
          "%d refusals" % (len(SEEDS), len(os.listdir(KEPT)), len(refused)))


if __name__ == "__main__":
    main()
