#!/usr/bin/env python3
"""Turns Google Benchmark's JSON output of blend_bench and present_bench into tables on
standard output and a bar chart in SVG.

Usage: report.py [--svg FILE] [--markdown] RESULTS.json [RESULTS.json ...]

With repetitions, the fastest repetition of each benchmark gives its time (the "min"
statistic the benchmarks add; else the median); counters that are not times (CPU per wall
time) come from the median repetition. Every ratio is of figures measured in the same run:
"x generic" is the generic blender's time at the same format and level over this row's
time, "x best peer" the fastest peer's time at the same level over this row's, "x floor"
this way's time over the MIT-SHM floor's on the same screen, "x headless" the program's loop
turn on screen over the same turn on the headless host. "server CPU/wall" is the X server's
CPU time over the wall time: the cores it kept busy. With vertical sync the frame rate is
the median repetition's, beside the refresh rate the host keeps ("x refresh").
"""

import argparse
import json
import sys

import report_chart as chart

NS_PER = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
# How the tables name a method, where not by the name the benchmarks give it; a method
# that is not one of the original five has its key beside its name: "AVX2 (F8)".
LABELS = {
    "5050": "50/50",
    "mmx": "MMX",
    "bltfast": "BltFast (keyed copy)",
    "simd": "SIMD",  # named for the instructions it ran with once the results are read
}
SCREEN_BYTES = 640 * 480 * 2
PEER_NAMES = {
    "sdl_key_alpha": "SDL2 blit, key + alpha",
    "sdl_key_alpha_rle": "SDL2 blit, key + alpha, RLE",
    "sdl_alpha": "SDL2 blit, alpha, no key",
    "pixman_premultiply_over_argb": "pixman premultiply a8r8g8b8 by the level, then OVER",
    "pixman_over_keyed_argb_solid_mask": "pixman OVER a8r8g8b8 (key transparent), solid a8 mask",
    "pixman_over_565_solid_mask": "pixman OVER r5g6b5, solid a8 mask, no key",
    "pixman_over_argb_premultiplied_once": "pixman OVER a8r8g8b8 premultiplied once: composite alone (one-off)",
}
# Rows that are not a frame's whole work: shown, but never the best peer or a target.
ONE_OFF = {"pixman_over_argb_premultiplied_once"}
PIXELS = 320 * 240
LEVEL_NAMES = {"130_F7": "130, F7 key"}
# The frame's parts in the order the frame runs them, whose they are, and what they are.
FRAME_PARTS = [
    ("copy_background", "program", "background copy (BltFast)"),
    ("blend", "program", "blend of the method"),
    ("text", "program", "text (GetDC, 2 x TextOut, ReleaseDC), lines unchanged"),
    ("copy_to_back_buffer", "program", "copy to back buffer (BltFast)"),
    ("flip_swap", "program", "flip: swap of the buffers (flip less the host's copy)"),
    ("host_present", "host", "headless host: copy of the flipped frame into its kept picture"),
]


def load(paths):
    """(Benchmark name -> (ns per iteration, entry, median entry), the methods): the fastest
    repetition where there are several; the methods as the benchmarks wrote the program's
    method table into their context, a list of {"name", "key", "original"} in its order."""
    results, mins, medians = {}, {}, {}
    methods = []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        if "methods" in data.get("context", {}):
            methods = json.loads(data["context"]["methods"])
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                print(f"note: {b['name']} was not measured: {b.get('error_message', '')}", file=sys.stderr)
                continue
            name = b.get("run_name", b["name"]).removesuffix("/real_time")
            ns = b["real_time"] * NS_PER[b.get("time_unit", "ns")]
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "min":
                    mins[name] = (ns, b)
                elif b.get("aggregate_name") == "median":
                    medians[name] = (ns, b)
            else:
                results.setdefault(name, (ns, b))
    out = {name: (ns, b, b) for name, (ns, b) in results.items()}
    for name, (ns, b) in medians.items():
        out[name] = (ns, b, b)
    for name, (ns, b) in mins.items():
        out[name] = (ns, b, medians.get(name, (ns, b))[1])
    if not methods:
        print("note: the results name no methods (no \"methods\" in their context)", file=sys.stderr)
    return out, methods


