#!/usr/bin/env python3
"""Build a deterministic folder tree for the Buscador benchmark.

    make_bench_tree.py DIR [--files N] [--seed S]

DIR receives exactly N files (default 200000), counting the marker file
and five files of fixed size (0, 999, 1000, 1001 and 65536 bytes) at its
root.  The others are sparse files of 0 to 64 KiB (only truncated, no data
written) spread over nested folders, about 16 per folder, up to 5 levels
deep.  Some names are hidden (leading ".") and some are not ASCII.

DIR must be missing or empty, or hold a tree made by this script (it is
recognised by the marker file).  When the marker names the same N and seed
nothing is done; when it names others the old tree is removed first.
"""

import argparse
import os
import random
import shutil
import sys

MARKER = ".buscador-bench-tree"
VERSION = 1
FILES_PER_FOLDER = 16
MAX_DEPTH = 5
FIXED_SIZES = (0, 999, 1000, 1001, 65536)

WORDS = ("informe", "datos", "foto", "notas", "copia", "factura", "carta",
         "lista", "backup", "main", "readme", "image", "report", "draft")
ODD_WORDS = ("ñandú", "café", "canción", "año", "pingüino", "Ärger",
             "résumé", "naïve", "東京", "Ωmega")
EXTENSIONS = ("txt", "pdf", "jpg", "png", "c", "cpp", "h", "md", "tar.gz",
              "odt", "mp3", "log", "")


def make_name(rng, index):
    """A file or folder name, unique inside its folder thanks to index."""
    word = rng.choice(ODD_WORDS if rng.random() < 0.05 else WORDS)
    ext = rng.choice(EXTENSIONS)
    name = f"{word}_{index}" + (f".{ext}" if ext else "")
    if rng.random() < 0.08:
        name = "." + name
    return name.encode("utf-8")


def folder_shape(folders_wanted):
    """Smallest branching factor whose MAX_DEPTH levels hold the folders."""
    branching = 1
    while sum(branching ** d for d in range(MAX_DEPTH + 1)) < folders_wanted:
        branching += 1
    return branching


def read_marker(root):
    try:
        with open(os.path.join(root, MARKER.encode()), encoding="ascii") as f:
            return f.read().strip()
    except OSError:
        return None


def generate(root, files, seed):
    rng = random.Random(seed)
    random_files = files - 1 - len(FIXED_SIZES)
    folders_wanted = max(1, round(random_files / FILES_PER_FOLDER))
    branching = folder_shape(folders_wanted)

    # Folders breadth first, so the upper levels are full and the last one
    # is partly filled.
    folders = [root]
    depth = {root: 0}
    next_parent = 0
    while len(folders) < folders_wanted:
        parent = folders[next_parent]
        next_parent += 1
        if depth[parent] >= MAX_DEPTH:
            break
        for i in range(branching):
            if len(folders) >= folders_wanted:
                break
            path = os.path.join(parent, make_name(rng, i))
            os.mkdir(path)
            depth[path] = depth[parent] + 1
            folders.append(path)

    # Each random file goes to a random folder; names carry a per-folder
    # counter, starting past the subfolders' numbers, so they never collide.
    counters = [branching] * len(folders)
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL
    for _ in range(random_files):
        k = rng.randrange(len(folders))
        counters[k] += 1
        path = os.path.join(folders[k], make_name(rng, counters[k]))
        fd = os.open(path, flags, 0o644)
        os.ftruncate(fd, rng.randint(0, 65536))
        os.close(fd)

    for size in FIXED_SIZES:
        fd = os.open(os.path.join(root, b"fixed_%d.bin" % size), flags, 0o644)
        os.ftruncate(fd, size)
        os.close(fd)
    return len(folders)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir")
    parser.add_argument("--files", type=int, default=200000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.files < 1 + len(FIXED_SIZES):
        sys.exit(f"--files must be at least {1 + len(FIXED_SIZES)}")

    root = os.fsencode(args.dir)
    wanted = f"version={VERSION} files={args.files} seed={args.seed}"
    if os.path.isdir(root) and os.listdir(root):
        found = read_marker(root)
        if found == wanted:
            print(f"{args.dir}: already generated ({wanted})")
            return
        if found is None:
            sys.exit(f"{args.dir}: not empty and not a benchmark tree; refusing")
        print(f"{args.dir}: replacing old tree ({found})")
        shutil.rmtree(root)
    os.makedirs(root, exist_ok=True)

    # The marker goes first, so an interrupted run is still recognised
    # (and replaced) next time.
    with open(os.path.join(root, MARKER.encode()), "w", encoding="ascii") as f:
        f.write("incomplete\n")
    folders = generate(root, args.files, args.seed)
    with open(os.path.join(root, MARKER.encode()), "w", encoding="ascii") as f:
        f.write(wanted + "\n")
    print(f"{args.dir}: {args.files} files in {folders} folders ({wanted})")


if __name__ == "__main__":
    main()
