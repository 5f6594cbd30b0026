/*
 * Writes a result as a Word document: a zip package of XML parts and two chart pictures.
 * export_docx renders the charts first, because document_xml needs their sizes and relationship
 * ids, then collects the parts and passes them to make_zip. Parts that never change are string
 * constants; the body and the core properties are built as pugixml trees and serialised by saved.
 * The add_ functions append to the node they are given, so the order of calls is the order on the
 * page. Part names and relationship ids must agree between the constants and export_docx.
 */
#include "reports/docx.hpp"

#include "core/document.hpp"
#include "core/errors.hpp"
#include "reports/chart.hpp"
#include "reports/format.hpp"
#include "reports/palette.hpp"
#include "reports/xml_text.hpp"
#include "reports/zip_util.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reports {
namespace {
// The same words stand written out in the two property parts below, so a change here does not
// reach them.
constexpr const char* TITLE = "Kelvaro Duneglass";

// Pictures are 6.6 inches wide; EMU are 914,400 per inch.
constexpr long long PICTURE_WIDTH_EMU = 6035040;
// Letter page with 0.8-inch side margins, in twentieths of a point.
constexpr int PAGE_WIDTH_TWIPS = 12240;
// 0.8 inch x 1440 twips per inch = 1152.
constexpr int SIDE_MARGIN_TWIPS = 1152;
// Sizes both the cell array of a row and the table grid, so every row has as many cells as the
// grid has columns.
constexpr int TABLE_COLUMNS = 4;

// Goes in front of every XML part: saved puts it before the trees, xml_part before the constants.
constexpr const char* XML_DECLARATION = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                        "\n";

// A package reader looks up the type of each part here. The three defaults go by file extension,
// and the overrides give the named XML parts their specific types. A new part in export_docx needs
// an override unless a default describes it.
constexpr const char* CONTENT_TYPES =
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Default Extension="png" ContentType="image/png"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)"
    R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
    R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
    R"(</Types>)";

// The entry point of the package: it leads a reader to the main document and the two property
// parts. Targets are relative to the package root.
constexpr const char* PACKAGE_RELS =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
    R"(</Relationships>)";

// Targets here are relative to the word/ folder. rId3 and rId4 are the ids that export_docx gives
// the rates and the gap picture, and the image names must match the entries it adds to the zip.
constexpr const char* DOCUMENT_RELS =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.png"/>)"
    R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image2.png"/>)"
    R"(</Relationships>)";

// Lengths are in twentieths of a point, so the default tab stop of 720 is half an inch.
constexpr const char* SETTINGS =
    R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:defaultTabStop w:val="720"/><w:characterSpacingControl w:val="doNotCompress"/>)"
    R"(</w:settings>)";

// Not yet complete: core_properties parses this text and appends the description and the dates.
// The dcterms and xsi prefixes declared here are the ones those added elements use.
constexpr const char* CORE_PROPERTIES =
    R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
    R"(xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
    R"(<dc:title>Kelvaro Duneglass</dc:title><dc:subject>Production surveillance report</dc:subject>)"
    R"(<dc:creator>Kelvaro Duneglass</dc:creator></cp:coreProperties>)";

constexpr const char* APP_PROPERTIES =
    R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" )"
    R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
    R"(<Application>Kelvaro Duneglass</Application></Properties>)";

