// core/parallel.hpp — independent pieces of one job spread over a few threads.
#pragma once
#include <cstddef>
#include <functional>

namespace core {

// Most threads one job uses, the calling one included.
inline constexpr unsigned MAX_THREADS = 4;

// Calls task(k) once for every k in [0, count), on up to MAX_THREADS threads (never more
// than the machine has, nor than there are pieces). Pieces are taken in ascending order, so
// each must write only what is its own. Once a task throws, no new piece starts; the first
// exception is rethrown here after every thread has stopped.
void for_each_piece(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace core
