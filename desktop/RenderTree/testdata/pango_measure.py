#!/usr/bin/python3
# A second driver of Pango, through ctypes: measures texts with the setup the
# program's composer promises (its own PangoCairo context, 96 dpi, hint
# metrics off, no hinting, unrounded glyph positions, an absolute line
# height, word-or-character wrapping) and prints "<width> <line count>" per
# case. Cases come on standard input, one a line:
# "<family>\t<size>\t<line height>\t<width or 0>\t<text>".
# Fonts come from the fontconfig file named by FONTCONFIG_FILE.
import ctypes
import sys

pango = ctypes.CDLL("libpango-1.0.so.0")
pangocairo = ctypes.CDLL("libpangocairo-1.0.so.0")
cairo = ctypes.CDLL("libcairo.so.2")
gobject = ctypes.CDLL("libgobject-2.0.so.0")

P = ctypes.c_void_p
SCALE = 1024
CAIRO_FONT_TYPE_FT = 1
CAIRO_HINT_STYLE_NONE = 1
CAIRO_HINT_METRICS_OFF = 1
PANGO_WRAP_WORD_CHAR = 2


class Rectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int)]


for lib, name, res, args in [
    (pangocairo, "pango_cairo_font_map_new_for_font_type", P, [ctypes.c_int]),
    (pango, "pango_font_map_create_context", P, [P]),
    (pangocairo, "pango_cairo_context_set_resolution", None, [P, ctypes.c_double]),
    (pangocairo, "pango_cairo_context_set_font_options", None, [P, P]),
    (pango, "pango_context_set_round_glyph_positions", None, [P, ctypes.c_int]),
    (cairo, "cairo_font_options_create", P, []),
    (cairo, "cairo_font_options_set_hint_metrics", None, [P, ctypes.c_int]),
    (cairo, "cairo_font_options_set_hint_style", None, [P, ctypes.c_int]),
    (pango, "pango_layout_new", P, [P]),
    (pango, "pango_layout_set_text", None, [P, ctypes.c_char_p, ctypes.c_int]),
    (pango, "pango_font_description_new", P, []),
    (pango, "pango_font_description_set_family", None, [P, ctypes.c_char_p]),
    (pango, "pango_font_description_set_absolute_size", None, [P, ctypes.c_double]),
    (pango, "pango_layout_set_font_description", None, [P, P]),
    (pango, "pango_attr_list_new", P, []),
    (pango, "pango_attr_line_height_new_absolute", P, [ctypes.c_int]),
    (pango, "pango_attr_list_insert", None, [P, P]),
    (pango, "pango_layout_set_attributes", None, [P, P]),
    (pango, "pango_layout_set_wrap", None, [P, ctypes.c_int]),
    (pango, "pango_layout_set_width", None, [P, ctypes.c_int]),
    (pango, "pango_layout_get_extents", None, [P, P, ctypes.POINTER(Rectangle)]),
    (pango, "pango_layout_get_line_count", ctypes.c_int, [P]),
    (gobject, "g_object_unref", None, [P]),
]:
    fn = getattr(lib, name)
    fn.restype = res
    fn.argtypes = args

font_map = pangocairo.pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT)
context = pango.pango_font_map_create_context(font_map)
pangocairo.pango_cairo_context_set_resolution(context, 96.0)
options = cairo.cairo_font_options_create()
cairo.cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF)
cairo.cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE)
pangocairo.pango_cairo_context_set_font_options(context, options)
pango.pango_context_set_round_glyph_positions(context, 0)

for line in sys.stdin.read().splitlines():
    family, size, line_height, width, text = line.split("\t", 4)
    layout = pango.pango_layout_new(context)
    data = text.encode("utf-8")
    pango.pango_layout_set_text(layout, data, len(data))
    desc = pango.pango_font_description_new()
    pango.pango_font_description_set_family(desc, family.encode("utf-8"))
    pango.pango_font_description_set_absolute_size(desc, float(round(float(size) * SCALE)))
    pango.pango_layout_set_font_description(layout, desc)
    attrs = pango.pango_attr_list_new()
    pango.pango_attr_list_insert(attrs, pango.pango_attr_line_height_new_absolute(round(float(line_height) * SCALE)))
    pango.pango_layout_set_attributes(layout, attrs)
    pango.pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR)
    if float(width) > 0:
        pango.pango_layout_set_width(layout, round(float(width) * SCALE))
    logical = Rectangle()
    pango.pango_layout_get_extents(layout, None, ctypes.byref(logical))
    print("%.4f %d" % (logical.width / SCALE, pango.pango_layout_get_line_count(layout)))
    gobject.g_object_unref(layout)
