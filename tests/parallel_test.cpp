#include "core/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ForEachPiece, EveryPieceRunsOnceWhateverTheCount) {
  for (const std::size_t count : {0u, 1u, 3u, 1000u}) {
    std::vector<std::atomic<int>> runs(count);
    core::for_each_piece(count, [&](std::size_t k) { ++runs[k]; });
    for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(runs[k].load(), 1) << k << " of " << count;
  }
}

// A failing piece reaches the caller, and the pieces not yet started are not started.
TEST(ForEachPiece, TheFirstFailureIsRethrownAndStopsTheRest) {
  constexpr std::size_t PIECES = 1000;  // a millisecond each: a quarter of a second in all
  std::atomic<std::size_t> started{0};
  EXPECT_THROW(core::for_each_piece(PIECES,
                                    [&](std::size_t k) {
                                      ++started;
                                      if (k == 10) throw std::runtime_error("piece 10");
                                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                    }),
               std::runtime_error);
  EXPECT_LT(started.load(), PIECES);
}

}  // namespace
