// app/startup.hpp — start-up: the data folder, the session token, the session URL file, the
// forwarding page, the browser timer, and `serve`, which runs them in order and then serves
// for ever.
#pragma once
#include "app/cli.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace app {

// The data folder: `data_dir` exactly as given when not empty; otherwise Kelvaro/Duneglass
// under `local_app_data` when set (set but empty: the working folder), else under `home`.
// Throws std::runtime_error when no base is known.
std::filesystem::path choose_data_dir(std::string_view data_dir,
                                      const std::optional<std::string>& local_app_data,
                                      const std::optional<std::string>& home);

// Creates `folder` and its missing parents. A folder created here is open to its owner
// only, since it holds the session URL; an existing folder keeps its mode. Throws
// std::runtime_error.
void create_data_dir(const std::filesystem::path& folder);

// RFC 4648 base64url without padding.
std::string base64url(std::span<const unsigned char> bytes);

// 32 bytes from the system's strong random source as 43 base64url characters. Throws
// std::runtime_error when the source fails.
std::string draw_token();

inline constexpr const char* FORWARDING_PAGE = "open-session.html";

// Writes `content` to `target`, replacing it atomically with a file readable by its owner
// only. Throws std::runtime_error.
void write_private_file(const std::filesystem::path& target, std::string_view content);

// Writes `url` (no line break) to session-url.txt in `folder` as a private file.
void write_session_url(const std::filesystem::path& folder, std::string_view url);

// The file:// URL of `file` made absolute, with every byte but letters, digits and
// "/-_.~" percent-encoded.
std::string file_url(const std::filesystem::path& file);

// Writes FORWARDING_PAGE in `folder` as a private file: a page that sends the browser on to
// the session URL `url`. The browser is opened on the returned file:// URL, so the token
// never appears on a command line, where every local user could read it.
std::string write_forwarding_page(const std::filesystem::path& folder, std::string_view url);

// The folder `resources` beside the running executable.
std::filesystem::path resource_dir();

// Starts the server described by `options` and serves until the process ends. Returns 1
// (after a one-line report on standard error) when a start-up step fails.
int serve(const Options& options);

}  // namespace app
