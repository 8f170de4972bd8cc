#!/usr/bin/env python3
"""Turns Google Benchmark's JSON output of blend_bench and present_bench into one table on
standard output and a bar chart in SVG.

Usage: report.py [--svg FILE] [--markdown] RESULTS.json [RESULTS.json ...]

With repetitions, the fastest repetition of each benchmark is used (the "min" statistic the
benchmarks add; else the median). Ratios are of times measured in
the same run: "x generic" is the generic blender's time at the same format and level over
this row's time, "x best peer" the fastest peer's time at the same level over this row's.
"""

import argparse
import json
import sys
from xml.sax.saxutils import escape

NS_PER = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
METHOD_NAMES = {
    "5050": "50/50",
    "generic": "generic",
    "advanced": "advanced",
    "mmx": "MMX",
    "bltfast": "BltFast (keyed copy)",
}
PEER_NAMES = {
    "sdl_key_alpha": "SDL2 blit, key + alpha",
    "sdl_key_alpha_rle": "SDL2 blit, key + alpha, RLE",
    "sdl_alpha": "SDL2 blit, alpha, no key",
    "pixman_over_keyed_argb": "pixman OVER a8r8g8b8 (key transparent)",
    "pixman_over_565_solid_mask": "pixman OVER r5g6b5, solid a8 mask, no key",
}
PIXELS = 320 * 240
LEVEL_NAMES = {"130_F7": "130, F7 key"}


def load(paths):
    """Benchmark name -> (ns per iteration, entry), the fastest repetition where there are some."""
    results, aggregates = {}, {}
    preference = {"min": 0, "median": 1}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                print(f"note: {b['name']} was not measured: {b.get('error_message', '')}", file=sys.stderr)
                continue
            name = b.get("run_name", b["name"]).removesuffix("/real_time")
            ns = b["real_time"] * NS_PER[b.get("time_unit", "ns")]
            if b.get("run_type") == "aggregate":
                rank = preference.get(b.get("aggregate_name"))
                if rank is not None and (name not in aggregates or rank < aggregates[name][0]):
                    aggregates[name] = (rank, ns, b)
            else:
                results.setdefault(name, (ns, b))
    results.update({name: (ns, b) for name, (_, ns, b) in aggregates.items()})
    return results


def split(results, kind):
    """Rows of one kind ("blend", "peer", "frame", "present") as (name parts, ns, entry)."""
    return [(name.split("/")[1:], ns, b) for name, (ns, b) in results.items() if name.startswith(kind + "/")]


def ratio(numerator, denominator):
    return numerator / denominator if numerator and denominator else None


def fmt_ratio(r):
    return f"{r:.2f}x" if r is not None else "-"


def table(headers, rows):
    widths = [max(len(str(h)), *(len(str(r[i])) for r in rows)) if rows else len(h) for i, h in enumerate(headers)]
    out = ["  ".join(str(h).ljust(w) for h, w in zip(headers, widths))]
    out.append("  ".join("-" * w for w in widths))
    for r in rows:
        out.append("  ".join(str(c).ljust(w) if i < 3 else str(c).rjust(w) for i, (c, w) in enumerate(zip(r, widths))))
    return "\n".join(out)


