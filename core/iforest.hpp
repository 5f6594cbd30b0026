// core/iforest.hpp — an isolation forest (Liu, Ting and Zhou, 2008) with a fixed seed.
// Rows are feature vectors of equal width, stored row after row in one flat span.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace core {

struct ForestOptions {
  std::size_t trees = 150;
  std::size_t max_samples = 256;  // rows drawn per tree, without replacement
  double contamination = 0.05;    // share of training rows meant to score below zero
  std::uint64_t seed = 42;
};

// Trees are complete binary trees of the height limit held in flat arrays: node i has
// children 2i+1 and 2i+2; an early leaf becomes a chain of never-taken splits leading to
// its leftmost descendant, and every leaf holds its depth plus c(size) precomputed.
struct IsolationForest {
  std::size_t width = 0;   // features per row
  std::size_t height = 0;  // splits on every root-to-leaf path
  std::size_t trees = 0;
  std::vector<std::uint8_t> feature{};  // trees × (2^height − 1) split features
  std::vector<double> split{};          // go right when x[feature] >= split
  std::vector<double> leaf_depth{};     // trees × 2^height path lengths
  double normaliser = 1.0;              // c(subsample size)
  double threshold = 0.0;               // contamination quantile of the training −s(x)
};

// Trains on `rows` (at least one row of `width` features, width 1–255). Every random
// choice comes from one std::mt19937_64 seeded with options.seed, so equal inputs give
// equal forests.
IsolationForest train_isolation_forest(std::span<const double> rows, std::size_t width,
                                       const ForestOptions& options);

// Decision score of every row: −s(x) − threshold, where s(x) = 2^(−E[h(x)] / c(ψ)).
// Larger is more normal; a row is an outlier exactly when its score is below zero.
std::vector<double> decision_scores(const IsolationForest& forest, std::span<const double> rows);

// Average path length of an unsuccessful search in a binary search tree of `size` keys.
double average_path_length(std::size_t size);

}  // namespace core
