/*
 * Trains an isolation forest and scores rows by how soon random splits separate them from the
 * rest. Training draws a sample per tree, grows the tree into its slice of the flat arrays, and
 * finally scores the training rows to set the threshold. Scoring walks the rows down each tree,
 * averages the path lengths, turns them into values between -1 and 0 and subtracts that threshold.
 * Builder and scorer share one layout: a tree has 2^height - 1 splits and one leaf more, so a
 * change to the numbering must be made in both.
 */
#include "core/iforest.hpp"

#include "core/stats.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <utility>

namespace core {
namespace {

constexpr double EULER_GAMMA = 0.5772156649015329;
// Trees of up to 2^16 samples; more would be memory for no gain.
constexpr std::size_t MAX_HEIGHT = 16;

// Own uniform draws, so the forest does not depend on a standard library's distributions.
double uniform_unit(std::mt19937_64& rng) {
  // Dropping 11 of 64 bits leaves 53, which a double holds exactly, so the result cannot round up
  // to 1.
  return static_cast<double>(rng() >> 11) * 0x1.0p-53;  // [0, 1)
}

std::size_t uniform_index(std::mt19937_64& rng, std::size_t count) {
  // The high half of the 128-bit product is below count for every draw: with count 10, a draw at
  // half the range gives 5.
  return static_cast<std::size_t>((static_cast<unsigned __int128>(rng()) * count) >> 64);
}

struct TreeBuilder {
  std::span<const double> rows;
  std::size_t width;
  std::size_t height;
  std::uint8_t* feature;
  double* split;
  double* leaf_depth;
  std::mt19937_64& rng;
  std::vector<double> low{};  // per-feature minimum of the node, reused
  std::vector<double> high{};
  std::vector<std::size_t> candidates{};

  double value(std::size_t row, std::size_t f) const { return rows[row * width + f]; }

  // A leaf above the height limit: splits that nothing passes lead to the leftmost leaf.
  void make_leaf(std::size_t node, std::size_t depth, std::size_t size) {
    // With height 2 the first leaf is node 3. A leaf made at node 0 writes splits at 0 and 1,
    // arrives at node 3 and fills leaf 0. Finite values are never >= infinity, so each step goes
    // left and the sibling leaves are not reached.
    const std::size_t first_leaf = (std::size_t{1} << height) - 1;
    while (node < first_leaf) {
      feature[node] = 0;
      split[node] = std::numeric_limits<double>::infinity();
      node = 2 * node + 1;
    }
    leaf_depth[node - first_leaf] = static_cast<double>(depth) + average_path_length(size);
  }

