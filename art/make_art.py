#!/usr/bin/python3
"""Draws the VanticWizard artwork into src/app/res/.

Everything is drawn from code (Pillow only), so the pictures can be
regenerated at any time:  /usr/bin/python3 art/make_art.py

Each picture is drawn at 1x (name.png), 1.5x (name@150.png) and 2x
(name@200.png): coordinates below are 96-DPI pixels, multiplied by the
scale K of the pass being drawn; one-pixel lines become K pixels thick.
"""
import io
import math
import struct
import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "src", "app", "res"))
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

ACCENT = (113, 227, 255)
WHITE = (255, 255, 255)

# Supersampling factor for anti-aliased shapes.
SS = 8

# Scale of the pass being drawn (1, 1.5 or 2).
K = 1.0


def k(v):
    """A 96-DPI coordinate at the current scale, rounded to a pixel as the
    program rounds (halves away from zero)."""
    return int(math.floor(v * K + 0.5))


# --------------------------------------------------------------------------
# helpers
# --------------------------------------------------------------------------
def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def vgradient(img, box, top, bottom, scaled=False):
    """Fills box (x0, y0, x1, y1), x1/y1 exclusive, with a vertical gradient."""
    x0, y0, x1, y1 = box if scaled else [k(v) for v in box]
    d = ImageDraw.Draw(img)
    n = max(1, y1 - y0 - 1)
    for y in range(y0, y1):
        d.line([(x0, y), (x1 - 1, y)], fill=lerp(top, bottom, (y - y0) / n))


def hline_faded(img, y, x0, x1, color, alpha, fade=60):
    """Blends a 1 px horizontal line onto an RGB image; the line fades out
    over `fade` pixels at both ends so it never ends abruptly."""
    px = img.load()
    X0, X1 = k(x0), k(x1 + 1) - 1
    F = max(1.0, fade * K)
    for Y in range(k(y), k(y + 1)):
        for x in range(X0, X1 + 1):
            edge = min(x - X0, X1 - x)
            a = alpha * min(1.0, (edge + 1) / F)
            base = px[x, Y]
            px[x, Y] = lerp(base, color, a)


def blend_rect(img, box, color, alpha):
    """Blends a flat colour over box (inclusive coordinates) of an RGB image."""
    x0, y0, x1, y1 = k(box[0]), k(box[1]), k(box[2] + 1) - 1, k(box[3] + 1) - 1
    px = img.load()
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            px[x, y] = lerp(px[x, y], color, alpha)


def rounded_mask(size, box, radius):
    """Anti-aliased mask ('L', `size` in final pixels) of a rounded rectangle.
    box is (x0, y0, x1, y1) in 96-DPI pixels, x1/y1 exclusive."""
    w, h = size
    big = Image.new("L", (w * SS, h * SS), 0)
    x0, y0, x1, y1 = [v * K for v in box]
    ImageDraw.Draw(big).rounded_rectangle(
        [x0 * SS, y0 * SS, x1 * SS - 1, y1 * SS - 1], radius=radius * K * SS, fill=255)
    return big.resize((w, h), Image.LANCZOS)


# --------------------------------------------------------------------------
# backgrounds
# --------------------------------------------------------------------------
PANEL_TOP = (33, 37, 43)
PANEL_BOTTOM = (19, 21, 25)
BAND_TOP = (52, 58, 67)
BAND_BOTTOM = (39, 44, 51)
SEPARATOR = (78, 86, 97)


