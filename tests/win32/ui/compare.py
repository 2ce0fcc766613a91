#!/usr/bin/env python3
"""Compares what the real window shows with the form descriptions and with
what the headless backend reports for the same script.

  compare.py layout WALK DUMP FORMS...   the walk of uihost.exe (UTF-8) and
                                         quarnet-host's dump line: every named
                                         control once, same class for its kind,
                                         same text, enabled and visible state,
                                         rectangles within 1 pixel
  compare.py anchors WALK FORMS...       every anchored or aligned control of
                                         the form (not inside a panel) keeps
                                         the distances to the real client
                                         area's edges that the descriptions
                                         give, within 1 pixel
  compare.py shot FRESH KEPT WALK        two screenshots (PPM) of the window
                                         whose walk is given: no shown control's
                                         area differs (a channel by more than
                                         48) in more than a tenth of its
                                         pixels, the whole window in more
                                         than a twentieth
Prints one line per problem and exits 1 when there is any.
"""
import json
import re
import sys

NATIVE_CLASS = {
    "TLabel": "Static", "TStaticText": "Static", "TEdit": "Edit", "TMemo": "Edit",
    "TCheckBox": "Button", "TSpeedButton": "Button", "THotSpeedButton": "Button",
    "TUpDown": "msctls_updown32", "TDriveComboBox": "ComboBox", "TDirectoryListBox": "ListBox",
    "TFileListBox": "ListBox", "TPanel": "QuarnetControl", "TSplitter": "QuarnetControl",
    "TImage": "QuarnetControl",
}
# Kinds whose window text is the control's text.
TEXT_KINDS = {"TLabel", "TStaticText", "TEdit", "TMemo", "TCheckBox"}

LINE = re.compile(r"control (\S+) (\S+) enabled=(\d) visible=(\d) rect=(-?\d+),(-?\d+),(-?\d+),(-?\d+) text=(.*)$")
FORM = re.compile(r"form rect=(-?\d+),(-?\d+),(-?\d+),(-?\d+) client=(-?\d+),(-?\d+),(-?\d+),(-?\d+) "
                  r"visible=(\d) style=([0-9a-f]+) text=(.*)$")
# The headless backend's frame (outer minus client size) by border style.
HEADLESS_FRAME = {"bsNone": (0, 0), "bsSingle": (6, 25), "bsDialog": (6, 25), "bsSizeable": (8, 27),
                  "bsToolWindow": (6, 21), "bsSizeToolWin": (8, 23)}


def read_walk(path):
    controls, form = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            m = LINE.match(line)
            if m:
                controls[m.group(1)] = {
                    "class": m.group(2), "enabled": m.group(3) == "1", "visible": m.group(4) == "1",
                    "rect": tuple(int(m.group(i)) for i in range(5, 9)), "text": m.group(9)}
                continue
            m = FORM.match(line)
            if m:
                form = {"rect": tuple(int(m.group(i)) for i in range(1, 5)),
                        "client": tuple(int(m.group(i)) for i in range(5, 9)), "visible": m.group(9) == "1",
                        "style": int(m.group(10), 16), "text": m.group(11)}
    return controls, form


def read_forms(paths):
    """Kind and parent of every component, the later description changing the earlier one's."""
    kinds, parents, _, _ = read_descriptions(paths)
    return kinds, parents


def read_descriptions(paths):
    """Kinds, parents, every component's merged properties and the form's own."""
    kinds, parents, props, form = {}, {}, {}, {}

    def walk(entries, parent):
        for e in entries:
            name = e["name"]
            kinds.setdefault(name, e["kind"])
            parents.setdefault(name, parent)
            props.setdefault(name, {}).update({k: v for k, v in e.items() if k != "components"})
            walk(e.get("components", []), name)

    for p in paths:
        with open(p, encoding="utf-8") as f:
            root = json.load(f)
        form.update({k: v for k, v in root.items() if k != "components"})
        walk(root["components"], None)
    return kinds, parents, props, form


def squash(text):
    return " ".join(text.replace("\r", " ").replace("\n", " ").split())


