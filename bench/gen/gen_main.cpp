// bench/gen/gen_main.cpp — writes a synthetic production CSV, for trying the page or the
// import by hand with the same data the benchmarks use.
//   duneglass_gen [--wells N] [--days N] [--seed N] [--out FILE]   (default: standard output)
#include "production_csv.hpp"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace {
constexpr const char* USAGE = "usage: duneglass_gen [--wells N] [--days N] [--seed N] [--out FILE]\n";

template <typename Number>
bool read_number(std::string_view text, Number& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size();
}
}  // namespace

int main(int argc, char** argv) {
  bench::FieldShape shape;
  std::string out;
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
    } else if (option == "--out") {
      out = value;
    } else {
      ok = false;
    }
    if (!ok) {
      std::cerr << USAGE << "bad option: " << option << ' ' << value << '\n';
      return 2;
    }
  }

  const std::string csv = bench::production_csv(shape);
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
