// bench/gen/gen_main.cpp — writes a synthetic production CSV, for trying the page or the
// import by hand with the same data the benchmarks use.
//   duneglass_gen [--wells N] [--days N] [--seed N] [--out FILE]   (default: standard output)
//   --events TRUTH   writes the field with injected events instead, and their truth to TRUTH
#include "event_field.hpp"
#include "production_csv.hpp"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace {
constexpr const char* USAGE =
    "usage: duneglass_gen [--wells N] [--days N] [--seed N] [--out FILE] [--events TRUTH]\n";

template <typename Number>
bool read_number(std::string_view text, Number& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size();
}
}  // namespace

int main(int argc, char** argv) {
  bench::FieldShape shape;
  std::string out;
  std::string truth;  // --events: the file for the injected events' truth
  bool seeded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "-h" || option == "--help") {
      std::cout << USAGE;
      return 0;
    }
    if (i + 1 == argc) {
      std::cerr << USAGE;
      return 2;
    }
    const std::string_view value = argv[++i];
    bool ok = true;
    if (option == "--wells") {
      ok = read_number(value, shape.wells) && shape.wells > 0;
    } else if (option == "--days") {
      ok = read_number(value, shape.days) && shape.days > 0;
    } else if (option == "--seed") {
      ok = read_number(value, shape.seed);
      seeded = true;
    } else if (option == "--out") {
      out = value;
    } else if (option == "--events") {
      truth = value;
    } else {
      ok = false;
    }
    if (!ok) {
      std::cerr << USAGE << "bad option: " << option << ' ' << value << '\n';
      return 2;
    }
  }

  std::string csv;
  if (truth.empty()) {
    csv = bench::production_csv(shape);
  } else {
    bench::EventFieldShape events;  // the benchmark's field unless --seed says otherwise
    events.wells = shape.wells;
    events.days = shape.days;
    if (seeded) events.seed = shape.seed;
    const bench::EventField field = bench::event_field(events);
    std::ofstream truth_file(truth, std::ios::binary);
    truth_file << bench::truth_csv(field);
    if (!truth_file) {
      std::cerr << "cannot write " << truth << '\n';
      return 1;
    }
    csv = field.csv;
  }
  if (out.empty()) {
    std::cout << csv;
    return std::cout.good() ? 0 : 1;
  }
  std::ofstream file(out, std::ios::binary);
  file << csv;
  if (!file) {
    std::cerr << "cannot write " << out << '\n';
    return 1;
  }
  return 0;
}
