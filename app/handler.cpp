#include "app/handler.hpp"

#include "app/file.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/text.hpp"

#include <charconv>
#include <iostream>
#include <stdexcept>

namespace app {
namespace {
// Compares in time that depends on the lengths only, so a guesser learns nothing from
// how long a refusal takes.
bool same_secret(std::string_view given, std::string_view secret) {
  unsigned char difference = given.size() == secret.size() ? 0 : 1;
  for (std::size_t i = 0; i < secret.size(); ++i)
    difference |=
        static_cast<unsigned char>(secret[i] ^ (i < given.size() ? given[i] : ~secret[i]));
  return difference == 0;
}

std::string expected_host(const Context& context) {
  return "127.0.0.1:" + std::to_string(context.port);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::size_t count_fields(const RequestHead& head, std::string_view name) {
  std::size_t count = 0;
  for (const auto& field : head.fields)
    count += core::equals_ignoring_case(field.first, name) ? 1 : 0;
  return count;
}

// Content-Length as announced: absent or 0 means no body was sent, text that is not a whole
// number is a value error, and any other size outside 1..MAX_BODY_BYTES is refused before
// reading. A chunked body, or two lengths that disagree, cannot be read safely at all.
std::size_t announced_body_size(const RequestHead& head) {
  if (field_value(head, "Transfer-Encoding")) throw core::ValueError(CHUNKED_BODY);
  std::optional<std::string_view> announced;
  for (const auto& [key, value] : head.fields) {
    if (!core::equals_ignoring_case(key, "Content-Length")) continue;
    if (announced && core::trim_ascii_space(*announced) != core::trim_ascii_space(value))
      throw core::ValueError(TWO_LENGTHS);
    announced = value;
  }
  if (!announced) throw core::ValueError(NO_BODY_SENT);
  const std::optional<core::SignedDigits> number =
      core::sign_and_digits(core::trim_ascii_space(*announced));
  if (!number) throw core::ValueError("Content-Length is not a whole number.");
  const std::string_view digits = number->digits;
  std::size_t size = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  if (!number->negative && ec == std::errc{} && size == 0) throw core::ValueError(NO_BODY_SENT);
  if (number->negative || ec != std::errc{} || size < 1 || size > MAX_BODY_BYTES)
    throw core::ValueError(BODY_SIZE);
  return size;
}

// Runs `work` (a route, or the admission of a body) and answers each failure kind with
// its status and text. This is the one place where exceptions become replies.
template <class Work>
auto mapped(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const core::InputError& e) {
    return error_reply(400, e.what());
  } catch (const std::exception& e) {
    return error_reply(500, std::string("Unable to complete request: ") + e.what());
  } catch (...) {
    return error_reply(500, "Unable to complete request: unknown failure");
  }
}

const core::Json NO_BODY;
const Query NO_QUERY;

Reply dispatch(const Context& context, std::string_view method, const Request& request) {
  const Route* route = find_route(method, request.path);
  if (route == nullptr) return error_reply(404, NOT_FOUND);
  return route->serve(context, request);
}
}  // namespace

bool Handler::allowed() const {
  const auto host = field_value(head_, "Host");
  const auto token = field_value(head_, TOKEN_HEADER);
  if (!host || !token || *host != expected_host(context_)) return false;
  return same_secret(*token, context_.token);
}

Step Handler::start() const {
  if (head_.method != "GET" && head_.method != "POST") return http_error_reply(501);
  // Which Host the gate should judge would be a guess.
  if (count_fields(head_, "Host") > 1) return error_reply(400, TWO_HOSTS);
  if (head_.method == "GET") return get();
  return admit_post();
}

Step Handler::get() const {
  const Target target = split_target(head_.target);
  const bool page_route =
      target.path == "/" && field_value(head_, "Host") == expected_host(context_);
  if (page_route) {
    std::optional<Reply> reply = page();
    if (!reply) return NoReply{};
    return std::move(*reply);
  }
  if (!allowed()) return error_reply(403, UNAUTHORIZED);
  const Query query = parse_query(target.query);
  return mapped([&] { return dispatch(context_, "GET", {target.path, query, NO_BODY}); });
}

std::optional<Reply> Handler::page() const {
  const Query query = parse_query(split_target(head_.target).query);
  if (!same_secret(first_value(query, "token").value_or(""), context_.token))
    return error_reply(403, OPEN_PROVIDED_URL);
  try {
    const auto path = context_.resource_dir / "index.html";
    const std::string text = read_whole_file(path);
    if (!core::is_valid_utf8(text)) throw std::runtime_error(path.string() + " is not UTF-8 text");
    return Reply{.status = 200,
                 .content_type = "text/html; charset=utf-8",
                 .body = replace_all(text, "__TOKEN__", context_.token),
                 .download = {}};
  } catch (const std::exception& e) {
    std::cerr << "duneglass: cannot serve the page: " << e.what() << std::endl;
    return std::nullopt;
  }
}

Step Handler::admit_post() const {
  if (!allowed()) return error_reply(403, UNAUTHORIZED);
  return mapped([&]() -> Step { return ReadBody{announced_body_size(head_)}; });
}

Reply Handler::finish(std::string_view body) const {
  return mapped([&] {
    const core::Json json = core::read_json(body);
    return dispatch(context_, "POST", {head_.target, NO_QUERY, json});
  });
}

}  // namespace app
