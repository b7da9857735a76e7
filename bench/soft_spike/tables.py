#!/usr/bin/env python3
"""Turns the output of run.sh into the Markdown tables of README.md.
   tables.py RESULTS.txt"""
import math, re, sys
from collections import defaultdict

runs = []  # dicts: device, h, mu, formulation, fields..., probes [(p, element, vertexmean, exact)]
cur = None
for line in open(sys.argv[1]):
    w = line.split()
    if not w:
        continue
    if w[0] == "==":
        head = dict(x.split("=") for x in w[1:])
    elif w[0] == "run":
        cur = dict(head)
        cur.update(dict(x.split("=") for x in w[1:]))
        cur["probes"] = []
        runs.append(cur)
    elif w[0] == "probe":
        v = [float(x) for x in w[1:4]]
        el = [float(x) for x in w[5:8]]
        vm = [float(x) for x in w[9:12]] if len(w) > 9 else el
        ex = [float(x) for x in w[13:16]] if len(w) > 13 else None
        cur["probes"].append((v, el, vm, ex))

def err(a, b):
    return 100 * math.dist(a, b) / math.hypot(*b)

def sphere_rows(mu):
    print(f"\n**Sphere, mu_r = {mu}** (closed form inside {2/(float(mu)+2):.5f} T)\n")
    print("| h | elements | formulation | unknowns | iterations | solve s | total s | centre | magnet mean | inside max (r <= 0.03) | outside max, vertex mean (1.5-3 a) | outside max, element |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in runs:
        if r["device"] != "sphere" or r["mu"] != mu:
            continue
        ins = [p for p in r["probes"] if math.hypot(*p[0]) <= 0.0301]
        out = [p for p in r["probes"] if 0.074 < math.hypot(*p[0]) < 0.151]
        centre = err(ins[0][2], ins[0][3])
        bin_ = 2 / (float(mu) + 2)
        mean = 100 * (float(r["magnet_mean_Bz"]) - bin_) / bin_
        imax = max(err(p[2], p[3]) for p in ins)
        omax = max(err(p[2], p[3]) for p in out)
        oel = max(err(p[1], p[3]) for p in out)
        sc = ins[0][2][2] - ins[0][3][2]
        print(f"| {r['h']} | {r['elements']} | {r['formulation']} | {r['unknowns']} | {r['iterations']} | "
              f"{float(r['solve_s']):.2f} | {float(r['total_s']):.2f} | {'+' if sc >= 0 else '-'}{centre:.2f} % | "
              f"{mean:+.2f} % | {imax:.2f} % | {omax:.2f} % | {oel:.2f} % |")

def cube_rows():
    cube = [r for r in runs if r["device"] == "cube"]
    if not cube:
        return
    pts = [p[0] for p in cube[0]["probes"]]
    print("\n**Cube magnet, mu_r = 10**: B_z (T) at the probes; ours = vertex-mean interpolation, GetDP = element value\n")
    print("| h | elements | formulation | iterations | total s | " + " | ".join(f"({p[0]:g}, {p[1]:g}, {p[2]:g})" for p in pts) + " |")
    print("|---|---|---|---|---|" + "---|" * len(pts))
    for r in sorted(cube, key=lambda r: (r["formulation"], -float(r["h"]))):
        vals = " | ".join(f"{p[2][2]:.4f}" for p in r["probes"])
        print(f"| {r['h']} | {r['elements']} | {r['formulation']} | {r.get('iterations', '-')} | "
              f"{float(r['total_s']):.2f} | {vals} |")

for mu in ("1", "10", "1000"):
    sphere_rows(mu)
cube_rows()

def cube_element_check():
    cube = {(r["formulation"], r["h"]): r for r in runs if r["device"] == "cube"}
    hs = [h for (f, h) in cube if f == "getdp-edge-tree"]
    if not hs:
        return
    print("\n**Cube, ours against GetDP on the same meshes**: element B_z (T) at the probes, ours edge / GetDP\n")
    pts = [p[0] for p in cube[("getdp-edge-tree", hs[0])]["probes"]]
    print("| h | " + " | ".join(f"({p[0]:g}, {p[1]:g}, {p[2]:g})" for p in pts) + " | max rel. diff |")
    print("|---|" + "---|" * (len(pts) + 1))
    for h in hs:
        g, e = cube[("getdp-edge-tree", h)], cube.get(("edge", h))
        if not e:
            continue
        cells = [f"{a[1][2]:.4f} / {b[1][2]:.4f}" for a, b in zip(e["probes"], g["probes"])]
        d = max(abs(a[1][2] - b[1][2]) / max(abs(b[1][2]), 1e-12) for a, b in zip(e["probes"], g["probes"]))
        print(f"| {h} | " + " | ".join(cells) + f" | {100 * d:.2f} % |")

cube_element_check()
