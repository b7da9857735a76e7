"""Reads a mesh written by Fluxwise with meshio (an independent reader) and prints what the tests compare.

usage: read_mesh.py tetgen PREFIX   |   read_mesh.py vtu FILE
Prints key=value lines: points, cells, volume (sum of signed volumes), min_volume, and one
count_<array>_<value>= line per value of each integer cell array (region from TetGen's attribute; region
and material from the .vtu); for each vector array of the .vtu (B) cell_<array>_components= and
cell_<array>_moment= (the sum over cells of the value dotted with the cell's centroid), and likewise
point_<array>_components= and point_<array>_moment= (dotted with the point); for TetGen also faces= and
marker_<m>= counts from PREFIX.face (read here directly, as meshio does not read face files) and
face_area_<m>= sums.
"""
import collections
import sys

import meshio
import numpy as np


def volumes(points, tets):
    a, b, c, d = (points[tets[:, k]] for k in range(4))
    return np.einsum("ij,ij->i", np.cross(b - a, c - a), d - a) / 6.0


def main():
    kind, name = sys.argv[1], sys.argv[2]
    if kind == "tetgen":
        mesh = meshio.read(name + ".node", file_format="tetgen")
    else:
        mesh = meshio.read(name, file_format="vtu")
    tets = mesh.cells_dict["tetra"]
    v = volumes(mesh.points, tets)
    print(f"points={len(mesh.points)}")
    print(f"cells={len(tets)}")
    print(f"volume={v.sum():.12g}")
    print(f"min_volume={v.min():.6g}")
    for key, blocks in mesh.cell_data.items():
        label = "region" if key == "tetgen:ref" else key
        if blocks[0].ndim > 1 and blocks[0].shape[1] > 1:  # a vector array: its moment about the cells' centroids
            centroids = mesh.points[tets].mean(axis=1)
            print(f"cell_{label}_components={blocks[0].shape[1]}")
            print(f"cell_{label}_moment={np.einsum('ij,ij->', blocks[0], centroids):.12g}")
            continue
        for value, n in sorted(collections.Counter(int(x) for x in blocks[0].ravel()).items()):
            print(f"count_{label}_{value}={n}")
    for key, values in mesh.point_data.items():
        print(f"point_{key}_components={values.shape[1] if values.ndim > 1 else 1}")
        print(f"point_{key}_moment={np.einsum('ij,ij->', values.reshape(len(mesh.points), -1), mesh.points):.12g}")
    if kind == "tetgen":
        with open(name + ".face") as f:
            count, _ = (int(x) for x in f.readline().split())
            rows = [list(map(int, f.readline().split())) for _ in range(count)]
        print(f"faces={count}")
        markers = collections.Counter(r[4] for r in rows)
        area = collections.defaultdict(float)
        p = mesh.points
        for r in rows:
            a, b, c = p[r[1] - 1], p[r[2] - 1], p[r[3] - 1]
            area[r[4]] += 0.5 * np.linalg.norm(np.cross(b - a, c - a))
        for m, n in sorted(markers.items()):
            print(f"marker_{m}={n}")
            print(f"face_area_{m}={area[m]:.12g}")


main()
