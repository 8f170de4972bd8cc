"""The bar chart of report.py in SVG: sections of bars, each scaled to its longest, with a
value and a note after each bar, and the targets' verdicts below."""

from xml.sax.saxutils import escape


def draw(bars, targets):
    """bars: (section, label, value, colour, note) in the order shown; targets: (what,
    measured, target, verdict)."""
    # Labels end where the bars start: room for the longest at about 6.5 pixels a character,
    # and after the bars room for the longest value with its note, and for each target's verdict.
    chars = lambda text: int(6.5 * len(text)) + 20
    label_w = max(chars(label) for label in [b[1] for b in bars] + [t[0] for t in targets])
    bar_w, row_h = 380, 20
    after = max([chars(f"{v:,.1f}  ({n})") for _, _, v, _, n in bars] +
                [chars(f"{shown}  {goal}  {verdict}") - bar_w for _, shown, goal, verdict in targets])
    width = label_w + bar_w + after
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
        shown = f"{value:,.1f}" if value < 100 else f"{value:,.0f}"
        body.append(f'<text x="{label_w + w + 6:.1f}" y="{y + 14}">{shown}'
                    f'{"  (" + escape(note) + ")" if note else ""}</text>')
        y += row_h
    # The targets: measured against target, green when met, red when missed.
    y += 24
    body.append(f'<text x="10" y="{y}" font-weight="bold">Targets: measured (target)</text>')
    y += 10
    for what, shown, goal, verdict in targets:
        colour = "#2f855a" if verdict == "met" else "#c53030" if verdict.startswith("MISSED") else "#4a5568"
        body.append(f'<text x="{label_w - 6}" y="{y + 14}" text-anchor="end">{escape(what)}</text>')
        body.append(f'<text x="{label_w + 6}" y="{y + 14}" fill="{colour}" font-weight="bold">'
                    f'{escape(shown)}  {escape(goal)}  {escape(verdict)}</text>')
        y += row_h
    height = y + 20
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="12">\n'
            f'<rect width="100%" height="100%" fill="white"/>\n'
            f'<text x="10" y="22" font-size="15" font-weight="bold">Alpha blending benchmarks '
            f'(320 x 240 keyed logo over 640 x 480), all ratios within one run</text>\n' + "\n".join(body) + "\n</svg>\n")

