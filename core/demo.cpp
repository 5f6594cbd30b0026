#include "core/demo.hpp"

#include "core/dates.hpp"
#include "core/table.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string_view>

namespace core {
namespace {

constexpr std::uint64_t DEMO_SEED = 20260911;
constexpr int DAYS = 150;
constexpr std::array<std::string_view, 4> WELLS = {"KL-101", "KL-102", "KL-103", "KL-104"};
constexpr Day FIRST_DAY = 20454;  // 2026-01-01

// Normal variates by the Box–Muller transform over our own uniform draws, so the data do
// not depend on how a standard library implements its distributions. Both variates of a
// pair are used, in order.
class NormalSource {
 public:
  explicit NormalSource(std::uint64_t seed) : rng_(seed) {}

  double next() {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    const double u1 = static_cast<double>((rng_() >> 11) + 1) * 0x1.0p-53;  // (0, 1]
    const double u2 = static_cast<double>(rng_() >> 11) * 0x1.0p-53;        // [0, 1)
    const double radius = std::sqrt(-2.0 * std::log(u1));
    const double angle = 2.0 * std::numbers::pi * u2;
    spare_ = radius * std::sin(angle);
    has_spare_ = true;
    return radius * std::cos(angle);
  }

 private:
  std::mt19937_64 rng_;
  double spare_ = 0.0;
  bool has_spare_ = false;
};

// Rounds half-to-even on the exact binary value to two decimals, then drops trailing
// zeros but keeps one digit after the point (912.50 -> 912.5, 24.00 -> 24.0).
void append_volume(std::string& out, double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  std::string_view digits(text, static_cast<std::size_t>(result.ptr - text));
  if (digits.back() == '0') digits.remove_suffix(1);
  out += digits;
}

bool is_shut_in(int k, int d) { return k == 1 && d >= 112 && d <= 117; }

}  // namespace

std::string demo_csv() {
  NormalSource normal(DEMO_SEED);
  std::string out;
  out.reserve(64 * (WELLS.size() * DAYS + 1));
  for (std::size_t c = 0; c < REQUIRED.size(); ++c) {
    if (c > 0) out += ',';
    out += REQUIRED[c];
  }
  out += '\n';
  for (int k = 0; k < static_cast<int>(WELLS.size()); ++k) {
    for (int d = 0; d < DAYS; ++d) {
      const double u = is_shut_in(k, d) ? 0.0 : 24.0;
      double q = (900.0 + 200.0 * k) * std::exp(-0.002 * d) * (1.0 + 0.025 * normal.next());
      if (k == 2 && d > 110) q *= 0.72;  // lasting loss on the third well
      const double w = (250.0 + 60.0 * k + d * (1.0 + 0.4 * k)) * (1.0 + 0.03 * normal.next());
      append_day(out, FIRST_DAY + d);
      out += ',';
      out += WELLS[static_cast<std::size_t>(k)];
      out += ',';
      append_volume(out, q * u / 24.0);
      out += ',';
      append_volume(out, w * u / 24.0);
      out += ',';
      append_volume(out, 0.8 * q * u / 24.0);
      out += ',';
      append_volume(out, u);
      out += '\n';
    }
  }
  return out;
}

}  // namespace core
