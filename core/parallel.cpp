/*
 * Runs numbered pieces on the calling thread and a few helpers, which each draw the next index
 * from a shared atomic counter until it reaches the count or a task has failed.
 */
#include "core/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace core {

void for_each_piece(std::size_t count, const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  const auto work = [&] {
    try {
      for (std::size_t k = next++; k < count && !failed; k = next++) task(k);
    } catch (...) {
      // The exchange lets one thrower alone store its exception; the joins make that write visible
      // before it is read.
      if (!failed.exchange(true)) failure = std::current_exception();
    }
  };
  const std::size_t threads =
      std::min<std::size_t>({std::clamp(std::thread::hardware_concurrency(), 1u, MAX_THREADS),
                             std::max<std::size_t>(count, 1)});
  std::vector<std::thread> workers;
  for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace core