// Normal is Calibri 10 pt; headings and the well table use the report colours (navy, blue,
// pale blue-grey).
constexpr std::string_view STYLES_TEMPLATE =
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:eastAsia="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/>)"
    R"(<w:sz w:val="20"/><w:szCs w:val="20"/><w:lang w:val="en-US" w:eastAsia="en-US" w:bidi="ar-SA"/></w:rPr></w:rPrDefault>)"
    R"(<w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="264" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>)"
    R"(<w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr></w:style>)"
    R"(<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/>)"
    R"(<w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/>)"
    R"(<w:uiPriority w:val="10"/><w:qFormat/><w:pPr><w:spacing w:after="240"/><w:contextualSpacing/></w:pPr>)"
    R"(<w:rPr><w:color w:val="@NAVY@"/><w:kern w:val="28"/><w:sz w:val="52"/><w:szCs w:val="52"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/>)"
    R"(<w:uiPriority w:val="9"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="360" w:after="120"/>)"
    R"(<w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:bCs/><w:color w:val="@NAVY@"/><w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/>)"
    R"(<w:uiPriority w:val="9"/><w:unhideWhenUsed/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="240" w:after="80"/>)"
    R"(<w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:b/><w:bCs/><w:color w:val="@BLUE@"/><w:sz w:val="24"/><w:szCs w:val="24"/></w:rPr></w:style>)"
    R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:uiPriority w:val="99"/>)"
    R"(<w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>)"
    R"(<w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"
    R"(<w:style w:type="table" w:styleId="LightShading-Accent1"><w:name w:val="Light Shading Accent 1"/><w:basedOn w:val="TableNormal"/>)"
    R"(<w:uiPriority w:val="60"/><w:pPr><w:spacing w:before="40" w:after="40" w:line="240" w:lineRule="auto"/></w:pPr>)"
    R"(<w:rPr><w:color w:val="@NAVY@"/></w:rPr><w:tblPr><w:tblStyleRowBandSize w:val="1"/><w:tblStyleColBandSize w:val="1"/>)"
    R"(<w:tblBorders><w:top w:val="single" w:sz="8" w:space="0" w:color="@BLUE@"/>)"
    R"(<w:bottom w:val="single" w:sz="8" w:space="0" w:color="@BLUE@"/></w:tblBorders></w:tblPr>)"
    R"(<w:tblStylePr w:type="firstRow"><w:rPr><w:b/><w:bCs/></w:rPr><w:tblPr/><w:tcPr><w:tcBorders>)"
    R"(<w:top w:val="single" w:sz="8" w:space="0" w:color="@BLUE@"/><w:left w:val="nil"/>)"
    R"(<w:bottom w:val="single" w:sz="8" w:space="0" w:color="@BLUE@"/><w:right w:val="nil"/><w:insideH w:val="nil"/>)"
    R"(<w:insideV w:val="nil"/></w:tcBorders><w:shd w:val="clear" w:color="auto" w:fill="@PALE_BLUE@"/></w:tcPr></w:tblStylePr>)"
    R"(<w:tblStylePr w:type="band1Horz"><w:tblPr/><w:tcPr><w:tcBorders><w:left w:val="nil"/><w:right w:val="nil"/>)"
    R"(<w:insideH w:val="nil"/><w:insideV w:val="nil"/></w:tcBorders><w:shd w:val="clear" w:color="auto" w:fill="@PALE@"/></w:tcPr></w:tblStylePr>)"
    R"(</w:style></w:styles>)";

// The styles part with the palette's colours in place of its @NAME@ marks.
std::string styles_xml() {
  // The marks include their closing @, so @PALE@ does not match inside @PALE_BLUE@ and the order
  // of the entries does not matter.
  static constexpr std::pair<std::string_view, unsigned> COLOURS[] = {
      {"@NAVY@", palette::NAVY},
      {"@BLUE@", palette::BLUE},
      {"@PALE_BLUE@", palette::PALE_BLUE},
      {"@PALE@", palette::PALE}};
  std::string xml(STYLES_TEMPLATE);
  for (const auto& [mark, colour] : COLOURS) {
    // Room for six hex digits and the terminating NUL, so a colour must fit in 24 bits. Smaller
    // values are padded with zeros: 0x1234 becomes 001234.
    char hex[7];
    std::snprintf(hex, sizeof hex, "%06X", colour);
    // The search resumes where the replacement was put in. Hex digits contain no @, so the same
    // place cannot match again and the loop ends.
    for (std::size_t at = xml.find(mark); at != std::string::npos; at = xml.find(mark, at))
      xml.replace(at, mark.size(), hex);
  }
  return xml;
}

// The paragraph styles a heading can take; style_id maps each to its id in STYLES_TEMPLATE.
enum class Heading { Title, Level1, Level2 };

// What the document needs to place one chart. document_xml reads the ids and the extent, while the
// PNG bytes go into the zip as an entry of their own.
struct Picture {
  std::string png;
  const char* relationship;  // id in word/_rels/document.xml.rels
  unsigned id;               // drawing object id, unique in the document
  long long width_emu = PICTURE_WIDTH_EMU;
  long long height_emu = 0;
};