def split(results, kind):
    """Rows of one kind ("blend", "peer", "frame", "present", "onscreen", "headless", "vsync") as (name parts, ns,
    entry, median)."""
    return [(name.split("/")[1:], ns, b, med) for name, (ns, b, med) in results.items()
            if name.startswith(kind + "/")]


def ratio(numerator, denominator):
    return numerator / denominator if numerator is not None and denominator else None


def by_area(sizes):
    """Screen sizes such as "640x480", smallest first."""
    def area(size):
        w, _, h = size.partition("x")
        return int(w) * int(h) if w.isdigit() and h.isdigit() else 0
    return sorted(sizes, key=area)


def fmt_ratio(r):
    return f"{r:.2f}x" if r is not None else "-"


def fmt_wrong(b):
    wrong = b.get("wrong")
    return "not checked" if wrong is None or wrong < 0 else f"{wrong:,.0f}"


def fmt_server(med):
    server = med.get("server_cpu_per_wall")
    return "-" if server is None else f"{server:.3f}"


def picture_note(b):
    wrong = b.get("wrong")
    return f", picture wrong ({wrong:,.0f})" if wrong and wrong > 0 else ""


def table(headers, rows, left=1):
    widths = [max(len(str(h)), *(len(str(r[i])) for r in rows)) if rows else len(h) for i, h in enumerate(headers)]
    out = ["  ".join(str(h).ljust(w) for h, w in zip(headers, widths))]
    out.append("  ".join("-" * w for w in widths))
    for r in rows:
        out.append("  ".join(str(c).ljust(w) if i < left else str(c).rjust(w) for i, (c, w) in enumerate(zip(r, widths))))
    return "\n".join(out)


