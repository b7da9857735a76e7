#!/usr/bin/env python3
"""Plots Bz against the cube's edge from a sweep's merged table (docs/sweeps.md).

usage: plot.py TABLE.csv PICTURE.png
TABLE has the columns that the sweep's merge writes: size (m), bz_fem and bz_exact (T), ...
"""
import csv
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt


def main(table, picture):
    with open(table, newline="") as f:
        rows = [r for r in csv.DictReader(f) if r["exit_status"] == "0"]
    rows.sort(key=lambda r: float(r["size"]))
    size_mm = [1000 * float(r["size"]) for r in rows]
    fig, ax = plt.subplots(figsize=(6.4, 4.0), dpi=100)
    ax.plot(size_mm, [float(r["bz_exact"]) for r in rows], "-", color="0.3", label="closed form (charge sheets)")
    ax.plot(size_mm, [float(r["bz_fem"]) for r in rows], "o", color="tab:red", label="finite elements")
    ax.set_xlabel("cube edge (mm)")
    ax.set_ylabel("Bz 2 mm above the top face (T)")
    ax.set_title("Cube magnet, 1.2 T along z: a sweep of its size")
    ax.grid(True, alpha=0.3)
    ax.legend(loc="lower right")
    fig.tight_layout()
    fig.savefig(picture)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