  void grow(std::size_t node, std::size_t depth, std::span<std::size_t> members) {
    if (depth == height || members.size() <= 1) return make_leaf(node, depth, members.size());
    // These buffers are shared by the whole recursion and overwritten by the child calls, so
    // nothing may be read from them after the first grow below.
    low.assign(width, std::numeric_limits<double>::infinity());
    high.assign(width, -std::numeric_limits<double>::infinity());
    for (std::size_t row : members) {
      for (std::size_t f = 0; f < width; ++f) {
        low[f] = std::min(low[f], value(row, f));
        high[f] = std::max(high[f], value(row, f));
      }
    }
    candidates.clear();
    for (std::size_t f = 0; f < width; ++f) {
      // A feature with one value in this node cannot separate its rows. When that holds for all
      // features, the rows are identical and the node becomes a leaf.
      if (low[f] < high[f]) candidates.push_back(f);
    }
    if (candidates.empty()) return make_leaf(node, depth, members.size());
    const std::size_t f = candidates[uniform_index(rng, candidates.size())];
    double threshold = low[f] + uniform_unit(rng) * (high[f] - low[f]);
    threshold = std::min(threshold, high[f]);  // rounding must not leave the right side empty
    feature[node] = static_cast<std::uint8_t>(f);
    split[node] = threshold;
    // Partitioning in place makes each child a contiguous part of members, so no index list is
    // copied. The strict < must match the >= in add_tree_paths, or a row equal to the threshold
    // would be scored on the other side from where it was trained.
    const auto middle = std::partition(members.begin(), members.end(),
                                       [&](std::size_t row) { return value(row, f) < threshold; });
    const auto left = static_cast<std::size_t>(middle - members.begin());
    grow(2 * node + 1, depth + 1, members.first(left));
    grow(2 * node + 2, depth + 1, members.subspan(left));
  }
};

// Adds one tree's path length to every row's total. Rows go down side by side: their
// descents do not depend on each other, so the processor overlaps the chains of loads.
// The height is a template argument so that the descent unrolls completely.
template <std::size_t HEIGHT>
void add_tree_paths(const std::uint8_t* feature, const double* split, const double* leaf,
                    std::span<const double> rows, std::size_t width, std::span<double> total) {
  constexpr std::size_t LANES = 8;
  constexpr std::size_t INNER = (std::size_t{1} << HEIGHT) - 1;  // leaf index = node − INNER
  const std::size_t count = total.size();
  // The comparison is added as 0 or 1 instead of branching. In a tree of height 2, right then left
  // goes 0, 2, 5, which is leaf 5 - 3 = 2.
  const auto step = [&](std::size_t i, const double* x) {
    return 2 * i + 1 + static_cast<std::size_t>(x[feature[i]] >= split[i]);
  };
  std::size_t r = 0;
  for (; r + LANES <= count; r += LANES) {
    const double* x = rows.data() + r * width;
    std::size_t node[LANES] = {};
    for (std::size_t d = 0; d < HEIGHT; ++d) {
      for (std::size_t k = 0; k < LANES; ++k) node[k] = step(node[k], x + k * width);
    }
    for (std::size_t k = 0; k < LANES; ++k) total[r + k] += leaf[node[k] - INNER];
  }
  // The rows left over when the count is not a multiple of eight go down one at a time.
  for (; r < count; ++r) {
    std::size_t i = 0;
    for (std::size_t d = 0; d < HEIGHT; ++d) i = step(i, rows.data() + r * width);
    total[r] += leaf[i - INNER];
  }
}

// Turns the run-time height into a template argument: the fold tests each height and calls the one
// that matches. A height outside the list would add nothing to the totals, so the list must reach
// MAX_HEIGHT, where training caps the sample.
template <std::size_t... HEIGHTS>
void add_tree_paths(std::size_t height, std::index_sequence<HEIGHTS...>,
                    const std::uint8_t* feature, const double* split, const double* leaf,
                    std::span<const double> rows, std::size_t width, std::span<double> total) {
  ((height == HEIGHTS ? add_tree_paths<HEIGHTS>(feature, split, leaf, rows, width, total) : void()),
   ...);
}

// Mean path length over all trees for every row, summed tree by tree.
std::vector<double> mean_path_lengths(const IsolationForest& forest, std::span<const double> rows) {
  // Tree t starts at t * inner in the split arrays but at t * (inner + 1) in the leaves; for
  // height 8 the strides are 255 and 256.
  const std::size_t inner = (std::size_t{1} << forest.height) - 1;
  std::vector<double> total(rows.size() / forest.width, 0.0);
  for (std::size_t t = 0; t < forest.trees; ++t) {
    const double* leaf = forest.leaf_depth.data() + t * (inner + 1);
    add_tree_paths(forest.height, std::make_index_sequence<MAX_HEIGHT + 1>{},
                   forest.feature.data() + t * inner, forest.split.data() + t * inner, leaf, rows,
                   forest.width, total);
  }
  for (double& value : total) value /= static_cast<double>(forest.trees);
  return total;
}

std::vector<double> normality_scores(const IsolationForest& forest, std::span<const double> rows) {
  std::vector<double> scores = mean_path_lengths(forest, rows);
  // A mean path equal to the normaliser gives -0.5. Shorter paths move towards -1 and longer ones
  // towards 0, so larger means more normal.
  for (double& value : scores) value = -std::exp2(-value / forest.normaliser);
  return scores;
}

}  // namespace

double average_path_length(std::size_t size) {
  if (size <= 1) return 0.0;
  // The formula below is an approximation that would give about 0.15 for two rows, where one split
  // always parts them. For 256 rows it gives about 10.24.
  if (size == 2) return 1.0;
  const double n = static_cast<double>(size);
  return 2.0 * (std::log(n - 1.0) + EULER_GAMMA) - 2.0 * (n - 1.0) / n;
}

IsolationForest train_isolation_forest(std::span<const double> rows, std::size_t width,
                                       const ForestOptions& options) {
  assert(width >= 1 && width <= 255 && rows.size() % width == 0 && !rows.empty() &&
         options.trees >= 1 && "a forest needs rows of 1-255 features and trees");
  const std::size_t count = rows.size() / width;
  // The sample is at least 1 and at most the row count, since rows are drawn without replacement.
  const std::size_t sample = std::min(
      {std::max<std::size_t>(options.max_samples, 1), count, std::size_t{1} << MAX_HEIGHT});
  IsolationForest forest{.width = width, .trees = options.trees};
  // Rounding up leaves room for a balanced tree: 256 rows give height 8, 100 give 7, and a single
  // row gives 0, a tree that is just one leaf.
  forest.height = static_cast<std::size_t>(std::ceil(std::log2(static_cast<double>(sample))));
  const std::size_t inner = (std::size_t{1} << forest.height) - 1;
  forest.feature.assign(options.trees * inner, 0);
  forest.split.assign(options.trees * inner, 0.0);
  forest.leaf_depth.assign(options.trees * (inner + 1), 0.0);
  // With one row every path is empty; any positive normaliser then gives s = 1.
  forest.normaliser = sample > 1 ? average_path_length(sample) : 1.0;

  // Sampling and tree growth take turns on this one generator, so an added, dropped or reordered
  // draw changes the trees that follow.
  std::mt19937_64 rng{options.seed};
  std::vector<std::size_t> order(count);
  std::vector<std::size_t> members(sample);
  TreeBuilder builder{.rows = rows,
                      .width = width,
                      .height = forest.height,
                      .feature = nullptr,
                      .split = nullptr,
                      .leaf_depth = nullptr,
                      .rng = rng};
  for (std::size_t t = 0; t < options.trees; ++t) {
    // Partial Fisher–Yates shuffle: the first `sample` entries are drawn without replacement.
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Entry i is swapped with one at i or later, so rows already drawn stay in place and cannot be
    // drawn again.
    for (std::size_t i = 0; i < sample; ++i) {
      std::swap(order[i], order[i + uniform_index(rng, count - i)]);
    }
    std::copy_n(order.begin(), sample, members.begin());
    builder.feature = forest.feature.data() + t * inner;
    builder.split = forest.split.data() + t * inner;
    builder.leaf_depth = forest.leaf_depth.data() + t * (inner + 1);
    builder.grow(0, 0, members);
  }
  // This must follow the last tree, because scoring reads the whole forest. It uses the scores
  // before the threshold is subtracted, so a contamination of 0.05 puts about one training row in
  // twenty below zero.
  forest.threshold = quantile(normality_scores(forest, rows), options.contamination);
  return forest;
}

std::vector<double> decision_scores(const IsolationForest& forest, std::span<const double> rows) {
  std::vector<double> scores = normality_scores(forest, rows);
  for (double& value : scores) value -= forest.threshold;
  return scores;
}

}  // namespace core
