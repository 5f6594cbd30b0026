// reports/palette.hpp — the colours every output shares, as 0xRRGGBB: the charts, the PDF, the
// Word and Excel files, and the page. The build reads this file when it assembles the page:
// each line's trailing name becomes a style-sheet variable (--name) and a member of the
// script's PALETTE, so the page cannot drift from the reports.
#pragma once

namespace reports::palette {

inline constexpr unsigned NAVY = 0x071d35;       // page: navy (text, headings; gas)
inline constexpr unsigned BLUE = 0x0693e3;       // page: blue (accents, rules; oil)
inline constexpr unsigned SLATE = 0x66778a;      // page: slate (secondary text; water)
inline constexpr unsigned PALE = 0xedf3f7;       // page: pale (grounds, banded rows)
inline constexpr unsigned PALE_BLUE = 0xcde8fa;  // page: pale-blue (table heads)
inline constexpr unsigned WHITE = 0xffffff;      // page: white

// The production series, in the colours above.
inline constexpr unsigned OIL = BLUE;
inline constexpr unsigned WATER = SLATE;
inline constexpr unsigned GAS = NAVY;

}  // namespace reports::palette