// Collects pugixml's output in memory. The library may hand over a document in several pieces, so
// each call appends.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, std::size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

// An XML part as the package stores it: the declaration, then the tree without white space.
std::string saved(const pugi::xml_document& doc) {
  StringWriter writer;
  writer.text = XML_DECLARATION;
  // pugixml would otherwise write its own declaration after the one already in the buffer. Raw
  // format adds no indentation or line breaks between elements.
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // part would be copied.
  return std::move(writer.text);
}

// `time` in UTC as the core properties write it: 2026-03-01T14:05:09Z.
std::string w3c_date_time(std::time_t time) {
  std::tm parts{};
  // gmtime_r fills the caller's struct instead of a static buffer shared between calls, and it
  // gives UTC, which the literal Z in the format promises.
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The strings must equal the w:styleId values in STYLES_TEMPLATE; a paragraph that names an
// unknown style falls back to the default look.
const char* style_id(Heading level) {
  switch (level) {
    case Heading::Title:
      return "Title";
    case Heading::Level1:
      return "Heading1";
    case Heading::Level2:
      return "Heading2";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  throw std::logic_error("unknown heading level");
}

// Reads four bytes, most significant first; the caller makes sure that `pos` + 4 lies within
// `bytes`. 00 00 06 40 gives 0x640 = 1600. The cast to unsigned char keeps bytes from 0x80 up from
// turning negative and spoiling the higher bits.
unsigned long read_big_endian(std::string_view bytes, std::size_t pos) {
  unsigned long value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[pos + i]);
  return value;
}

// Width and height from the PNG header (IHDR is always the first chunk).
Picture make_picture(std::string png, const char* relationship, unsigned id) {
  constexpr std::string_view SIGNATURE = "\x89PNG\r\n\x1a\n";
  // 24 bytes cover the signature (8), the chunk length (4), its type (4), the width (4) and the
  // height (4), so the reads at 16 and 20 stay inside. The size is tested first because compare
  // throws when its position lies beyond the end.
  if (png.size() < 24 || std::string_view(png).substr(0, 8) != SIGNATURE ||
      png.compare(12, 4, "IHDR") != 0) {
    throw std::runtime_error("cannot place the chart: not a PNG image");
  }
  const unsigned long width = read_big_endian(png, 16);
  const unsigned long height = read_big_endian(png, 20);
  // The width is the divisor of the height calculation below.
  if (width == 0) throw std::runtime_error("cannot place the chart: empty PNG image");
  // The dimensions had to be read before this line, which moves the bytes out of `png`.
  Picture picture{.png = std::move(png), .relationship = relationship, .id = id};
  // Rounded to the nearest EMU so that 1600 x 720 gives exactly 2.97 inches.
  picture.height_emu =
      static_cast<long long>((PICTURE_WIDTH_EMU * height * 2 + width) / (2 * width));
  // Adding `width` to the doubled product makes the integer division round to nearest. For 1600 x
  // 720, 6035040 x 720 / 1600 gives 2715768 EMU, which is 2.97 x 914400.
  return picture;
}

// Appends one run with one text element. pugixml escapes mark-up characters when the tree is
// saved, so the text goes in unescaped, after xml_safe_text has prepared it.
pugi::xml_node add_text_run(pugi::xml_node paragraph, std::string_view text) {
  pugi::xml_node t = paragraph.append_child("w:r").append_child("w:t");
  // Without this attribute a word processor may drop spaces at the start or end of the text.
  t.append_attribute("xml:space") = "preserve";
  t.text().set(xml_safe_text(text).c_str());
  return t;
}

void add_paragraph(pugi::xml_node body, std::string_view text) {
  add_text_run(body.append_child("w:p"), text);
}

void add_heading(pugi::xml_node body, std::string_view text, Heading level) {
  pugi::xml_node paragraph = body.append_child("w:p");
  // Paragraph properties must be the first child of w:p, so the style is set before the run is
  // added.
  paragraph.append_child("w:pPr").append_child("w:pStyle").append_attribute("w:val") =
      style_id(level);
  add_text_run(paragraph, text);
}

void add_page_break(pugi::xml_node body) {
  // In WordprocessingML a page break is a special kind of w:br inside a run, so it gets a
  // paragraph of its own here.
  body.append_child("w:p").append_child("w:r").append_child("w:br").append_attribute("w:type") =
      "page";
}

// The size of a picture is stated twice, on the inline frame and on the shape inside it. Writing
// both through this function keeps them equal.
void set_extent(pugi::xml_node node, const Picture& picture) {
  node.append_attribute("cx") = picture.width_emu;
  node.append_attribute("cy") = picture.height_emu;
}

// Places a picture in a paragraph of its own, in line with the text. The schema fixes the order of
// the children: extent, effect extent, document properties, frame properties, then the graphic.
// Moving a step can make a word processor reject the file.
void add_picture(pugi::xml_node body, const Picture& picture) {
  pugi::xml_node inline_node = body.append_child("w:p")
                                   .append_child("w:r")
                                   .append_child("w:drawing")
                                   .append_child("wp:inline");
  for (const char* distance : {"distT", "distB", "distL", "distR"})
    inline_node.append_attribute(distance) = 0;
  set_extent(inline_node.append_child("wp:extent"), picture);
  pugi::xml_node effect = inline_node.append_child("wp:effectExtent");
  for (const char* side : {"l", "t", "r", "b"}) effect.append_attribute(side) = 0;
  // The id also gives the drawing its name, so the first picture is "Chart 1". The name is used
  // again on the picture element below.
  const std::string name = "Chart " + std::to_string(picture.id);
  pugi::xml_node doc_pr = inline_node.append_child("wp:docPr");
  doc_pr.append_attribute("id") = picture.id;
  doc_pr.append_attribute("name") = name.c_str();
  inline_node.append_child("wp:cNvGraphicFramePr")
      .append_child("a:graphicFrameLocks")
      .append_attribute("noChangeAspect") = 1;

  pugi::xml_node data = inline_node.append_child("a:graphic").append_child("a:graphicData");
  // Tells the reader what kind of graphic follows. It must be the same namespace that document_xml
  // binds to the pic prefix.
  data.append_attribute("uri") = "http://schemas.openxmlformats.org/drawingml/2006/picture";
  pugi::xml_node pic = data.append_child("pic:pic");
  pugi::xml_node non_visual = pic.append_child("pic:nvPicPr");
  pugi::xml_node c_nv_pr = non_visual.append_child("pic:cNvPr");
  c_nv_pr.append_attribute("id") = 0;
  c_nv_pr.append_attribute("name") = name.c_str();
  non_visual.append_child("pic:cNvPicPr");
  pugi::xml_node fill = pic.append_child("pic:blipFill");
  // The drawing holds no image data. This id leads through word/_rels/document.xml.rels to the
  // file under word/media.
  fill.append_child("a:blip").append_attribute("r:embed") = picture.relationship;
  // Scales the image to fill the whole shape, whatever its size in pixels. The proportions stay
  // right because make_picture derives the height from the PNG's own dimensions.
  fill.append_child("a:stretch").append_child("a:fillRect");
  pugi::xml_node shape = pic.append_child("pic:spPr");
  pugi::xml_node transform = shape.append_child("a:xfrm");
  pugi::xml_node offset = transform.append_child("a:off");
  offset.append_attribute("x") = 0;
  offset.append_attribute("y") = 0;
  set_extent(transform.append_child("a:ext"), picture);
  // The shape that the picture is shown in, a plain rectangle. The empty a:avLst means that no
  // adjustments are made to it.
  pugi::xml_node geometry = shape.append_child("a:prstGeom");
  geometry.append_attribute("prst") = "rect";
  geometry.append_child("a:avLst");
}

// Selects which of the two row properties add_table_row writes.
enum class RowKind { Header, Data };

// The header row opens every page the table runs onto; a data row, whose identifier may wrap
// over lines, moves whole to the next page rather than split.
void add_table_row(pugi::xml_node table, const std::array<std::string, TABLE_COLUMNS>& cells,
                   RowKind kind) {
  pugi::xml_node row = table.append_child("w:tr");
  // Row properties have to stand before the cells.
  row.append_child("w:trPr").append_child(kind == RowKind::Header ? "w:tblHeader" : "w:cantSplit");
  // A table cell must contain a paragraph, so even an empty string gets its own w:p.
  for (const std::string& cell : cells)
    add_text_run(row.append_child("w:tc").append_child("w:p"), cell);
}

// Writes the table with its header and at most REPORT_ENTRIES wells. The sentence about wells left
// out is not added here but by document_xml, since a paragraph cannot stand between rows.
void add_well_table(pugi::xml_node body, const core::Json& wells) {
  pugi::xml_node table = body.append_child("w:tbl");
  pugi::xml_node properties = table.append_child("w:tblPr");
  // This is the style's id in STYLES_TEMPLATE, not its display name, which has spaces.
  properties.append_child("w:tblStyle").append_attribute("w:val") = "LightShading-Accent1";
  pugi::xml_node width = properties.append_child("w:tblW");
  // With type auto the number is ignored and the reader works out the table's width.
  width.append_attribute("w:w") = 0;
  width.append_attribute("w:type") = "auto";
  // Header row and banded rows on, column bands off.
  pugi::xml_node look = properties.append_child("w:tblLook");
  // The same choices as a bit mask, for readers that go by it instead of the separate attributes:
  // 0x0020 turns the header row on and 0x0400 turns column bands off. Change the mask and the
  // attributes together.
  look.append_attribute("w:val") = "0420";
  look.append_attribute("w:firstRow") = 1;
  look.append_attribute("w:lastRow") = 0;
  look.append_attribute("w:firstColumn") = 0;
  look.append_attribute("w:lastColumn") = 0;
  look.append_attribute("w:noHBand") = 0;
  look.append_attribute("w:noVBand") = 1;
  // Readers need a grid to lay the columns out. Identifiers are the longest cells, so the well
  // column takes two fifths of the text width and the three figures share the rest.
  pugi::xml_node grid = table.append_child("w:tblGrid");
  // In twips: 12240 - 2 x 1152 = 9936 of text width, 3974 for the well column and 1987 for each of
  // the three figures. Integer division leaves the total one twip short of the text width, not
  // over it.
  const int text_width = PAGE_WIDTH_TWIPS - 2 * SIDE_MARGIN_TWIPS;
  const int well_width = text_width * 2 / 5;
  const int figure_width = (text_width - well_width) / (TABLE_COLUMNS - 1);
  grid.append_child("w:gridCol").append_attribute("w:w") = well_width;
  // Starts at 1 because column 0, the well, already has its width.
  for (int i = 1; i < TABLE_COLUMNS; ++i)
    grid.append_child("w:gridCol").append_attribute("w:w") = figure_width;

  add_table_row(table, {"Well", "Recent oil bbl/day", "Observed uptime %", "Anomaly days"},
                RowKind::Header);
  std::size_t shown = 0;
  for (const core::Json& well : core::array_of(wells, "wells")) {
    // The counter goes up after the comparison, so the loop stops on the first well beyond the
    // limit, and a list of exactly REPORT_ENTRIES wells is shown whole.
    if (shown++ == REPORT_ENTRIES) break;
    add_table_row(table,
                  {core::text_member(well, "well"),
                   format_one_decimal(core::number_member(well, "recent_oil_bpd")),
                   format_one_decimal(core::number_member(well, "uptime_pct_observed")),
                   format_integer(core::member(well, "anomaly_days"), "anomaly_days")},
                  RowKind::Data);
  }
}

// The forecast sentence ends in a space so that the assumption follows in the same paragraph.
std::string forecast_text(const core::Json& forecast) {
  // An unavailable forecast gives only its reason; the error figures and the assumption are not
  // looked up, so they may be missing in that case.
  if (!truth_of(core::member(forecast, "available"), "available"))
    return core::text_member(forecast, "reason");
  return "Model MAE " + format_one_decimal(core::number_member(forecast, "mae_bpd")) +
         " bbl/day; naive MAE " +
         format_one_decimal(core::number_member(forecast, "naive_mae_bpd")) + " bbl/day across " +
         format_integer(core::member(forecast, "holdout_days"), "holdout_days") +
         " holdout days. " + core::text_member(forecast, "assumption");
}

// Writes one paragraph per text. `what` is the list's name, used in the checks and in the sentence
// about entries left out.
void add_texts(pugi::xml_node body, const core::Json& list, std::string_view what) {
  const core::Json& texts = core::array_of(list, what);
  for (std::size_t i = 0; i < std::min(texts.size(), REPORT_ENTRIES); ++i)
    add_paragraph(body, core::text_of(texts[i], what));
  // The sentence gets the full length of the list, not the number shown. It is left out when the
  // list just fits.
  if (texts.size() > REPORT_ENTRIES) add_paragraph(body, cut_list_sentence(texts.size(), what));
}

// Fills the opening part, from the title to the notes. Warnings come before notes, and each list
// is cut at REPORT_ENTRIES separately, so a long list of warnings does not push out the notes.
void add_summary(pugi::xml_node body, const core::Json& result, const Picture& rates) {
  const core::Json& totals = core::member(result, "totals");
  const core::Json& settings = core::member(result, "settings");
  add_heading(body, TITLE, Heading::Title);
  add_paragraph(body, "Production surveillance report");
  add_paragraph(body, "Data provenance: " + provenance_of(result));
  add_paragraph(body, format_integer(core::member(totals, "well_count"), "well_count") +
                          " wells and " +
                          format_integer(core::member(totals, "record_count"), "record_count") +
                          " daily records. Rate basis: " +
                          format_setting(core::member(settings, "rate_basis")) + ".");
  add_picture(body, rates);
  add_heading(body, "Data quality and interpretation", Heading::Level1);
  add_texts(body, core::member(result, "warnings"), "warnings");
  add_texts(body, core::member(result, "notes"), "notes");
}

void add_forecasts(pugi::xml_node body, const core::Json& forecasts) {
  // Called for its check alone, before the heading is written; the return value is not used.
  core::object_of(forecasts, "forecasts");
  add_heading(body, "Forecast validation", Heading::Level1);
  std::size_t shown = 0;
  // The key of each entry is the well's name and becomes the heading over its sentence.
  for (const auto& [well, forecast] : forecasts.items()) {
    if (shown++ == REPORT_ENTRIES) break;
    add_heading(body, well, Heading::Level2);
    add_paragraph(body, forecast_text(forecast));
  }
  if (forecasts.size() > REPORT_ENTRIES)
    add_paragraph(body, cut_list_sentence(forecasts.size(), "forecasts"));
}

// Unlike the wells, forecasts, warnings and notes, the settings are not cut: every one gets a
// paragraph.
void add_settings(pugi::xml_node body, const core::Json& settings) {
  core::object_of(settings, "settings");
  add_heading(body, "Settings", Heading::Level1);
  for (const auto& [name, value] : settings.items())
    add_paragraph(body, name + ": " + format_setting(value));
}

// Sets page size and margins for the whole document. The final w:sectPr has to be the last child
// of w:body, so this is called after everything else has been added.
void add_section(pugi::xml_node body) {
  pugi::xml_node section = body.append_child("w:sectPr");
  pugi::xml_node size = section.append_child("w:pgSz");
  size.append_attribute("w:w") = PAGE_WIDTH_TWIPS;
  // 11 inches x 1440 = 15840, the height of a Letter page.
  size.append_attribute("w:h") = 15840;
  pugi::xml_node margins = section.append_child("w:pgMar");
  // One inch above and below the text; header and footer sit half an inch (720) from the page
  // edge.
  margins.append_attribute("w:top") = 1440;
  margins.append_attribute("w:right") = SIDE_MARGIN_TWIPS;
  margins.append_attribute("w:bottom") = 1440;
  margins.append_attribute("w:left") = SIDE_MARGIN_TWIPS;
  margins.append_attribute("w:header") = 720;
  margins.append_attribute("w:footer") = 720;
  margins.append_attribute("w:gutter") = 0;
}

// Builds the main part. The pictures supply only their ids and sizes; their bytes are not read
// here.
std::string document_xml(const core::Json& result, const Picture& rates, const Picture& gap) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("w:document");
  // pugixml treats a prefix as plain characters in a name and does not check it. Each prefix used
  // by the add_ functions must therefore be declared here, or the part would not be valid to a
  // namespace-aware reader.
  root.append_attribute("xmlns:w") = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  root.append_attribute("xmlns:r") =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  root.append_attribute("xmlns:wp") =
      "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
  root.append_attribute("xmlns:a") = "http://schemas.openxmlformats.org/drawingml/2006/main";
  root.append_attribute("xmlns:pic") = "http://schemas.openxmlformats.org/drawingml/2006/picture";
  pugi::xml_node body = root.append_child("w:body");

  // From here on the calls follow the order of the pages: summary, well table, gap chart,
  // forecasts, settings.
  add_summary(body, result, rates);
  add_page_break(body);
  add_heading(body, "Well performance", Heading::Level1);
  const core::Json& wells = core::member(result, "wells");
  add_well_table(body, wells);
  // Uses the same limit as the table above, so the sentence appears exactly when rows were left
  // out.
  if (wells.is_array() && wells.size() > REPORT_ENTRIES)
    add_paragraph(body, cut_list_sentence(wells.size(), "wells"));
  add_picture(body, gap);
  add_forecasts(body, core::member(result, "forecasts"));
  add_settings(body, core::member(result, "settings"));
  add_section(body);

  return saved(doc);
}

