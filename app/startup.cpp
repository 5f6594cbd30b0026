/*
 * Takes the process from parsed options to a running server. `serve` runs a chain in which the
 * steps depend on each other: the data folder must exist before the store opens in it, the
 * listener must be bound before the session URL can name its port, and the forwarding page must be
 * on disk before the browser timer starts. Failures travel as exceptions up to `serve`, which
 * turns them into one line on standard error and the return value 1.
 */
#include "app/startup.hpp"

#include "app/server.hpp"
#include "app/store.hpp"
#include "core/owned.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <thread>

// `open_browser` hands this to the child, so that `xdg-open` sees the same environment as the
// server.
extern char** environ;

namespace app {
namespace {
// Keeps "unset" (nullopt) apart from "set but empty" (an empty string); `choose_data_dir` treats
// the two differently.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// An empty HOME counts as unset, and the password database is asked instead. Its entry lies in
// static storage that a later lookup may overwrite, hence the copy.
std::optional<std::string> home_folder() {
  if (auto home = environment("HOME"); home && !home->empty()) return home;
  const passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr || entry->pw_dir == nullptr) return std::nullopt;
  return std::string(entry->pw_dir);
}

// Reads errno, so call it before any other call that may change errno.
std::runtime_error system_failure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

void fill_random(std::span<unsigned char> bytes) {
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked for, or be interrupted by a signal, so the loop
  // goes on from `filled`.
  while (filled < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw system_failure("cannot draw random bytes");
    filled += static_cast<std::size_t>(n);
  }
}

// Runs `xdg-open url` with its output silenced and waits for it, so no zombie is left.
// Every local user can read a command line, so `url` must hold no secret.
void open_browser(const std::string& url) {
  posix_spawn_file_actions_t storage;
  posix_spawn_file_actions_init(&storage);
  const core::Owned<posix_spawn_file_actions_t, posix_spawn_file_actions_destroy> actions(&storage);
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // argv takes pointers to non-const char, so the words are held in local strings that live until
  // the spawn returns.
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "xdg-open", actions.get(), nullptr, argv, environ) == 0)
    ::waitpid(pid, nullptr, 0);
}

// The one-shot browser timer: it shares nothing with the server but a copy of the page's URL.
void start_browser_timer(const std::string& url) {
  // Sleeping and waiting for the child happen on this thread, so requests are not held up. It is
  // detached because `serve` has no point at which to join it, and it owns its copy of `url`
  // because the caller's string may be gone after the delay.
  std::thread([url] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    open_browser(url);
  }).detach();
}
}  // namespace

std::filesystem::path choose_data_dir(std::string_view data_dir,
                                      const std::optional<std::string>& local_app_data,
                                      const std::optional<std::string>& home) {
  // A folder given explicitly gets no subfolders added, unlike the bases below.
  if (!data_dir.empty()) return std::filesystem::path(data_dir);
  std::filesystem::path base;
  if (local_app_data)
    base = local_app_data->empty() ? std::filesystem::path(".")
                                   : std::filesystem::path(*local_app_data);
  else if (home)
    base = *home;
  else
    throw std::runtime_error("cannot find the home folder for the data folder");
  return base / "Kelvaro" / "Duneglass";
}

void create_data_dir(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return;
  const auto parent = folder.parent_path();
  // create_directories also returns false when the parents already exist, so only `ec` tells a
  // failure from nothing to do.
  if (!parent.empty() && !std::filesystem::create_directories(parent, ec) && ec)
    throw std::runtime_error("cannot create the folder " + parent.string() + ": " + ec.message());
  // EEXIST passes because another process may have made the folder since the check above. A plain
  // file of that name gives EEXIST too, and the check below catches it.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw system_failure("cannot create the data folder " + folder.string());
  if (!std::filesystem::is_directory(folder, ec))
    throw std::runtime_error("the data folder " + folder.string() + " is not a folder");
}