def layout(walk_path, dump_path, form_paths):
    problems = []
    native, form = read_walk(walk_path)
    with open(dump_path, encoding="utf-8") as f:
        dump = json.loads(next(line for line in f if line.startswith("{")))
    kinds, parents = read_forms(form_paths)
    controls = dump["controls"]

    def absolute(name):
        c = controls[name]
        x, y = c["left"], c["top"]
        parent = parents.get(name)
        while parent is not None:
            x += controls[parent]["left"]
            y += controls[parent]["top"]
            parent = parents.get(parent)
        return (x, y, c["width"], c["height"])

    for name, c in controls.items():
        if "left" not in c:
            continue  # menu items have no window
        kind = kinds.get(name)
        if kind is None:
            problems.append(f"{name}: not in the form descriptions")
            continue
        n = native.get(name)
        if n is None:
            problems.append(f"{name}: no window")
            continue
        if n["class"].lower() != NATIVE_CLASS[kind].lower():
            problems.append(f"{name}: class {n['class']}, {kind} wants {NATIVE_CLASS[kind]}")
        for key in ("enabled", "visible"):
            # A child of a hidden window reads as hidden: the window's own
            # state is what IsWindowVisible gives for a shown parent.
            want = c[key]
            if key == "visible":
                parent = parents.get(name)
                while parent is not None:
                    want = want and controls[parent]["visible"]
                    parent = parents.get(parent)
                want = want and dump["visible"]
            if n[key] != want:
                problems.append(f"{name}: {key} {n[key]}, headless {want}")
        want = absolute(name)
        if any(abs(a - b) > 1 for a, b in zip(n["rect"], want)):
            problems.append(f"{name}: rectangle {n['rect']}, headless {want}")
        if kind in TEXT_KINDS and squash(n["text"]) != squash(c["text"]):
            problems.append(f"{name}: text {n['text']!r}, headless {c['text']!r}")
    for name in native:
        if name not in controls:
            problems.append(f"{name}: a window the headless form does not have")
    if form is None:
        problems.append("no form line in the walk")
    else:
        # The real window's frame is the system's; its place and client area
        # are the headless form's.
        _, _, _, described = read_descriptions(form_paths)
        fw, fh = HEADLESS_FRAME[described.get("borderStyle", "bsSizeable")]
        want = (dump["left"], dump["top"])
        if form["rect"][:2] != want:
            problems.append(f"form: place {form['rect'][:2]}, headless {want}")
        want = (dump["width"] - fw, dump["height"] - fh)
        if form["client"][2:] != want:
            problems.append(f"form: client area {form['client'][2:]}, headless {want}")
        if form["text"] != dump["caption"]:
            problems.append(f"form: caption {form['text']!r}, headless {dump['caption']!r}")
        if form["visible"] != dump["visible"]:
            problems.append(f"form: visible {form['visible']}, headless {dump['visible']}")
    return problems


def anchors(walk_path, form_paths):
    """The distances of the form's own controls to the client area's edges."""
    problems = []
    native, form = read_walk(walk_path)
    if form is None:
        return ["no form line in the walk"]
    kinds, parents, props, described = read_descriptions(form_paths)
    design_w, design_h = described["clientWidth"], described["clientHeight"]
    _, _, cw, ch = form["client"]
    for name, p in props.items():
        if parents[name] is not None or name not in native or "left" not in p and "align" not in p:
            continue
        x, y, w, h = native[name]["rect"]
        got, want = {}, {}
        align = p.get("align")
        if align is not None:
            edges = {"alTop": ("left", "top", "right"), "alBottom": ("left", "bottom", "right"),
                     "alLeft": ("left",), "alRight": ("right",)}[align]
            for edge in edges:
                want[edge] = 0
        else:
            marks = set(p.get("anchors", ["akLeft", "akTop"]))
            dw, dh = p.get("width", w), p.get("height", h)
            if "akLeft" in marks:
                want["left"] = p["left"]
            if "akTop" in marks:
                want["top"] = p["top"]
            # A label that sizes itself to its text has no right edge of its own.
            if "akRight" in marks and not p.get("autoSize", False):
                want["right"] = design_w - (p["left"] + dw)
            if "akBottom" in marks:
                want["bottom"] = design_h - (p["top"] + dh)
        got = {"left": x, "top": y, "right": cw - (x + w), "bottom": ch - (y + h)}
        for edge, distance in want.items():
            if abs(got[edge] - distance) > 1:
                problems.append(f"{name}: {got[edge]} px to the {edge} edge, the description gives {distance}")
    return problems


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = []
    i = 0
    while len(parts) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] not in (b"\n", b""):
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        parts.append(data[i:j])
        i = j
    if parts[0] != b"P6" or parts[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit P6 picture")
    width, height = int(parts[1]), int(parts[2])
    return width, height, data[i + 1:]


def shot(fresh_path, kept_path, walk_path):
    problems = []
    w1, h1, a = read_ppm(fresh_path)
    w2, h2, b = read_ppm(kept_path)
    if (w1, h1) != (w2, h2):
        return [f"screen {w1}x{h1}, kept {w2}x{h2}"]
    native, form = read_walk(walk_path)
    if form is None:
        return ["no form line in the walk"]
    ox, oy, cw, ch = form["client"]

    def differing(x0, y0, w, h):
        count = total = 0
        for y in range(max(0, y0), min(h1, y0 + h)):
            row = y * w1 * 3
            for x in range(max(0, x0), min(w1, x0 + w)):
                k = row + 3 * x
                total += 1
                if max(abs(a[k] - b[k]), abs(a[k + 1] - b[k + 1]), abs(a[k + 2] - b[k + 2])) > 48:
                    count += 1
        return count, total

    for name, c in native.items():
        if not c["visible"]:
            continue
        x, y, w, h = c["rect"]
        count, total = differing(ox + x, oy + y, w, h)
        if total and count * 10 > total:
            problems.append(f"{name}: {count} of {total} pixels differ from the kept picture")
    count, total = differing(ox, oy, cw, ch)
    if total and count * 20 > total:
        problems.append(f"window: {count} of {total} pixels differ from the kept picture")
    return problems


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "layout":
        problems = layout(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif len(sys.argv) >= 4 and sys.argv[1] == "anchors":
        problems = anchors(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 5 and sys.argv[1] == "shot":
        problems = shot(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