// Title, subject and creator are the report's; the description is the result's provenance
// and the dates are the time of writing, as a word processor stamps a new file.
std::string core_properties(const core::Json& result) {
  pugi::xml_document doc;
  doc.load_string(CORE_PROPERTIES);
  // pugixml finds the element by its literal name, prefix included, so this must match the root
  // written in CORE_PROPERTIES.
  pugi::xml_node root = doc.child("cp:coreProperties");
  root.append_child("dc:description").text().set(xml_safe_text(provenance_of(result)).c_str());
  // Read once, so the created and modified stamps are identical.
  const std::string now = w3c_date_time(std::time(nullptr));
  for (const char* name : {"dcterms:created", "dcterms:modified"}) {
    pugi::xml_node stamp = root.append_child(name);
    // The package format requires this type on both dates; it stands for the W3C form that
    // w3c_date_time writes.
    stamp.append_attribute("xsi:type") = "dcterms:W3CDTF";
    stamp.text().set(now.c_str());
  }
  return saved(doc);
}

// Makes a zip entry from XML that is already finished. The text is neither parsed nor escaped, so
// it has to be well-formed and come without a declaration of its own.
ZipEntry xml_part(std::string name, std::string_view xml) {
  return {.name = std::move(name), .data = std::string(XML_DECLARATION) + std::string(xml)};
}
}  // namespace

