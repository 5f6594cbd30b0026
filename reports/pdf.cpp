/*
 * Builds the PDF report in two stages: build_content reads the result's JSON into a flat list of
 * elements, then export_pdf visits them in order and a place overload draws each on a Cairo PDF
 * surface. The drawing stage reads no JSON, so a malformed result fails before any page exists.
 * The place overloads share one Pager, whose y marks where the next item starts, and new_page
 * finishes a page with its footer before moving on. The last page is closed by export_pdf itself,
 * and the file identifier goes in last because it is computed from the finished bytes.
 */
#include "reports/pdf.hpp"

#include "core/document.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "reports/cairo_util.hpp"
#include "reports/chart.hpp"
#include "reports/format.hpp"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace reports {
namespace {
constexpr const char* TITLE = "Kelvaro Duneglass";
constexpr const char* WEBSITE = DUNEGLASS_WEBSITE;

// Page geometry in points, with Cairo's origin at the top-left corner.
constexpr double PAGE_WIDTH = 595;
constexpr double PAGE_HEIGHT = 842;
constexpr double TEXT_LEFT = 60;
constexpr double TEXT_WIDTH = 475;
constexpr double TEXT_TOP = 45;
// The body runs from 45 to 797 points, 752 in all; the footer's baseline at 817 lies below it, so
// body text that stops at this limit cannot meet the footer.
constexpr double TEXT_BOTTOM = PAGE_HEIGHT - 45;
constexpr double PARAGRAPH_GAP = 8;
constexpr double TABLE_GAP = 15;
constexpr double IMAGE_HEIGHT = 214;
constexpr double FOOTER_SIZE = 8;
constexpr double FOOTER_BASELINE = PAGE_HEIGHT - 25;
constexpr double FOOTER_LEFT = 40;
constexpr double FOOTER_RIGHT = 555;
// The widths add up to 475, the same as TEXT_WIDTH, so a row's background ends where its last
// column does. The order and count match WellRow::cells and the headers in header_row; change them
// together.
constexpr double COLUMN_WIDTHS[] = {110, 100, 80, 95, 90};
constexpr double CELL_SIZE = 9;
constexpr double CELL_PAD_Y = 9;
constexpr double CELL_PAD_X = 6;
constexpr Rgb BODY_INK = rgb(0x1d2733);

enum class Role { Title, Heading1, Heading2, Body };

struct Style {
  double size = 10;
  bool bold = false;
  Rgb colour = BODY_INK;
  double space_before = 0;  // dropped at the top of a page
  double line_gap = 0;      // extra space between wrapped lines
};

Style style_of(Role role) {
  switch (role) {
    case Role::Title:
      return {.size = 22, .bold = true, .colour = NAVY, .space_before = 0, .line_gap = 2};
    case Role::Heading1:
      return {.size = 16, .bold = true, .colour = NAVY, .space_before = 10, .line_gap = 2};
    case Role::Heading2:
      return {.size = 12.5, .bold = true, .colour = NAVY, .space_before = 6, .line_gap = 1.5};
    case Role::Body:
      return {.size = 10, .bold = false, .colour = BODY_INK, .space_before = 0, .line_gap = 1.5};
  }
  throw std::logic_error("unknown text role");
}

bool is_heading(Role role) { return role == Role::Heading1 || role == Role::Heading2; }

struct Paragraph {
  std::string text;
  Role role = Role::Body;
};
struct Spacer {
  double height = 0;
};
// Holds the encoded chart; it is decoded only when place draws it.
struct Image {
  std::string png;
};
struct WellRow {
  std::string cells[5];  // well, recent oil, uptime, gap, anomaly days
};
struct Table {
  std::vector<WellRow> rows;
  std::size_t total = 0;  // wells in the result, of which the first REPORT_ENTRIES are rows
};
struct PageBreak {};
using Element = std::variant<Paragraph, Spacer, Image, Table, PageBreak>;
using Content = std::vector<Element>;

// Twenty thousand code points of unbroken text fill eight pages: a longer text is no text
// anyone reads in a report, and laying it all out would hold the reply for its length.
std::string bounded(std::string text) {
  constexpr std::size_t MAX_TEXT_CODE_POINTS = 20000;
  // This is a view into text, so the shortened result must be copied out of it before text goes
  // away. Equal sizes mean that nothing was cut.
  const std::string_view kept = core::first_code_points(text, MAX_TEXT_CODE_POINTS);
  if (kept.size() == text.size()) return text;
  return std::string(kept) + "\xE2\x80\xA6";  // U+2026, an ellipsis
}

// Every paragraph is followed by its own spacer.
void para(Content& content, std::string text, Role role = Role::Body) {
  content.emplace_back(Paragraph{.text = bounded(std::move(text)), .role = role});
  content.emplace_back(Spacer{.height = PARAGRAPH_GAP});
}

// Formats the cells while the content is built, so layout deals with text only. A null gap becomes
// "N/A"; the other figures have no such fallback.
Table well_table(const core::Json& result) {
  const core::Json& wells = core::array_of(core::member(result, "wells"), "wells");
  Table table{.rows = {}, .total = wells.size()};
  for (const core::Json& well : wells) {
    // Stops the rows at the limit while total keeps the full count, which build_content needs to
    // tell whether to add the closing sentence.
    if (table.rows.size() == REPORT_ENTRIES) break;
    const core::Json& gap = core::member(well, "potential_gap_bpd");
    table.rows.push_back(
        {.cells = {
             bounded(core::text_member(well, "well")),
             format_grouped(core::number_member(well, "recent_oil_bpd")),
             format_one_decimal(core::number_member(well, "uptime_pct_observed")),
             gap.is_null() ? "N/A" : format_grouped(core::number_of(gap, "potential_gap_bpd")),
             format_integer(core::member(well, "anomaly_days"), "anomaly_days"),
         }});
  }
  return table;
}

void add_summary(Content& content, const core::Json& result) {
  const core::Json& totals = core::member(result, "totals");
  const core::Json& settings = core::member(result, "settings");
  para(content, TITLE, Role::Title);
  para(content, "Production surveillance report", Role::Heading1);
  para(content, "Data provenance: " + provenance_of(result));
  para(content,
       format_integer(core::member(totals, "well_count"), "well_count") + " wells | " +
           format_integer(core::member(totals, "record_count"), "record_count") +
           " daily records | Rate basis: " + format_setting(core::member(settings, "rate_basis")));
  para(content,
       "Oil volume: " + format_grouped(core::number_member(totals, "oil_bbl")) +
           " bbl. Water volume: " + format_grouped(core::number_member(totals, "water_bbl")) +
           " bbl. Gas volume: " + format_grouped(core::number_member(totals, "gas_mscf")) +
           " Mscf.");
  content.emplace_back(Image{.png = chart(result, "rates")});
  para(content, "Data quality and interpretation", Role::Heading2);
  // Each name serves three times: as the member to read, as the name passed to the type checks,
  // and as the noun in the closing sentence, as in "the first 2000 of 2500 warnings".
  for (const char* list : {"warnings", "notes"}) {
    const core::Json& texts = core::array_of(core::member(result, list), list);
    for (std::size_t i = 0; i < std::min(texts.size(), REPORT_ENTRIES); ++i)
      para(content, core::text_of(texts[i], list));
    if (texts.size() > REPORT_ENTRIES) para(content, cut_list_sentence(texts.size(), list));
  }
}

std::string holdout_sentence(const core::Json& forecast) {
  return "Chronological holdout: " +
         format_integer(core::member(forecast, "holdout_days"), "holdout_days") +
         " days. Model MAE: " + format_one_decimal(core::number_member(forecast, "mae_bpd")) +
         " bbl/day. Seven-day mean baseline MAE: " +
         format_one_decimal(core::number_member(forecast, "naive_mae_bpd")) +
         " bbl/day. Model beats baseline: " +
         format_truth(core::member(forecast, "beats_naive"), "beats_naive") + ".";
}

void add_forecasts(Content& content, const core::Json& result) {
  para(content, "Forecast validation and assumptions", Role::Heading1);
  const core::Json& forecasts = core::object_of(core::member(result, "forecasts"), "forecasts");
  std::size_t shown = 0;
  for (const auto& [well, forecast] : forecasts.items()) {
    // The old value is compared, so entries 0 to 1999 pass and the 2001st ends the loop.
    if (shown++ == REPORT_ENTRIES) break;
    para(content, well, Role::Heading2);
    // A forecast that is not available shows its reason instead, and its holdout figures and
    // assumption are not read.
    if (!truth_of(core::member(forecast, "available"), "available")) {
      para(content, core::text_member(forecast, "reason"));
      continue;
    }
    para(content, holdout_sentence(forecast));
    para(content, core::text_member(forecast, "assumption"));
  }
  if (forecasts.size() > REPORT_ENTRIES)
    para(content, cut_list_sentence(forecasts.size(), "forecasts"));
  para(content, "Analysis settings", Role::Heading2);
  const core::Json& settings = core::object_of(core::member(result, "settings"), "settings");
  for (const auto& [name, value] : settings.items())
    para(content, name + ": " + format_setting(value));
}

Content build_content(const core::Json& result) {
  Content content;
  add_summary(content, result);
  content.emplace_back(PageBreak{});
  para(content, "Well performance", Role::Heading1);
  Table table = well_table(result);
  // Copied out before the table is moved into the list, so the check below does not read a
  // moved-from object.
  const std::size_t wells = table.total;
  content.emplace_back(std::move(table));
  content.emplace_back(Spacer{.height = TABLE_GAP});
  if (wells > REPORT_ENTRIES) para(content, cut_list_sentence(wells, "wells"));
  content.emplace_back(Image{.png = chart(result, "gap")});
  content.emplace_back(PageBreak{});
  add_forecasts(content, result);
  return content;
}

// --- Layout -------------------------------------------------------------------------------

struct Pager {
  cairo_t* context = nullptr;
  int page = 1;
  double y = TEXT_TOP;  // top of the free space on the current page
  bool at_top() const { return y <= TEXT_TOP; }
  double room() const { return TEXT_BOTTOM - y; }
};

void footer(cairo_t* context, int page) {
  const Font font = make_font(FOOTER_SIZE);
  set_colour(context, SLATE);
  const Layout left = make_layout(context, font, std::string("Kelvaro | ") + WEBSITE);
  // The move sets a layout's top-left corner, so its baseline offset is subtracted to make both
  // footer texts stand on FOOTER_BASELINE.
  cairo_move_to(context, FOOTER_LEFT, FOOTER_BASELINE - baseline_of(left.get()));
  pango_cairo_show_layout(context, left.get());
  const Layout number = make_layout(context, font, std::to_string(page));
  // Subtracting the width makes the number end at FOOTER_RIGHT however many digits it has.
  cairo_move_to(context, FOOTER_RIGHT - extent_of(number.get()).width,
                FOOTER_BASELINE - baseline_of(number.get()));
  pango_cairo_show_layout(context, number.get());
}

// The footer must come first: cairo_show_page emits the current page, and later drawing lands on
// the next one. The page number goes up only after the footer has used it.
void new_page(Pager& pager) {
  footer(pager.context, pager.page);
  cairo_show_page(pager.context);
  ++pager.page;
  pager.y = TEXT_TOP;
}

Layout paragraph_layout(cairo_t* context, const std::string& text, Role role, double width) {
  const Style style = style_of(role);
  Layout layout = make_layout(context, make_font(style.size, style.bold), text, width);
  // Pango measures spacing in units of 1/PANGO_SCALE point, so a gap of 1.5 points is passed as
  // 1536.
  pango_layout_set_spacing(layout.get(), static_cast<int>(style.line_gap * PANGO_SCALE));
  return layout;
}

bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t'; }

// Requires at least one digit and nothing but digits, commas, points and minus signs: "1,234.5"
// and "-5" pass, while "-" and "12%" do not.
bool is_figure(std::string_view word) {
  return word.find_first_of("0123456789") != std::string_view::npos &&
         word.find_first_not_of("0123456789,.-") == std::string_view::npos;
}

// Byte ranges that a line must not break inside: a short word with a slash ("bbl/day."),
// together with the figure before it ("12.5 bbl/day."). Longer words, such as identifiers,
// may still wrap.
std::vector<std::pair<std::size_t, std::size_t>> unit_runs(std::string_view text) {
  constexpr std::size_t MAX_UNIT_BYTES = 16;
  constexpr std::size_t MAX_FIGURE_BYTES = 16;
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t slash = text.find('/');
  while (slash != std::string_view::npos) {
    std::size_t start = slash;
    while (start > 0 && !is_blank(text[start - 1])) --start;
    std::size_t end = slash;
    while (end < text.size() && !is_blank(text[end])) ++end;
    // Resumes after the whole word, so a word with two slashes yields one run. It has to happen
    // before the length check, whose continue would otherwise find the same slash forever.
    slash = text.find('/', end);
    // The limit applies to the slashed word alone; a figure in front of it has its own limit.
    if (end - start > MAX_UNIT_BYTES) continue;
    // A start of at least 2 leaves room for one character and the space. After two spaces the word
    // before is empty, which is_figure rejects, so the run stays with the unit.
    if (start >= 2 && text[start - 1] == ' ') {
      std::size_t figure = start - 1;
      while (figure > 0 && !is_blank(text[figure - 1])) --figure;
      const std::string_view before = text.substr(figure, start - 1 - figure);
      if (before.size() <= MAX_FIGURE_BYTES && is_figure(before)) start = figure;
    }
    runs.emplace_back(start, end);
  }
  return runs;
}

// A line that ends in "bbl/" or a figure whose unit opens the next line reads wrongly.
void keep_units_together(PangoLayout* layout) {
  // The runs are taken from the layout's own text, so their byte offsets are the ones that Pango's
  // attributes use.
  const std::string_view text = pango_layout_get_text(layout);
  const std::vector<std::pair<std::size_t, std::size_t>> runs = unit_runs(text);
  if (runs.empty()) return;
  // Setting attributes replaces the layout's whole list, so the new ones are added to what
  // attributes_of returns rather than to an empty list.
  const AttrList attributes = attributes_of(layout);
  for (const auto& [start, end] : runs) {
    PangoAttribute* no_break = pango_attr_allow_breaks_new(FALSE);
    no_break->start_index = static_cast<guint>(start);
    no_break->end_index = static_cast<guint>(end);
    // The list takes ownership of the attribute, so it must not be freed here.
    pango_attr_list_insert(attributes.get(), no_break);
  }
  pango_layout_set_attributes(layout, attributes.get());
}

struct Line {
  PangoLayoutLine* line = nullptr;  // owned by its layout
  double top = 0;                   // from the layout's top
  double height = 0;
  double baseline = 0;  // from the layout's top
};

// Splits a layout into lines that can be drawn one by one, which lets a paragraph continue on
// another page. The lines belong to the layout: it must outlive them and must not be changed while
// they are in use.
std::vector<Line> lines_of(PangoLayout* layout) {
  std::vector<Line> lines;
  const core::Owned<PangoLayoutIter, pango_layout_iter_free> iter(pango_layout_get_iter(layout));
  // Even a layout of empty text has one line, so the body runs at least once and the caller may
  // use lines.front().
  do {
    int top = 0;
    int bottom = 0;
    // The range of a line includes its share of the spacing between lines, so adding up the
    // heights reproduces the line gap with no further step.
    pango_layout_iter_get_line_yrange(iter.get(), &top, &bottom);
    lines.push_back({.line = pango_layout_iter_get_line_readonly(iter.get()),
                     .top = from_pango(top),
                     .height = from_pango(bottom - top),
                     .baseline = from_pango(pango_layout_iter_get_baseline(iter.get()))});
  } while (pango_layout_iter_next_line(iter.get()));
  return lines;
}

void place(Pager& pager, const Paragraph& paragraph) {
  const Style style = style_of(paragraph.role);
  const Layout layout = paragraph_layout(pager.context, paragraph.text, paragraph.role, TEXT_WIDTH);
  // Must come before lines_of, because the attributes change where lines wrap and so would
  // invalidate lines already taken.
  keep_units_together(layout.get());
  const std::vector<Line> lines = lines_of(layout.get());
  // Added before the heading check so that the check sees the room really left. If this pushes y
  // past TEXT_BOTTOM, room turns negative and a new page follows, where the gap is dropped.
  if (!pager.at_top()) pager.y += style.space_before;
  // A heading keeps company with the start of what follows it.
  if (is_heading(paragraph.role) && !pager.at_top() &&
      pager.room() < lines.front().height + PARAGRAPH_GAP + 3 * style_of(Role::Body).size)
    new_page(pager);
  for (const Line& line : lines) {
    // Tested for each line, so a long paragraph is laid out once and flows over as many pages as
    // it needs.
    if (pager.room() < line.height && !pager.at_top()) new_page(pager);
    set_colour(pager.context, style.colour);
    // Converts the baseline from the layout's coordinates to the page's. A line with top 30 and
    // baseline 41, drawn at y = 45, gets its baseline at 56, whether or not a page break came
    // before it.
    cairo_move_to(pager.context, TEXT_LEFT, pager.y + line.baseline - line.top);
    pango_cairo_show_layout_line(pager.context, line.line);
    pager.y += line.height;
  }
}

void place(Pager& pager, const Spacer& spacer) {
  if (pager.at_top()) return;  // a page never opens with empty space
  // Capped at the bottom, so a gap does not carry over: at y = 795 a spacer of 8 stops at 797, and
  // the next line starts at the top of a new page.
  pager.y = std::min(pager.y + spacer.height, TEXT_BOTTOM);
}

void place(Pager& pager, const Image& image) {
  if (pager.room() < IMAGE_HEIGHT && !pager.at_top()) new_page(pager);
  const Surface picture = read_png(image.png);
  cairo_t* context = pager.context;
  // Saved and restored so that the shift, the scale and the image source do not affect what is
  // drawn next.
  cairo_save(context);
  cairo_translate(context, TEXT_LEFT, pager.y);
  // Scaled by the page, not resampled: the full-resolution chart is embedded.
  cairo_scale(context, TEXT_WIDTH / cairo_image_surface_get_width(picture.get()),
              IMAGE_HEIGHT / cairo_image_surface_get_height(picture.get()));
  // Set after the scale, because Cairo fixes a source's coordinates when it is set. The filter
  // belongs to this source, so it can only be chosen afterwards.
  cairo_set_source_surface(context, picture.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
  cairo_paint(context);
  cairo_restore(context);
  pager.y += IMAGE_HEIGHT;
}

// One laid-out table row: its cells' layouts and its height.
struct Row {
  std::vector<Layout> cells;
  double height = 0;
};

// The width a cell's text may fill between its side paddings: 110 - 12 = 98 points for the first
// column.
double content_width(std::size_t column) { return COLUMN_WIDTHS[column] - 2 * CELL_PAD_X; }

Row header_row(cairo_t* context) {
  static constexpr const char* HEADERS[] = {"Well", "Recent oil\n(bbl/day)", "Uptime\n(%)",
                                            "Gap\n(bbl/day)", "Anomaly\ndays"};
  const Font font = make_font(CELL_SIZE, true);
  Row row;
  for (std::size_t c = 0; c < std::size(HEADERS); ++c) {
    row.cells.push_back(make_layout(context, font, HEADERS[c], content_width(c)));
    // The tallest cell, with padding above and below, sets the height of the row.
    row.height = std::max(row.height, extent_of(row.cells.back().get()).height + 2 * CELL_PAD_Y);
  }
  return row;
}

// Lines of a well name that fit in a row `tallest` points high.
int name_line_limit(cairo_t* context, double tallest) {
  const double line = extent_of(paragraph_layout(context, "0", Role::Body, -1).get()).height +
                      style_of(Role::Body).line_gap;
  return std::max(1, static_cast<int>((tallest - 2 * CELL_PAD_Y) / line));
}

Row data_row(cairo_t* context, const Font& font, const WellRow& well, int max_lines) {
  Row row;
  Layout name = paragraph_layout(context, well.cells[0], Role::Body, content_width(0));
  // An identifier too long for one page is cut with an ellipsis rather than run off the page.
  pango_layout_set_height(name.get(), -max_lines);
  // The negative height above counts lines rather than Pango units, and it takes effect only with
  // ellipsizing on and a width set, so these settings belong together.
  pango_layout_set_ellipsize(name.get(), PANGO_ELLIPSIZE_END);
  row.cells.push_back(std::move(name));
  for (std::size_t c = 1; c < std::size(well.cells); ++c)
    row.cells.push_back(make_layout(context, font, well.cells[c], content_width(c)));
  for (const Layout& cell : row.cells)
    row.height = std::max(row.height, extent_of(cell.get()).height + 2 * CELL_PAD_Y);
  return row;
}

void draw_row(cairo_t* context, const Row& row, double top, Rgb background, Rgb ink) {
  // The background has to be painted first, since it would cover the text otherwise.
  set_colour(context, background);
  cairo_rectangle(context, TEXT_LEFT, top, TEXT_WIDTH, row.height);
  cairo_fill(context);
  set_colour(context, ink);
  double left = TEXT_LEFT;
  for (std::size_t c = 0; c < row.cells.size(); ++c) {
    cairo_move_to(context, left + CELL_PAD_X, top + CELL_PAD_Y);
    pango_cairo_show_layout(context, row.cells[c].get());
    left += COLUMN_WIDTHS[c];
  }
}

// Draws the header, then the rows in order, and repeats the header on each page the table
// continues on. The header is laid out once and reused.
void place(Pager& pager, const Table& table) {
  const Row header = header_row(pager.context);
  auto draw_header = [&] {
    draw_row(pager.context, header, pager.y, NAVY, WHITE);
    pager.y += header.height;
  };
  // The tallest row fills a page below the header.
  const int max_lines = name_line_limit(pager.context, TEXT_BOTTOM - TEXT_TOP - header.height);
  const Font font = make_font(CELL_SIZE);
  // Each row is laid out just before it is drawn: a table of many wells never holds more than
  // one row's layouts.
  auto row_at = [&](std::size_t i) {
    return data_row(pager.context, font, table.rows[i], max_lines);
  };
  // The first row is laid out early because its height decides whether header and row fit here
  // together; otherwise a header could stand alone at the foot of a page. An empty table has a row
  // height of 0 and shows just its header.
  Row row = table.rows.empty() ? Row{} : row_at(0);
  if (pager.room() < header.height + row.height && !pager.at_top()) new_page(pager);
  draw_header();
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    if (i > 0) row = row_at(i);
    // No at_top test is needed, as a header is already above. The line limit for names lets a row
    // fit below the repeated header.
    if (pager.room() < row.height) {
      new_page(pager);
      draw_header();
    }
    // The shade follows the row's index in the table, not its place on the page, so page breaks do
    // not disturb the alternation.
    draw_row(pager.context, row, pager.y, i % 2 == 0 ? WHITE : PALE, BODY_INK);
    pager.y += row.height;
  }
}

// Breaks even at the top of a page, so two in a row would give a page with only a footer. In
// build_content each break follows something drawn.
void place(Pager& pager, const PageBreak&) { new_page(pager); }

// Cairo writes no /ID; readers that track files by it want one in the trailer. It is the MD5
// of the file, which names the creation time, so every export gets its own. The trailer
// follows the cross-reference table, so no offset moves.
void add_file_id(std::string& pdf) {
  // Searched from the end, because the trailer stands near the end of the file. If either marker
  // is absent, end becomes npos and the export fails instead of returning a file without the
  // identifier.
  const std::size_t trailer = pdf.rfind("\ntrailer\n");
  const std::size_t end =
      trailer == std::string::npos ? trailer : pdf.find(">>\nstartxref", trailer);
  if (end == std::string::npos) throw std::runtime_error("cannot write the PDF report");
  const core::Owned<gchar, g_free> digest(g_compute_checksum_for_data(
      G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(pdf.data()), pdf.size()));
  const std::string id(digest.get());
  // Goes in just before the ">>" that closes the trailer dictionary. The digest is already
  // hexadecimal text, so it fits between angle brackets as it is, and both entries of the pair are
  // equal.
  pdf.insert(end, "   /ID [<" + id + "> <" + id + ">]\n");
}

}  // namespace