class Report:
    def __init__(self, results):
        self.results = results
        self.blend = {(m, f, lv): (ns, b) for (m, f, lv), ns, b in split(results, "blend")}
        self.peers = {(p, f, lv): (ns, b) for (p, f, lv), ns, b in split(results, "peer")}
        self.frame = {tuple(parts): ns for parts, ns, _ in split(results, "frame")}
        self.present = {"/".join(parts): (ns, b) for parts, ns, b in split(results, "present")}

    def time(self, table_, key):
        found = table_.get(key)
        return found[0] if found else None

    def generic(self, fmt, level):
        return self.time(self.blend, ("generic", fmt, level))

    def best_peer(self, level):
        times = [(ns, p) for (p, f, lv), (ns, _) in self.peers.items() if lv == level]
        return min(times) if times else (None, None)

    def blend_rows(self):
        order = ["5050", "generic", "advanced", "mmx"]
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
                    rows.append([METHOD_NAMES[m], fmt, LEVEL_NAMES.get(level, level), f"{ns:,.0f}", f"{PIXELS / ns * 1e3:,.0f}",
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

    def frame_rows(self):
        copies = [self.frame.get(("part", "copy_background")), self.frame.get(("part", "copy_to_back_buffer"))]
        rows = []
        for m in ["bltfast", "5050", "generic", "advanced", "mmx"]:
            ns = self.frame.get(("whole", m))
            blend = self.frame.get(("part", "blend_" + m))
            if ns is None:
                continue
            base = sum(copies) + blend if None not in copies and blend else None
            rows.append([METHOD_NAMES[m], f"{1e9 / ns:,.0f}", f"{ns:,.0f}", f"{blend:,.0f}" if blend else "-",
                         fmt_ratio(ratio(ns, base))])
        return rows

    def part_rows(self):
        names = [("copy_background", "background copy (BltFast)"), ("copy_to_back_buffer", "copy to back buffer (BltFast)"),
                 ("text", "text (GetDC, 2 x TextOut, ReleaseDC)"), ("flip", "flip (Present to the host)")]
        return [[label, f"{self.frame[('part', key)]:,.0f}"] for key, label in names if ("part", key) in self.frame]

    def present_rows(self):
        rows = []
        for name, (ns, b) in sorted(self.present.items(), key=lambda kv: kv[1][0]):
            wrong = b.get("wrong")
            rows.append([name, f"{1e9 / ns:,.0f}", f"{ns / 1e3:,.0f}",
                         "not checked" if wrong is None or wrong < 0 else f"{wrong:,.0f}"])
        return rows

    def targets(self):
        g = self.generic("16", "130")
        mmx = self.time(self.blend, ("mmx", "16", "130"))
        adv = self.time(self.blend, ("advanced", "16", "130"))
        half = self.time(self.blend, ("5050", "16", "130"))
        sdl = self.time(self.peers, ("sdl_key_alpha", "16", "130"))
        rle = self.time(self.peers, ("sdl_key_alpha_rle", "16", "130"))
        pix = self.time(self.peers, ("pixman_over_keyed_argb", "16", "130"))
        pix_mask = self.time(self.peers, ("pixman_over_565_solid_mask", "16", "130"))
        copies = [self.frame.get(("part", "copy_background")), self.frame.get(("part", "copy_to_back_buffer")),
                  self.frame.get(("part", "blend_mmx"))]
        whole = self.frame.get(("whole", "mmx"))
        frame_cost = ratio(whole, sum(copies)) if None not in copies else None
        rows = [
            ("MMX vs generic", ratio(g, mmx), 1.7, True),
            ("advanced vs generic", ratio(g, adv), 1.3, True),
            ("50/50 vs generic", ratio(g, half), 3.0, True),
            ("MMX vs SDL2 key + alpha blit (no RLE)", ratio(sdl, mmx), 5.0, True),
            ("MMX vs pixman OVER a8r8g8b8 (key transparent)", ratio(pix, mmx), 3.0, True),
            ("MMX vs pixman OVER r5g6b5 + solid mask", ratio(pix_mask, mmx), 3.0, True),
            ("MMX vs SDL2 RLE key + alpha blit (stretch)", ratio(rle, mmx), 1.0, True),
            ("whole MMX frame / (2 copies + MMX blend)", frame_cost, 2.0, False),
        ]
        g_all = self.generic("16", "130_F7")
        for m in ["mmx", "advanced", "5050"]:
            rows.append((f"{METHOD_NAMES[m]} vs generic, every pixel blended (key 0xFFFE)",
                         ratio(g_all, self.time(self.blend, (m, "16", "130_F7"))), None, True))
        out = []
        for what, value, target, at_least in rows:
            if value is None:
                out.append([what, "-", "", "not measured"])
                continue
            if target is None:
                out.append([what, f"{value:.2f}x", "for reference", ""])
                continue
            met = value >= target if at_least else value <= target
            out.append([what, f"{value:.2f}x", ("at least " if at_least else "at most ") + f"{target}x",
                        "met" if met else "MISSED"])
        return out

    def text(self):
        parts = [
            "Blenders and peers (5-6-5 peers on the same pixels; ns per call of the 320 x 240 rectangle)",
            table(["method", "format", "level", "ns/call", "Mpixels/s", "x generic", "x best peer",
                   "differing px", "max diff r/g/b"], self.blend_rows()),
            "",
            "Whole frame on the headless host (5-6-5, the fade as the frame runs it)",
            table(["method", "frames/s", "ns/frame", "blend ns", "frame / (2 copies + blend)"], self.frame_rows()),
            "",
            table(["frame part", "ns"], self.part_rows()),
            "",
            "SDL2 present of one 640 x 480 5-6-5 frame under Xvfb (wall-clock)",
            table(["way", "frames/s", "us/frame", "wrong pixels"], self.present_rows()),
            "",
            "Targets (5-6-5, keyed logo, level 130)",
            table(["ratio", "measured", "target", ""], self.targets()),
        ]
        return "\n".join(parts)

    def markdown(self):
        """The ratios alone, as Markdown tables for README.md: times differ between machines."""
        def md(headers, rows):
            lines = ["| " + " | ".join(headers) + " |", "|" + "---|" * len(headers)]
            lines += ["| " + " | ".join(str(c) for c in r) + " |" for r in rows]
            return "\n".join(lines)

        blend = [[r[0], r[1], r[2], r[5], r[6], r[7] or "", r[8] or ""] for r in self.blend_rows()
                 if r[2] in ("130", LEVEL_NAMES["130_F7"])]
        fastest_frame = min((ns for (kind, _), ns in self.frame.items() if kind == "whole"), default=None)
        frame = [[r[0], fmt_ratio(ratio(fastest_frame, self.frame[("whole", m)])), r[4]]
                 for r, m in zip(self.frame_rows(), ["bltfast", "5050", "generic", "advanced", "mmx"])]
        fastest_present = min((ns for ns, _ in self.present.values()), default=None)
        present = [[name, fmt_ratio(ratio(fastest_present, ns))]
                   for name, (ns, _) in sorted(self.present.items(), key=lambda kv: kv[1][0])]
        return "\n\n".join([
            md(["method", "format", "level", "x generic", "x best peer", "differing px", "max diff r/g/b"], blend),
            md(["frame with", "speed vs fastest frame", "frame / (2 copies + blend)"], frame),
            md(["SDL2 present", "speed vs fastest way"], present),
            md(["ratio", "measured", "target", ""], self.targets()),
        ])

    def svg(self):
        bars = []  # (section, label, value, unit, colour, note)
        for level in ["130"]:
            best, _ = self.best_peer(level)
            for fmt in ["16", "15", "24", "32"]:
                for m in ["5050", "generic", "advanced", "mmx"]:
                    ns = self.time(self.blend, (m, fmt, level))
                    if ns:
                        note = fmt_ratio(ratio(self.generic(fmt, level), ns)) + " generic"
                        colour = "#2b6cb0" if fmt == "16" else "#90b4dc"
                        bars.append(("Blend at level 130, Mpixels/s (more is faster)",
                                     f"{METHOD_NAMES[m]}, format {fmt}", PIXELS / ns * 1e3, colour, note))
            for p in PEER_NAMES:
                ns = self.time(self.peers, (p, "16", level))
                if ns:
                    note = fmt_ratio(ratio(self.generic("16", level), ns)) + " generic"
                    bars.append(("Blend at level 130, Mpixels/s (more is faster)", PEER_NAMES[p] + ", format 16",
                                 PIXELS / ns * 1e3, "#dd6b20", note))
        for m in ["bltfast", "5050", "generic", "advanced", "mmx"]:
            ns = self.frame.get(("whole", m))
            if ns:
                bars.append(("Whole frame on the headless host, frames/s", METHOD_NAMES[m], 1e9 / ns, "#38a169", ""))
        for name, (ns, _) in sorted(self.present.items(), key=lambda kv: kv[1][0]):
            bars.append(("SDL2 present under Xvfb, frames/s", name.replace("/", " "), 1e9 / ns, "#718096", ""))

        label_w, bar_w, row_h, width = 330, 420, 20, 900
        y = 40
        body = []
        section = None
        maxima = {}
        for s, _, v, _, _ in bars:
            maxima[s] = max(maxima.get(s, 0), v)
        for s, label, value, colour, note in bars:
            if s != section:
                section = s
                y += 24
                body.append(f'<text x="10" y="{y}" font-weight="bold">{escape(s)}</text>')
                y += 10
            w = bar_w * value / maxima[s] if maxima[s] else 0
            body.append(f'<text x="{label_w - 6}" y="{y + 14}" text-anchor="end">{escape(label)}</text>')
            body.append(f'<rect x="{label_w}" y="{y + 2}" width="{w:.1f}" height="{row_h - 4}" fill="{colour}"/>')
            body.append(f'<text x="{label_w + w + 6:.1f}" y="{y + 14}">{value:,.0f}'
                        f'{"  (" + escape(note) + ")" if note else ""}</text>')
            y += row_h
        height = y + 20
        return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
                f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="12">\n'
                f'<rect width="100%" height="100%" fill="white"/>\n'
                f'<text x="10" y="22" font-size="15" font-weight="bold">Alpha blending benchmarks '
                f'(320 x 240 keyed logo over 640 x 480)</text>\n' + "\n".join(body) + "\n</svg>\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--svg", help="write the bar chart here")
    parser.add_argument("--markdown", action="store_true", help="print only the ratios, as Markdown tables")
    parser.add_argument("results", nargs="+")
    args = parser.parse_args()
    report = Report(load(args.results))
    print(report.markdown() if args.markdown else report.text())
    if args.svg:
        with open(args.svg, "w") as f:
            f.write(report.svg())
        print(f"\nchart: {args.svg}")


if __name__ == "__main__":
    main()