std::string base64url(std::span<const unsigned char> bytes) {
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // 4/3 of the size, rounded up: 32 bytes give (128 + 2) / 3 = 43, that is ten full groups (40
  // characters) and two bytes left over (3 characters).
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, first byte on top, cut into four 6-bit indices: FB FF FE gives 62,
    // 63, 63, 62, so "-__-".
    const unsigned group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out += ALPHABET[(group >> shift) & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left == 0) return out;
  // Absent bytes count as zero bits. One byte left gives two characters, two give three: a lone FF
  // yields the indices 63 and 48, so "_w".
  const unsigned group = bytes[i] << 16 | (left == 2 ? bytes[i + 1] << 8 : 0);
  out += ALPHABET[(group >> 18) & 63];
  out += ALPHABET[(group >> 12) & 63];
  if (left == 2) out += ALPHABET[(group >> 6) & 63];
  return out;
}

std::string draw_token() {
  std::array<unsigned char, 32> bytes{};
  fill_random(bytes);
  return base64url(bytes);
}

void write_private_file(const std::filesystem::path& target, std::string_view content) {
  // The temporary file sits beside the target because rename is atomic only within one file
  // system. mkstemp fills in the X's in place, so this string then holds the real name.
  std::string temporary = target.string() + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());  // created with mode 0600
  if (fd < 0) throw system_failure("cannot write " + target.string());
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool complete = written == content.size();
  // The order matters: close runs first, so the descriptor is released on every outcome, and
  // rename runs only after a complete write and a good close. Until then the old target stays
  // untouched.
  if (::close(fd) != 0 || !complete || ::rename(temporary.c_str(), target.c_str()) != 0) {
    // Built before the unlink, which may change errno.
    const auto failure = system_failure("cannot write " + target.string());
    ::unlink(temporary.c_str());
    throw failure;
  }
}

void write_session_url(const std::filesystem::path& folder, std::string_view url) {
  write_private_file(folder / "session-url.txt", url);
}

std::string file_url(const std::filesystem::path& file) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out = "file://";
  // Bytes are taken as unsigned, so those above 127 are valid for isalnum and `c >> 4` stays
  // within HEX: a space becomes %20, and the UTF-8 bytes C3 A9 become %C3%A9.
  for (const unsigned char c : std::filesystem::absolute(file).string()) {
    const bool plain = std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    out += HEX[c >> 4];
    out += HEX[c & 15];
  }
  return out;
}

// `url` goes unescaped into two HTML attributes and a script string, so pass only a URL built as
// in `serve`: a fixed prefix, a port number and base64url characters.
std::string write_forwarding_page(const std::filesystem::path& folder, std::string_view url) {
  const std::string target(url);  // the session URL holds no character that needs escaping
  const auto page = folder / FORWARDING_PAGE;
  write_private_file(page,
                     "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                     "<meta http-equiv=\"refresh\" content=\"0;url=" +
                         target +
                         "\">"
                         "<title>Duneglass</title></head>\n<body><p><a href=\"" +
                         target + "\">Open Duneglass</a></p>\n<script>window.location.replace(\"" +
                         target + "\");</script></body></html>\n");
  return file_url(page);
}

std::filesystem::path resource_dir() {
  std::error_code ec;
  // The link names the running executable whatever the working folder is; the working folder
  // serves only when the link cannot be read.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path() / "resources";
  return executable.parent_path() / "resources";
}

int serve(const Options& options) {
  try {
    const auto data_dir =
        choose_data_dir(options.data_dir, environment("LOCALAPPDATA"), home_folder());
    create_data_dir(data_dir);
    init_store(data_dir);
    const std::string token = draw_token();
    ServerState state;
    const Listener listener(options.port);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(listener.port()) + "/?token=" + token;
    write_session_url(data_dir, url);
    // The socket is already listening, so a browser that comes before the request loop runs waits
    // in the queue.
    if (options.open_browser) start_browser_timer(write_forwarding_page(data_dir, url));
    std::cout << url << std::endl;
    const Context context{.data_dir = data_dir,
                          .resource_dir = resource_dir(),
                          .token = token,
                          .port = listener.port(),
                          .state = &state};
    // This call does not return, so `state`, which `context` points to, outlives every request.
    serve_forever(listener, context, io_limits_from_environment());
  } catch (const std::exception& e) {
    std::cerr << "duneglass: cannot start: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace app
