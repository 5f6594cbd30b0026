#include "reports/cairo_util.hpp"

#include "core/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace reports {
namespace {
struct PngSource {
  std::string_view bytes;
  std::size_t offset = 0;
};

cairo_status_t read_bytes(void* closure, unsigned char* data, unsigned int length) {
  auto* source = static_cast<PngSource*>(closure);
  if (source->bytes.size() - source->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, source->bytes.data() + source->offset, length);
  source->offset += length;
  return CAIRO_STATUS_SUCCESS;
}
void put_big_endian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// The CRC-32 of ISO 3309 that every PNG chunk ends with.
std::uint32_t png_crc(std::string_view bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xffffffffu;
}

// A pHYs chunk: the same number of pixels per metre on both axes.
std::string physical_size_chunk(double dots_per_inch) {
  const auto per_metre = static_cast<std::uint32_t>(std::lround(dots_per_inch / 0.0254));
  std::string body = "pHYs";
  put_big_endian(body, per_metre);
  put_big_endian(body, per_metre);
  body += '\x01';  // unit: the metre
  std::string chunk;
  put_big_endian(chunk, 9);
  chunk += body;
  put_big_endian(chunk, png_crc(body));
  return chunk;
}
}  // namespace

double from_pango(int units) { return static_cast<double>(units) / PANGO_SCALE; }

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void set_colour(cairo_t* context, Rgb colour, double alpha) {
  cairo_set_source_rgba(context, colour.red, colour.green, colour.blue, alpha);
}

Surface make_image(int width, int height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot create a chart image");
  Context context = make_context(surface.get());
  set_colour(context.get(), WHITE);
  cairo_paint(context.get());
  return surface;
}

Context make_context(cairo_surface_t* surface) {
  Context context(cairo_create(surface));
  if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot draw: ") +
                             cairo_status_to_string(cairo_status(context.get())));
  return context;
}

std::string write_png(cairo_surface_t* surface, double dots_per_inch) {
  cairo_surface_flush(surface);
  std::string png;
  if (cairo_surface_write_to_png_stream(surface, append_to_string, &png) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot encode the chart as PNG");
  // Cairo writes no pHYs chunk; it goes right after IHDR, the signature's first chunk.
  constexpr std::size_t AFTER_IHDR = 8 + 4 + 4 + 13 + 4;
  if (png.size() < AFTER_IHDR || png.compare(12, 4, "IHDR") != 0)
    throw std::runtime_error("cannot encode the chart as PNG");
  png.insert(AFTER_IHDR, physical_size_chunk(dots_per_inch));
  return png;
}

Surface read_png(std::string_view png) {
  PngSource source{.bytes = png};
  Surface surface(cairo_image_surface_create_from_png_stream(read_bytes, &source));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot read the chart image");
  return surface;
}

Font make_font(double size, bool bold, const char* family) {
  Font font(pango_font_description_new());
  pango_font_description_set_family(font.get(), family);
  pango_font_description_set_weight(font.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
  return font;
}

std::string valid_utf8(std::string_view text) {
  // NUL ends a C string, so it is invalid here too.
  std::string out = core::repair_utf8(text);
  for (std::size_t nul = out.find('\0'); nul != std::string::npos; nul = out.find('\0', nul))
    out.replace(nul, 1, "\xEF\xBF\xBD");
  return out;
}

AttrList attributes_of(PangoLayout* layout) {
  AttrList attributes(pango_attr_list_copy(pango_layout_get_attributes(layout)));
  if (!attributes) attributes.reset(pango_attr_list_new());
  return attributes;
}

namespace {
// Pango shapes an unbroken run again from each line it breaks to the run's end, so wrapping
// one long word costs the square of its length. Runs that end every few hundred bytes keep
// the cost linear; a setting Pango has by default ends a run without changing how it looks.
void split_long_runs(PangoLayout* layout, std::string_view text) {
  constexpr std::size_t LONG_TEXT_BYTES = 4096;
  constexpr std::size_t RUN_BYTES = 256;
  if (text.size() <= LONG_TEXT_BYTES) return;
  const AttrList attributes = attributes_of(layout);
  bool marked = true;  // every other stretch carries the setting, so each is a run of its own
  for (std::size_t start = 0; start < text.size(); marked = !marked) {
    const std::size_t end = core::code_point_start(text, std::min(text.size(), start + RUN_BYTES));
    if (marked) {
      PangoAttribute* run = pango_attr_fallback_new(TRUE);
      run->start_index = static_cast<guint>(start);
      run->end_index = static_cast<guint>(end);
      pango_attr_list_insert(attributes.get(), run);
    }
    start = end;
  }
  pango_layout_set_attributes(layout, attributes.get());
}
}  // namespace

Layout make_layout(cairo_t* context, const Font& font, std::string_view text, double width) {
  Layout layout(pango_cairo_create_layout(context));
  const FontOptions options(cairo_font_options_create());
  cairo_get_font_options(context, options.get());
  // Whole-unit positions suit pixels; on a page they would widen the spacing by up to a point.
  if (cairo_font_options_get_hint_metrics(options.get()) == CAIRO_HINT_METRICS_OFF)
    pango_context_set_round_glyph_positions(pango_layout_get_context(layout.get()), FALSE);
  pango_layout_set_font_description(layout.get(), font.get());
  if (width > 0) {
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    // A hyphen at a forced break would read as part of an identifier.
    const AttrList attributes(pango_attr_list_new());
    pango_attr_list_insert(attributes.get(), pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout.get(), attributes.get());
  }
  const std::string valid = valid_utf8(text);
  pango_layout_set_text(layout.get(), valid.data(), static_cast<int>(valid.size()));
  split_long_runs(layout.get(), valid);
  return layout;
}

Extent extent_of(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return {.width = from_pango(logical.width),
          .height = from_pango(logical.height),
          .left = from_pango(logical.x),
          .top = from_pango(logical.y)};
}

double baseline_of(PangoLayout* layout) { return from_pango(pango_layout_get_baseline(layout)); }

}  // namespace reports