class Report:
    def __init__(self, results, methods):
        self.results = results
        # The vector blender's rows carry the instructions it ran with: "AVX-512", "AVX2", "SSE2" or "NEON".
        self.simd_isa = next((b.get("label") for name, (_, b, _) in results.items()
                              if name.startswith("blend/simd/") and b.get("label")), None)
        labels = dict(LABELS, **({"simd": self.simd_isa} if self.simd_isa else {}))
        self.methods = [m["name"] for m in methods]
        self.names = {m["name"]: labels.get(m["name"], m["name"]) + ("" if m["original"] else f" ({m['key']})")
                      for m in methods}
        self.blend = {(m, f, lv): (ns, b) for (m, f, lv), ns, b, _ in split(results, "blend")}
        # The methods with blender rows, in the table's order.
        self.blenders = [m for m in self.methods if any(key[0] == m for key in self.blend)]
        # F8 with each vector kernel forced: (instructions, format) -> ns.
        self.kernels = {(isa, f): ns for (isa, f), ns, _, _ in split(results, "kernels")}
        self.peers = {(p, f, lv): (ns, b) for (p, f, lv), ns, b, _ in split(results, "peer")}
        self.frame = {tuple(parts): ns for parts, ns, _, _ in split(results, "frame")}
        # Screen size -> way -> (ns, entry, median entry).
        self.present = {}
        for parts, ns, b, med in split(results, "present"):
            self.present.setdefault(parts[0], {})["/".join(parts[1:])] = (ns, b, med)
        self.onscreen, self.headless, self.vsync = {}, {}, {}
        for kind, rows in (("onscreen", self.onscreen), ("headless", self.headless), ("vsync", self.vsync)):
            for parts, ns, b, med in split(results, kind):
                rows.setdefault(parts[0], {})[parts[1]] = (ns, b, med)

    def label(self, method):
        return self.names.get(method, method)

    def time(self, table_, key):
        found = table_.get(key)
        return found[0] if found else None

    def generic(self, fmt, level):
        return self.time(self.blend, ("generic", fmt, level))

    def best_peer(self, level):
        times = [(ns, p) for (p, f, lv), (ns, _) in self.peers.items() if lv == level and p not in ONE_OFF]
        return min(times) if times else (None, None)

    # ---- blenders and peers ----

    def kernel_rows(self):
        """F8's kernels at level 130, against the generic blender and against AVX2."""
        order = [isa for isa in ("AVX-512", "AVX2", "SSE2", "NEON") if any(k[0] == isa for k in self.kernels)]
        rows = []
        for fmt in ["16", "15", "24", "32"]:
            for isa in order:
                ns = self.kernels.get((isa, fmt))
                if ns is not None:
                    rows.append([isa, fmt, f"{ns:,.0f}", fmt_ratio(ratio(self.generic(fmt, "130"), ns)),
                                 fmt_ratio(ratio(self.kernels.get(("AVX2", fmt)), ns))])
        return rows

    def blend_rows(self):
        order = self.blenders
        levels = ["128", "130", "fade", "130_F7"]
        rows = []
        for level in levels:
            best, _ = self.best_peer(level)
            for fmt in ["16", "15", "24", "32"]:
                for m in order:
                    ns = self.time(self.blend, (m, fmt, level))
                    if ns is None:
                        continue
                    peer = fmt_ratio(ratio(best, ns)) if fmt == "16" else "-"
                    rows.append([self.label(m), fmt, LEVEL_NAMES.get(level, level), f"{ns:,.0f}", f"{PIXELS / ns * 1e3:,.0f}",
                                 fmt_ratio(ratio(self.generic(fmt, level), ns)), peer, "", ""])
            for p in PEER_NAMES:
                found = self.peers.get((p, "16", level))
                if not found:
                    continue
                ns, b = found
                diff = f"{b.get('max_red', 0):.0f}/{b.get('max_green', 0):.0f}/{b.get('max_blue', 0):.0f}"
                rows.append([PEER_NAMES[p], "16", level, f"{ns:,.0f}", f"{PIXELS / ns * 1e3:,.0f}",
                             fmt_ratio(ratio(self.generic("16", level), ns)), fmt_ratio(ratio(best, ns)),
                             f"{b.get('differing', 0):,.0f}", diff])
        return rows

    # ---- the frame on the headless host ----

    def part(self, key, method):
        if key == "blend":
            return self.frame.get(("part", "blend_" + method))
        if key == "flip_swap":
            flip, host = self.frame.get(("part", "flip")), self.frame.get(("part", "host_present"))
            return max(flip - host, 0.0) if flip is not None and host is not None else None
        return self.frame.get(("part", key))

    def frame_rows(self):
        rows = []
        for m in self.methods:
            ns = self.frame.get(("whole", m))
            if ns is None:
                continue
            parts = [self.part(key, m) for key, _, _ in FRAME_PARTS]
            total = sum(parts) if None not in parts else None
            rows.append([self.label(m), f"{1e9 / ns:,.0f}", f"{ns:,.0f}"] +
                        [f"{p:,.0f}" if p is not None else "-" for p in parts] +
                        [f"{total:,.0f}" if total else "-", f"{ns - total:,.0f}" if total else "-",
                         fmt_ratio(ratio(total, ns))])
        return rows

    def part_rows(self):
        rows = []
        copy = self.frame.get(("part", "copy_background"))
        for key, owner, label in FRAME_PARTS:
            for m in (self.methods if key == "blend" else [None]):
                ns = self.part(key, m)
                if ns is None:
                    continue
                what = f"blend: {self.label(m)}" if m else label
                rows.append([what, owner, f"{ns:,.0f}", fmt_ratio(ratio(ns, copy))])
        changed = self.frame.get(("part", "text_changed"))
        if changed:
            rows.append(["text with a new frame-rate line (once a second)", "program", f"{changed:,.0f}",
                         fmt_ratio(ratio(changed, copy))])
        flip = self.frame.get(("part", "flip"))
        if flip:
            rows.append(["flip as called (swap + the host's copy)", "both", f"{flip:,.0f}", fmt_ratio(ratio(flip, copy))])
        return rows

    def step_rows(self, method):
        """The frame of a method step by step against each step's limit: (step, ns, limit ns) and, last,
        the frame without its blend (the whole frame less the blend step) against the sum of the limits.
        A full-screen copy's limit is one copy of its bytes, the flip's the host's part of it (its swap
        costs nothing), the keyed copy's the plain copy of the same rectangle; the text and the other
        blends are the frame's own work, counted at their own time."""
        copy = self.frame.get(("limit", "copy_screen_bytes"))
        whole, blend = self.frame.get(("whole", method)), self.part("blend", method)
        text = self.frame.get(("part", "text"))
        flip = self.frame.get(("part", "flip"))
        blend_limit = self.frame.get(("limit", "copy_logo_plain")) if method == "bltfast" else None
        steps = [("background copy (BltFast)", self.part("copy_background", None), copy),
                 (f"blend: {self.label(method)}", blend, blend_limit),
                 ("text, two lines from kept ink", text, None),
                 ("copy to the back buffer (BltFast)", self.part("copy_to_back_buffer", None), copy),
                 ("flip (swap, and the headless host's copy)", flip, copy)]
        if None in (copy, whole, blend, text, flip) or None in [ns for _, ns, _ in steps]:
            return []
        without = [(what, ns, lim if lim is not None else ns) for what, ns, lim in steps if not what.startswith("blend")]
        return steps + [("frame without the blend (whole frame less the blend)", whole - blend,
                         sum(lim for _, _, lim in without))]

    def step_table(self, method):
        rows = []
        for what, ns, limit in self.step_rows(method):
            rows.append([what, f"{ns / 1e3:,.1f}", f"{limit / 1e3:,.1f}" if limit else "-",
                         fmt_ratio(ratio(ns, limit)) if limit else "-"])
        return rows

    # ---- showing frames on an X display ----

    def floor(self, size):
        found = self.present.get(size, {}).get("floor_xshm_put")
        return found[0] if found else None

    def present_rows(self, size):
        floor = self.floor(size)
        rows = []
        for name, (ns, b, med) in sorted(self.present[size].items(), key=lambda kv: kv[1][0]):
            if b.get("label"):
                name += f" ({b['label']})"
            rows.append([name, f"{1e9 / ns:,.0f}", f"{ns / 1e3:,.0f}", fmt_ratio(ratio(ns, floor)),
                         f"{med.get('cpu_us', 0):,.0f}", f"{med.get('cpu_per_wall', 0):.2f}", fmt_server(med),
                         fmt_wrong(b)])
        return rows

    def headless_time(self, size, method):
        return self.headless.get(size, {}).get(method, (None,))[0]

    def onscreen_rows(self, size):
        ways = self.onscreen[size]
        generic = ways.get("generic", (None,))[0]
        rows = []
        for m in self.methods:
            if m not in ways:
                continue
            ns, b, med = ways[m]
            headless = self.headless_time(size, m)
            rows.append([self.label(m), f"{1e9 / ns:,.0f}", f"{ns / 1e3:,.0f}", fmt_ratio(ratio(generic, ns)),
                         f"{headless / 1e3:,.0f}" if headless else "-", fmt_ratio(ratio(ns, headless)),
                         f"{med.get('cpu_us', 0):,.0f}", f"{med.get('cpu_per_wall', 0):.2f}", fmt_server(med),
                         fmt_wrong(b)])
        return rows

    def vsync_figures(self, size):
        """Method -> (frames/s of the median repetition, refresh rate, entry, median entry)."""
        out = {}
        for m in self.methods:
            if m in self.vsync.get(size, {}):
                _, b, med = self.vsync[size][m]
                ns = med["real_time"] * NS_PER[med.get("time_unit", "ns")]
                out[m] = (1e9 / ns, med.get("refresh_hz"), b, med)
        return out

    def vsync_rows(self, size):
        return [[self.label(m), f"{fps:.2f}", f"{refresh:.2f}" if refresh else "-",
                 f"{fps / refresh:.3f}x" if refresh else "-", f"{med.get('cpu_us', 0):,.0f}",
                 f"{med.get('cpu_per_wall', 0):.3f}", fmt_server(med), fmt_wrong(b)]
                for m, (fps, refresh, b, med) in self.vsync_figures(size).items()]

    # ---- targets ----

    def targets(self):
        """(what, measured, target, at least?, how it is shown) per target; measured None when not measured."""
        g = self.generic("16", "130")
        mmx = self.time(self.blend, ("mmx", "16", "130"))
        simd = self.time(self.blend, ("simd", "16", "130"))
        peer = lambda p: self.time(self.peers, (p, "16", "130"))
        # The five methods' arithmetic is fixed: what they gain on each other and on the
        # peers is the algorithms' and the processor's, reported and not targeted.
        rows = [
            ("MMX vs generic", ratio(g, mmx), None, True),
            ("advanced vs generic", ratio(g, self.time(self.blend, ("advanced", "16", "130"))), None, True),
            ("50/50 vs generic", ratio(g, self.time(self.blend, ("5050", "16", "130"))), None, True),
            ("MMX vs SDL2 key + alpha blit (no RLE)", ratio(peer("sdl_key_alpha"), mmx), None, True),
            ("MMX vs pixman premultiply by the level + OVER a8r8g8b8, per frame",
             ratio(peer("pixman_premultiply_over_argb"), mmx), None, True),
            ("MMX vs pixman OVER r5g6b5 + solid mask", ratio(peer("pixman_over_565_solid_mask"), mmx), None, True),
            ("MMX vs SDL2 RLE key + alpha blit", ratio(peer("sdl_key_alpha_rle"), mmx), None, True),
            ("MMX vs pixman OVER a8r8g8b8 + solid mask (one composite)",
             ratio(peer("pixman_over_keyed_argb_solid_mask"), mmx), None, True),
            ("MMX vs pixman composite alone, premultiplied once (one-off)",
             ratio(peer("pixman_over_argb_premultiplied_once"), mmx), None, True),
        ]
        g_all = self.generic("16", "130_F7")
        for m in ["mmx", "advanced", "5050"]:
            rows.append((f"{self.label(m)} vs generic, every pixel blended (key 0xFFFE)",
                         ratio(g_all, self.time(self.blend, (m, "16", "130_F7"))), None, True))
        # F8 is ours: held to what AVX2 (or AVX-512) does with the generic arithmetic (SSE2 and NEON
        # only reported).
        f8, avx2 = self.label("simd"), self.simd_isa in ("AVX2", "AVX-512")
        rows += [
            (f"{f8} vs the MMX blend", ratio(mmx, simd), 4.0 if avx2 else None, True),
            (f"{f8} vs pixman premultiply by the level + OVER a8r8g8b8, per frame",
             ratio(peer("pixman_premultiply_over_argb"), simd), 5.0 if avx2 else None, True),
            (f"{f8} vs generic", ratio(g, simd), None, True),
            (f"{f8} vs generic, every pixel blended (key 0xFFFE)",
             ratio(g_all, self.time(self.blend, ("simd", "16", "130_F7"))), None, True),
            (f"{f8} vs SDL2 key + alpha blit (no RLE)", ratio(peer("sdl_key_alpha"), simd), None, True),
            (f"{f8} vs SDL2 RLE key + alpha blit", ratio(peer("sdl_key_alpha_rle"), simd), None, True),
            (f"{f8} vs pixman OVER r5g6b5 + solid mask", ratio(peer("pixman_over_565_solid_mask"), simd), None, True),
        ]
        # The stand-in's copies are ours: each within 1.1x one copy of the same bytes.
        limit = self.frame.get(("limit", "copy_screen_bytes"))
        for key, label in (("copy_background", "background copy (BltFast)"),
                           ("copy_to_back_buffer", "copy to the back buffer (BltFast)"),
                           ("host_present", "headless host's copy of the flipped frame (the flip's copy)")):
            rows.append((f"{label} / one copy of its {SCREEN_BYTES:,} bytes", ratio(self.frame.get(("part", key)), limit),
                         1.1, False))
        # Flipped again and again, the host's copy reads the two buffers in turn: twice the memory.
        rows.append((f"flip as called, buffers swapped every call (swap + the host's copy) / one copy of {SCREEN_BYTES:,} bytes",
                     ratio(self.frame.get(("part", "flip")), limit), None, False))
        rows.append(("keyed BltFast of the logo (F1) / plain BltFast of the same rectangle",
                     ratio(self.part("blend", "bltfast"), self.frame.get(("limit", "copy_logo_plain"))), 2.0, False))
        for m in ("mmx", "bltfast"):
            steps = self.step_rows(m)
            total = steps[-1] if steps else None
            rows.append((f"{self.label(m)} frame without the blend / the sum of its steps' limits",
                         ratio(total[1], total[2]) if total else None, 1.15, False))
        rows.append(("text of the frame / one full-screen BltFast (background copy)",
                     ratio(self.frame.get(("part", "text")), self.frame.get(("part", "copy_background"))), 0.25, False))

        small = self.present.get("640x480", {})
        host_ns = small.get("sdl_host", (None,))[0]
        rows.append(("SDL2 host's present at 640 x 480 / MIT-SHM floor", ratio(host_ns, self.floor("640x480")), 3.0, False))
        on = self.onscreen.get("640x480", {})
        on_time = lambda m: on.get(m, (None,))[0]
        rows.append(("on screen, MMX frames/s / generic frames/s", ratio(on_time("generic"), on_time("mmx")), 1.25, True))
        for size in by_area(self.onscreen):
            ways = self.onscreen[size]
            for m in self.methods:
                if m in ways:
                    rows.append((f"on screen at {size}, {self.label(m)}: loop turn / headless turn",
                                 ratio(ways[m][0], self.headless_time(size, m)), 1.05, False))
            mmx_lead = ratio(ways.get("generic", (None,))[0], ways.get("mmx", (None,))[0])
            headless_lead = ratio(self.headless_time(size, "generic"), self.headless_time(size, "mmx"))
            rows.append((f"on screen at {size}: MMX/generic / headless MMX/generic", ratio(mmx_lead, headless_lead),
                         0.95, True))
            active = [(med.get("cpu_per_wall"), self.label(m)) for m, (_, _, med) in ways.items()]
            server = [(med.get("server_cpu_per_wall"), self.label(m)) for m, (_, _, med) in ways.items()]
            for what, figures, target in (("program", active, 1.05), ("X server", server, 0.1)):
                figures = [f for f in figures if f[0] is not None]
                worst = max(figures) if figures else (None, "")
                rows.append((f"on screen at {size}: {what}'s cores while active, worst: {worst[1]}", worst[0],
                             target, False, "number"))
        for size in by_area(self.vsync):
            figures = self.vsync_figures(size)
            off = [(abs(fps / refresh - 1), self.label(m)) for m, (fps, refresh, _, _) in figures.items() if refresh]
            worst = max(off) if off else (None, "")
            rows.append((f"with vertical sync at {size}: frames/s off the refresh rate, furthest: {worst[1]}",
                         worst[0], 0.02, False, "number"))
            active = [(med.get("cpu_per_wall"), self.label(m)) for m, (_, _, _, med) in figures.items()
                      if med.get("cpu_per_wall") is not None]
            worst = max(active) if active else (None, "")
            rows.append((f"with vertical sync at {size}: program's cores while active, worst: {worst[1]}", worst[0],
                         0.05, False, "number"))
        cpu = [(med.get("cpu_per_wall"), f"on screen, {self.label(m)}") for m, (_, _, med) in on.items()]
        if "sdl_host" in small:
            cpu.append((small["sdl_host"][2].get("cpu_per_wall"), "SDL2 host's present"))
        cpu = [c for c in cpu if c[0] is not None]
        worst = max(cpu) if cpu else (None, "")
        rows.append((f"CPU (all threads) / wall time per presented frame, worst: {worst[1]}", worst[0], 1.2, False,
                     "number"))
        for size, ways in ((z, self.present[z]) for z in by_area(self.present)):
            if size == "640x480" or "sdl_host" not in ways:
                continue
            others = [ns for name, (ns, _, _) in ways.items() if name not in ("sdl_host", "floor_xshm_put")]
            wrong = ways["sdl_host"][1].get("wrong")
            # A way showing the wrong picture may be fast for it: its speed then proves nothing.
            rows.append((f"SDL2 host's present at {size} / fastest SDL2 way there",
                         ratio(ways["sdl_host"][0], min(others, default=None)), 1.1, False,
                         "ratio, picture wrong" if wrong and wrong > 0 else "ratio"))
            rows.append((f"SDL2 host's picture at {size}: wrong places (block centres, bars)",
                         None if wrong is None or wrong < 0 else wrong, 0, False, "count"))
        return [r if len(r) == 5 else r + ("ratio",) for r in rows]

    def target_rows(self):
        out = []
        for what, value, target, at_least, kind in self.targets():
            unit = "" if kind in ("count", "number") else "x"
            shown = "-" if value is None else f"{value:,.0f}" if kind == "count" else f"{value:.2f}{unit}"
            if value is None:
                out.append([what, shown, "", "not measured"])
            elif target is None:
                out.append([what, shown, "for reference", ""])
            else:
                met = value >= target if at_least else value <= target
                goal = f"{target}{unit}"
                verdict = "met" if met else "MISSED"
                if kind == "ratio, picture wrong":
                    verdict = "MISSED: the picture is wrong"
                out.append([what, shown, ("at least " if at_least else "at most ") + goal, verdict])
        return out

    def text(self):
        parts = [
            "Blenders and peers (5-6-5 peers on the same pixels; ns per call of the 320 x 240 rectangle)",
            table(["method", "format", "level", "ns/call", "Mpixels/s", "x generic", "x best peer",
                   "differing px", "max diff r/g/b"], self.blend_rows(), left=3),
            "",
            "F8 with each vector kernel this processor runs, forced in turn (level 130, keyed logo)",
            table(["kernel", "format", "ns/call", "x generic", "x AVX2"], self.kernel_rows(), left=2),
            "",
            "Whole frame on the headless host (5-6-5, the fade as the frame runs it), ns; the parts measured",
            "one by one: host copy is the headless host's, the others and the rest (frame-rate line, level step,",
            "calls between the parts) the program's",
            table(["method", "frames/s", "whole", "bg copy", "blend", "text", "to back", "flip swap", "host copy",
                   "parts", "rest", "parts / whole"], self.frame_rows()),
            "",
            table(["frame part", "whose", "ns", "x BltFast"], self.part_rows(), left=2),
        ]
        copy = self.frame.get(("limit", "copy_screen_bytes"))
        if copy:
            parts += ["", f"Steps of the frame against their limits, us (one copy of the {SCREEN_BYTES:,} bytes: {copy / 1e3:,.1f};"
                      " the text and the other blends counted at their own time)"]
            for m in ("mmx", "bltfast", "simd"):
                rows = self.step_table(m)
                if rows:
                    parts += [table([f"{self.label(m)} frame", "us", "limit us", "ratio"], rows)]
        for size in by_area(self.present):
            parts += ["", f"Showing one 640 x 480 5-6-5 frame on a {size} X screen (Xvfb, no window manager; wall-clock)",
                      table(["way", "frames/s", "us/frame", "x floor", "CPU us/frame", "CPU/wall", "server CPU/wall",
                   "wrong"],
                            self.present_rows(size))]
        for size in by_area(self.onscreen):
            parts += ["", f"The whole program on the SDL2 host, on a {size} X screen, and the same loop turn on the"
                      " headless host (in the same run)",
                      table(["method", "frames/s", "us/frame", "x generic", "headless us", "x headless",
                             "CPU us/frame", "CPU/wall", "server CPU/wall", "wrong"], self.onscreen_rows(size))]
        for size in by_area(self.vsync):
            parts += ["", f"The whole program on the SDL2 host with vertical sync, on a {size} X screen",
                      table(["method", "frames/s", "refresh", "x refresh", "CPU us/frame", "CPU/wall",
                             "server CPU/wall", "wrong"], self.vsync_rows(size))]
        parts += ["", "Targets (blenders: 5-6-5, keyed logo, level 130)",
                  table(["what", "measured", "target", ""], self.target_rows())]
        return "\n".join(parts)

    def markdown(self):
        """The ratios alone, as Markdown tables: times differ between machines."""
        def md(headers, rows):
            lines = ["| " + " | ".join(headers) + " |", "|" + "---|" * len(headers)]
            lines += ["| " + " | ".join(str(c) for c in r) + " |" for r in rows]
            return "\n".join(lines)

        blend = [[r[0], r[1], r[2], r[5], r[6], r[7] or "", r[8] or ""] for r in self.blend_rows()
                 if r[2] in ("130", LEVEL_NAMES["130_F7"])]
        out = [md(["method", "format", "level", "x generic", "x best peer", "differing px", "max diff r/g/b"], blend),
               md(["F8 kernel", "format", "x generic", "x AVX2"], [[r[0], r[1], r[3], r[4]] for r in self.kernel_rows()]),
               md(["frame part", "whose", "ns", "x BltFast"], self.part_rows())]
        for size in by_area(self.present):
            out.append(md([f"way ({size})", "x floor", "CPU/wall", "server CPU/wall", "wrong"],
                          [[r[0], r[3], r[5], r[6], r[7]] for r in self.present_rows(size)]))
        for size in by_area(self.onscreen):
            out.append(md([f"on screen ({size})", "frames/s", "x generic", "x headless", "CPU/wall", "server CPU/wall"],
                          [[r[0], r[1], r[3], r[5], r[7], r[8]] for r in self.onscreen_rows(size)]))
        for size in by_area(self.vsync):
            out.append(md([f"with vertical sync ({size})", "frames/s", "x refresh", "CPU/wall", "server CPU/wall"],
                          [[r[0], r[1], r[3], r[5], r[6]] for r in self.vsync_rows(size)]))
        out.append(md(["what", "measured", "target", ""], self.target_rows()))
        return "\n\n".join(out)

    def svg(self):
        bars = []  # (section, label, value, colour, note)
        best, _ = self.best_peer("130")
        blend_section = "Blend at level 130, Mpixels/s (more is faster)"
        for fmt in ["16", "15", "24", "32"]:
            for m in self.blenders:
                ns = self.time(self.blend, (m, fmt, "130"))
                if ns:
                    note = fmt_ratio(ratio(self.generic(fmt, "130"), ns)) + " generic"
                    bars.append((blend_section, f"{self.label(m)}, format {fmt}", PIXELS / ns * 1e3,
                                 "#2b6cb0" if fmt == "16" else "#90b4dc", note))
        for p in PEER_NAMES:
            ns = self.time(self.peers, (p, "16", "130"))
            if ns:
                note = fmt_ratio(ratio(self.generic("16", "130"), ns)) + " generic"
                bars.append((blend_section, PEER_NAMES[p], PIXELS / ns * 1e3, "#cbd5e0" if p in ONE_OFF else "#dd6b20",
                             note + (", not a frame's work" if p in ONE_OFF else "")))
        for m in self.methods:
            ns = self.frame.get(("whole", m))
            if ns:
                bars.append(("Whole frame on the headless host, frames/s", self.label(m), 1e9 / ns, "#38a169", ""))
        copy = self.frame.get(("part", "copy_background"))
        for key, owner, label in FRAME_PARTS:
            ns = self.part(key, "mmx")
            if ns is not None:
                bars.append(("Parts of the MMX frame on the headless host, us", f"{label.split(' (')[0]} ({owner})",
                             ns / 1e3, "#38a169" if owner == "program" else "#a0aec0",
                             fmt_ratio(ratio(ns, copy)) + " BltFast"))
        for size in by_area(self.present):
            floor = self.floor(size)
            for name, (ns, b, med) in sorted(self.present[size].items(), key=lambda kv: kv[1][0]):
                note = (fmt_ratio(ratio(ns, floor)) + " floor, " if floor else "") + \
                       f"CPU/wall {med.get('cpu_per_wall', 0):.2f}" + picture_note(b)
                colour = "#2f855a" if name == "floor_xshm_put" else "#d69e2e" if name == "sdl_host" else "#718096"
                label = name.replace("/", " ") + (f" ({b['label']})" if b.get("label") else "")
                bars.append((f"Showing a frame on a {size} X screen, frames/s", label, 1e9 / ns,
                             colour, note))
        for size in by_area(self.onscreen):
            generic = self.onscreen[size].get("generic", (None,))[0]
            for m in self.methods:
                if m in self.onscreen[size]:
                    ns, b, med = self.onscreen[size][m]
                    bars.append((f"The whole program on screen ({size}), frames/s", self.label(m), 1e9 / ns, "#805ad5",
                                 fmt_ratio(ratio(generic, ns)) + " generic, " +
                                 fmt_ratio(ratio(ns, self.headless_time(size, m))) + " headless, " +
                                 f"CPU/wall {med.get('cpu_per_wall', 0):.2f}, server {fmt_server(med)}" +
                                 picture_note(b)))

        return chart.draw(bars, self.target_rows())

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--svg", help="write the bar chart here")
    parser.add_argument("--markdown", action="store_true", help="print only the ratios, as Markdown tables")
    parser.add_argument("results", nargs="+")
    args = parser.parse_args()
    report = Report(*load(args.results))
    print(report.markdown() if args.markdown else report.text())
    if args.svg:
        with open(args.svg, "w") as f:
            f.write(report.svg())
        print(f"\nchart: {args.svg}")


if __name__ == "__main__":
    main()