std::string export_pdf(const core::Json& result) {
  const Content content = build_content(result);
  // Declared before the surface, so it is destroyed after it: if an exception unwinds this
  // function, the surface may still write to the string while closing.
  std::string pdf;
  Surface surface(
      cairo_pdf_surface_create_for_stream(append_to_string, &pdf, PAGE_WIDTH, PAGE_HEIGHT));
  // Cairo reports a failed creation through the status of the returned surface, not through a null
  // pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot create the PDF report");
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, TITLE);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, TITLE);
  const Context context = make_context(surface.get());
  // Unhinted metrics: text keeps the spacing of its font rather than a grid of whole points.
  const FontOptions options(cairo_font_options_create());
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  // Set before the first element is placed, so that measuring and drawing use the same metrics on
  // every page.
  cairo_set_font_options(context.get(), options.get());
  Pager pager{.context = context.get()};
  for (const Element& element : content)
    std::visit([&](const auto& item) { place(pager, item); }, element);
  // The last page has no new_page call after it, so its footer and its output are done here.
  footer(pager.context, pager.page);
  cairo_show_page(pager.context);
  // Finishing writes out the rest of the file. Only then does the status cover the whole output,
  // and only then is the trailer there for add_file_id.
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write the PDF report");
  add_file_id(pdf);
  return pdf;
}

}  // namespace reports
