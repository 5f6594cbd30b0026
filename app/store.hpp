// app/store.hpp — the project store: one SQLite file, one table, one connection per operation.
#pragma once
#include "core/json.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace app {

// Opens (creating) projects.sqlite in `data_dir` and creates the projects table when no
// table of that name exists. Throws std::runtime_error with SQLite's description.
void init_store(const std::filesystem::path& data_dir);

}  // namespace app