// Returns the bytes of the .docx file. Exceptions are not caught here: a result with an empty
// `daily` list throws from the rates chart, and no document is made.
std::string export_docx(const core::Json& result) {
  // The relationship ids must match DOCUMENT_RELS, and the drawing ids must differ from each
  // other. Swapping rId3 and rId4 would put each chart in the other's place.
  Picture rates = make_picture(chart(result, "rates"), "rId3", 1);
  Picture gap = make_picture(chart(result, "gap"), "rId4", 2);
  std::vector<ZipEntry> entries;
  // The entry names are what the content types and the relationships refer to, so a renamed part
  // has to change there as well.
  entries.push_back(xml_part("[Content_Types].xml", CONTENT_TYPES));
  entries.push_back(xml_part("_rels/.rels", PACKAGE_RELS));
  entries.push_back({.name = "word/document.xml", .data = document_xml(result, rates, gap)});
  entries.push_back(xml_part("word/_rels/document.xml.rels", DOCUMENT_RELS));
  entries.push_back(xml_part("word/styles.xml", styles_xml()));
  entries.push_back(xml_part("word/settings.xml", SETTINGS));
  entries.push_back({.name = "docProps/core.xml", .data = core_properties(result)});
  entries.push_back(xml_part("docProps/app.xml", APP_PROPERTIES));
  // PNG data is already deflated, so compressing it again would cost time and save next to
  // nothing. The bytes are moved, not copied, since nothing after this needs them.
  entries.push_back(
      {.name = "word/media/image1.png", .data = std::move(rates.png), .compress = false});
  entries.push_back(
      {.name = "word/media/image2.png", .data = std::move(gap.png), .compress = false});
  return make_zip(entries);
}

}  // namespace reports