def title_band(img, width, band):
    """Lighter title band with a highlight on top, the accent line under it
    and a soft shadow falling onto the panel."""
    vgradient(img, (0, 0, width, band), BAND_TOP, BAND_BOTTOM)
    hline_faded(img, 0, 0, width - 1, WHITE, 0.10, fade=1)
    # A faint glow around the accent, strongest in the middle of the line.
    hline_faded(img, band - 1, 0, width - 1, ACCENT, 0.18, fade=width // 3)
    # The accent line itself, 2 px: full colour, then a darker tone.
    hline_faded(img, band, 0, width - 1, ACCENT, 0.95, fade=width // 5)
    hline_faded(img, band + 1, 0, width - 1, ACCENT, 0.35, fade=width // 5)
    # Shadow under the band.
    for i, a in enumerate((0.45, 0.28, 0.15, 0.06)):
        hline_faded(img, band + 2 + i, 0, width - 1, (0, 0, 0), a, fade=1)


def footer(img, width, height, top):
    """Slightly darker footer strip with a fine highlight edge."""
    blend_rect(img, (0, top, width - 1, height - 1), (8, 9, 11), 0.35)
    hline_faded(img, top, 0, width - 1, (0, 0, 0), 0.55, fade=1)
    hline_faded(img, top + 1, 0, width - 1, SEPARATOR, 0.55, fade=120)


def frame(img, width, height, visible_width):
    """One pixel frame around the visible part of the window."""
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, k(visible_width) - 1, k(height) - 1], outline=(62, 68, 77), width=max(1, k(1)))


def make_bg_main():
    w, h = 656, 457
    visible = 636  # the window is narrower than the picture
    img = Image.new("RGB", (k(w), k(h)))
    vgradient(img, (0, 0, w, h), PANEL_TOP, PANEL_BOTTOM)
    title_band(img, visible, 48)

    # Step rows: separators between them, and a very faint tint on the
    # column where the action buttons sit.
    for y in (160, 210, 258, 310, 360):
        hline_faded(img, y, 10, 626, SEPARATOR, 0.85, fade=70)
        hline_faded(img, y + 1, 10, 626, (0, 0, 0), 0.30, fade=70)
    # A slightly lighter panel behind the step list.
    blend_rect(img, (10, 162, 626, 359), (255, 255, 255), 0.012)

    footer(img, visible, h, 395)
    frame(img, w, h, visible)
    # Columns beyond the window edge: continue the panel plainly.
    return img


def make_bg_dialog():
    w, h = 496, 201
    img = Image.new("RGB", (k(w), k(h)))
    vgradient(img, (0, 0, w, h), PANEL_TOP, PANEL_BOTTOM)
    title_band(img, w, 40)
    footer(img, w, h, 150)
    frame(img, w, h, w)
    return img


# --------------------------------------------------------------------------
# logo mark
# --------------------------------------------------------------------------
def draw_mark(size, small=False):
    """The logo mark: a rounded square in a light-blue-to-teal gradient
    carrying two forward chevrons, white and light blue.  Returns RGBA."""
    S = size * SS
    u = S / 32.0  # design grid: 32 x 32 units

    # Tile: gradient clipped to a rounded square.
    tile = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    grad = Image.new("RGBA", (S, S))
    gd = ImageDraw.Draw(grad)
    top_c, bot_c = (40, 150, 200), (14, 64, 104)
    for y in range(S):
        gd.line([(0, y), (S, y)], fill=lerp(top_c, bot_c, y / (S - 1)) + (255,))
    m = Image.new("L", (S, S), 0)
    md = ImageDraw.Draw(m)
    md.rounded_rectangle([u * 1, u * 1, S - u * 1, S - u * 1], radius=u * 7, fill=255)
    tile.paste(grad, (0, 0), m)

    d = ImageDraw.Draw(tile)
    # Light-blue rim.
    rim = max(u * 0.8, SS * 1.0)
    d.rounded_rectangle([u * 1, u * 1, S - u * 1, S - u * 1], radius=u * 7,
                        outline=ACCENT + (255,), width=int(round(rim)))
    # Gloss on the upper half.
    gloss = Image.new("L", (S, S), 0)
    ImageDraw.Draw(gloss).rounded_rectangle(
        [u * 2.5, u * 2.5, S - u * 2.5, u * 15], radius=u * 5.5, fill=38)
    white = Image.new("RGBA", (S, S), WHITE + (255,))
    tile = _over(tile, white, gloss)

    d = ImageDraw.Draw(tile)
    stroke = u * (4.6 if small else 3.6)

    def chevron(cx, color):
        pts = [(cx - u * 4.5, u * 8.5), (cx + u * 3.5, u * 16), (cx - u * 4.5, u * 23.5)]
        d.line(pts, fill=color, width=int(round(stroke)), joint="curve")
        r = stroke / 2
        for x, y in (pts[0], pts[2]):
            d.ellipse([x - r, y - r, x + r, y + r], fill=color)

    if small:
        chevron(u * 15.5, WHITE + (255,))
    else:
        chevron(u * 12.5, ACCENT + (255,))
        chevron(u * 20.5, WHITE + (255,))
    return tile.resize((size, size), Image.LANCZOS)


def _over(base, color_img, mask):
    """Paints color_img over base where mask allows, keeping base's alpha."""
    out = base.copy()
    a = base.getchannel("A")
    out.paste(color_img, (0, 0), mask)
    out.putalpha(a)
    return out


def make_logo():
    w, h = k(90), k(37)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    mark = draw_mark(k(28))
    # Soft shadow under the mark.
    sh = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    sh.paste((0, 0, 0, 120), (k(3), k(6)), mark.getchannel("A"))
    sh = sh.filter(ImageFilter.GaussianBlur(1.2 * K))
    img = Image.alpha_composite(img, sh)
    img.alpha_composite(mark, (k(2), k(5)))

    # Wordmark, drawn large and reduced for clean edges.
    w, h = 90, 37
    m = 4 * K
    font = ImageFont.truetype(FONT_BOLD, int(round(10 * m)))
    text = "KESTOVA"
    spacing = 0.6 * m
    widths = [font.getlength(c) for c in text]
    tw = sum(widths) + spacing * (len(text) - 1)
    big = Image.new("RGBA", (int(round(w * m)), int(round(h * m))), (0, 0, 0, 0))
    bd = ImageDraw.Draw(big)
    x = 33 * m + (55 * m - tw) / 2
    y = 11 * m
    for c, cw in zip(text, widths):
        bd.text((x, y), c, font=font, fill=WHITE + (255,))
        x += cw + spacing
    # Thin accent rule under the wordmark.
    rx0 = 33 * m + (55 * m - tw) / 2
    bd.rectangle([rx0, 25 * m, rx0 + tw, 26 * m - 1], fill=ACCENT + (255,))
    word = big.resize(img.size, Image.LANCZOS)
    img.alpha_composite(word)
    return img


def bmp_icon_image(size, rgba):
    """An icon image as Windows XP reads it: a 32-bit DIB, bottom-up, height doubled
    for the AND mask that follows the colours (set where the pixel is transparent)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = bytearray()
    mask = bytearray()
    stride = (size + 31) // 32 * 4
    for y in range(size - 1, -1, -1):
        row = rgba[y * size * 4:(y + 1) * size * 4]
        bits = bytearray(stride)
        for x in range(size):
            r, g, b, a = row[4 * x:4 * x + 4]
            colours += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colours) + bytes(mask)


def ico_file(images):
    """An .ico of (size, image data) pairs, data a DIB (bmp_icon_image) or a PNG."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return out + body


def make_icon(path):
    # Windows XP reads icon images as bitmaps only: the 16, 32 and 48-pixel ones are
    # DIBs; the 256-pixel one, which only Vista and later show, stays PNG.
    images = []
    for s in (16, 32, 48, 256):
        mark = draw_mark(s, small=(s <= 16)).convert("RGBA")
        if s < 256:
            images.append((s, bmp_icon_image(s, mark.tobytes())))
        else:
            png = io.BytesIO()
            mark.save(png, format="PNG", optimize=True)
            images.append((s, png.getvalue()))
    with open(path, "wb") as f:
        f.write(ico_file(images))


# --------------------------------------------------------------------------
# buttons
# --------------------------------------------------------------------------
BTN_W, BTN_H = 119, 30
# The button face leaves room for a drop shadow on the right and bottom,
# so that captions centred over the face area line up with it.
FACE = (0, 0, 116, 28)


def make_button(top, bottom, border, highlight, shadow=True, glow=None):
    w, h = k(BTN_W), k(BTN_H)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    if shadow:
        sm = rounded_mask((w, h), (FACE[0] + 2, FACE[1] + 2, FACE[2] + 2, FACE[3] + 2), 4)
        sh = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        sh.paste((0, 0, 0, 130), (0, 0), sm)
        sh = sh.filter(ImageFilter.GaussianBlur(0.9 * K))
        img = Image.alpha_composite(img, sh)

    outer = rounded_mask((w, h), FACE, 4)
    inner = rounded_mask((w, h), (FACE[0] + 1, FACE[1] + 1, FACE[2] - 1, FACE[3] - 1), 3)

    fill = Image.new("RGBA", (w, h))
    vgradient(fill, (0, 0, w, h), top, bottom, scaled=True)
    # Border layer, then the face inside it.
    border_img = Image.new("RGBA", (w, h), border + (255,))
    layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    layer.paste(border_img, (0, 0), outer)
    layer.paste(fill, (0, 0), inner)
    layer.putalpha(outer)
    img = Image.alpha_composite(img, layer)

    px = img.load()
    # Inner highlight along the top edge and a faint one at the bottom.
    if highlight:
        for y in range(k(FACE[1] + 1), k(FACE[1] + 2)):
            for x in range(k(FACE[0] + 4), k(FACE[2] - 4)):
                r, g, b, a = px[x, y]
                px[x, y] = lerp((r, g, b), WHITE, highlight) + (a,)
    if glow:
        # Light tint in the upper half (hover).
        y0, y1 = k(FACE[1] + 2), k(FACE[1] + 13)
        for y in range(y0, y1):
            t = glow * (1 - (y - y0) / float(y1 - y0))
            for x in range(k(FACE[0] + 2), k(FACE[2] - 2)):
                r, g, b, a = px[x, y]
                px[x, y] = lerp((r, g, b), WHITE, t) + (a,)
    return img


def make_buttons():
    normal = make_button(top=(70, 77, 88), bottom=(40, 45, 53),
                         border=(98, 107, 120), highlight=0.18)
    hover = make_button(top=(96, 108, 124), bottom=(58, 67, 80),
                        border=ACCENT, highlight=0.30, glow=0.10)
    disabled = make_button(top=(48, 50, 54), bottom=(48, 50, 54),
                           border=(62, 64, 69), highlight=0, shadow=False)
    return normal, hover, disabled


# --------------------------------------------------------------------------
SCALES = ((1.0, ""), (1.5, "@150"), (2.0, "@200"))


def main():
    global K
    os.makedirs(OUT, exist_ok=True)
    for K, suffix in SCALES:
        def out(name):
            return os.path.join(OUT, name + suffix + ".png")
        make_bg_main().save(out("bg_main"), optimize=True)
        make_bg_dialog().save(out("bg_dialog"), optimize=True)
        make_logo().save(out("logo"), optimize=True)
        n, o, x = make_buttons()
        n.save(out("btn_n"), optimize=True)
        o.save(out("btn_o"), optimize=True)
        x.save(out("btn_x"), optimize=True)
    K = 1.0
    make_icon(os.path.join(OUT, "VanticWizard.ico"))


if __name__ == "__main__":
    main()
