// reports/cairo_util.hpp — owners of Cairo and Pango handles and the few drawing steps that
// the charts and the PDF share: colours, plain-text layouts, PNG in and out of memory.
#pragma once
#include "core/owned.hpp"
#include "reports/palette.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace reports {

// The typeface of every chart and report, Liberation Sans (Helvetica's metrics), then the
// fonts that scripts/install-deps adds for what it lacks, tried in this order glyph by glyph:
// Arabic, Devanagari, Thai and Sinhala; DejaVu for symbols; Chinese, Japanese and Korean;
// emoji and the remaining pictographs in monochrome.
inline constexpr const char* FONT_FAMILY =
    "Liberation Sans,Noto Sans Arabic UI,Noto Sans Devanagari UI,Noto Sans Thai UI,Noto Sans "
    "Sinhala UI,"
    "DejaVu Sans,WenQuanYi Micro Hei,Symbola";

using Surface = core::Owned<cairo_surface_t, cairo_surface_destroy>;
using Context = core::Owned<cairo_t, cairo_destroy>;
using Layout = core::Owned<PangoLayout, g_object_unref>;
using Font = core::Owned<PangoFontDescription, pango_font_description_free>;
using AttrList = core::Owned<PangoAttrList, pango_attr_list_unref>;
using FontOptions = core::Owned<cairo_font_options_t, cairo_font_options_destroy>;

struct Rgb {
  double red = 0;
  double green = 0;
  double blue = 0;
};

// The colour of a 0xRRGGBB literal.
constexpr Rgb rgb(unsigned hex) {
  return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0};
}

inline constexpr Rgb NAVY = rgb(palette::NAVY);
inline constexpr Rgb BLUE = rgb(palette::BLUE);
inline constexpr Rgb SLATE = rgb(palette::SLATE);
inline constexpr Rgb PALE = rgb(palette::PALE);
inline constexpr Rgb WHITE = rgb(palette::WHITE);

void set_colour(cairo_t* context, Rgb colour, double alpha = 1.0);

// A white ARGB32 image of `width` x `height` pixels. Throws std::runtime_error when Cairo
// cannot create it.
Surface make_image(int width, int height);

// A drawing context on `surface`. Throws std::runtime_error when Cairo refuses.
Context make_context(cairo_surface_t* surface);

// A Cairo write callback that appends to the std::string passed as `closure`.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length);

// The PNG file of an image surface, stating its resolution so that word processors place
// it at its intended size. Throws std::runtime_error when encoding fails.
std::string write_png(cairo_surface_t* surface, double dots_per_inch);

// The image surface of PNG bytes. Throws std::runtime_error for bytes that are not a PNG.
Surface read_png(std::string_view png);

// `family` at `size` device units (pixels on an image, points on a PDF page).
Font make_font(double size, bool bold = false, const char* family = FONT_FAMILY);

// `text` with every invalid UTF-8 sequence and every NUL replaced by U+FFFD, so Pango can
// always lay it out.
std::string valid_utf8(std::string_view text);

// A copy of the attributes `layout` has (an empty list when it has none), to add to and set
// back.
AttrList attributes_of(PangoLayout* layout);

// A plain-text layout of `text` (never read as mark-up) in `font` for `context`. With a
// positive `width` the text wraps at word or, failing that, character boundaries. A context
// whose font options turn metric hinting off gets glyphs at their exact, unrounded positions.
Layout make_layout(cairo_t* context, const Font& font, std::string_view text, double width = -1);

// A length in Pango units as device units.
double from_pango(int units);

// Logical size of a layout in device units, and where that box starts from the layout's
// origin: right-to-left text in a layout of set width sits at its right end.
struct Extent {
  double width = 0;
  double height = 0;
  double left = 0;
  double top = 0;
};
Extent extent_of(PangoLayout* layout);

// Distance from the top of the layout to the baseline of its first line, in device units.
double baseline_of(PangoLayout* layout);

}  // namespace reports
