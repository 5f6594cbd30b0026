#include "app/handler.hpp"

#include "app/exceptions_route.hpp"
#include "app/query.hpp"
#include "app/text.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"

#include <boost/beast/http/status.hpp>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>

namespace app {
namespace {
namespace http = boost::beast::http;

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

// The current time as an HTTP date, e.g. "Fri, 18 Dec 2026 10:29:19 GMT".
std::string http_date() {
  static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[utc.tm_wday],
                utc.tm_mday, MONTHS[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  return text;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Content-Length as announced: absent counts as 0, text that is not a whole number is a
// value error, and any size outside 1..MAX_BODY_BYTES is refused before reading.
std::size_t announced_body_size(const RequestHead& head) {
  std::string_view text = trim_ascii_space(field_value(head, "Content-Length").value_or("0"));
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    throw core::ValueError("Content-Length is not a whole number.");
  std::size_t size = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (negative || ec != std::errc{} || size < 1 || size > MAX_BODY_BYTES)
    throw core::ValueError(BODY_SIZE);
  return size;
}

// Runs a route and answers each failure kind with its status and text.
template <class Route>
Reply mapped(Route&& route) {
  try {
    return route();
  } catch (const core::ValueError& e) {
    return error_reply(400, e.what());
  } catch (const core::MissingKey& e) {
    return error_reply(400, e.what());
  } catch (const core::TypeMismatch& e) {
    return error_reply(400, e.what());
  } catch (const std::exception& e) {
    return error_reply(500, std::string("Unable to complete request: ") + e.what());
  } catch (...) {
    return error_reply(500, "Unable to complete request: unknown failure");
  }
}
}  // namespace

std::optional<std::string_view> field_value(const RequestHead& head, std::string_view name) {
  for (const auto& [key, value] : head.fields)
    if (equals_ignoring_case(key, name)) return value;
  return std::nullopt;
}

Reply error_reply(unsigned status, std::string_view text) {
  // Failure texts can carry request bytes; the writer takes only well-formed text.
  core::Json body = core::Json::object();
  body["error"] = to_valid_utf8(text);
  try {
    return Reply{.status = status, .body = core::write_json(body), .download = {}};
  } catch (const std::exception&) {
    return Reply{
        .status = status, .body = R"({"error": "Unable to complete request."})", .download = {}};
  }
}

Reply http_error_reply(unsigned status) {
  const auto reason = http::obsolete_reason(static_cast<http::status>(status));
  return Reply{.status = status,
               .content_type = "text/plain; charset=utf-8",
               .body = std::to_string(status) + " " + std::string(reason) + "\n",
               .download = {}};
}

std::string serialize_head(const Reply& reply) {
  std::string out;
  out.reserve(512);
  out += "HTTP/1.0 " + std::to_string(reply.status) + " ";
  out += std::string(http::obsolete_reason(static_cast<http::status>(reply.status))) + "\r\n";
  out += "Server: Duneglass\r\n";
  out += "Date: " + http_date() + "\r\n";
  out += "Content-Type: " + reply.content_type + "\r\n";
  out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\n";
  out += "X-Content-Type-Options: nosniff\r\n";
  out += "Referrer-Policy: no-referrer\r\n";
  if (!reply.download.empty())
    out += "Content-Disposition: attachment; filename=\"" + reply.download + "\"\r\n";
  out += "\r\n";
  return out;
}

bool Handler::allowed() const {
  const auto host = field_value(head_, "Host");
  const auto token = field_value(head_, TOKEN_HEADER);
  if (!host || !token || *host != expected_host(context_)) return false;
  return same_secret(*token, context_.token);
}

std::optional<Reply> Handler::do_GET() const {
  const Target target = split_target(head_.target);
  const bool page_route =
      target.path == "/" && field_value(head_, "Host") == expected_host(context_);
  if (page_route) return page();
  if (!allowed()) return error_reply(403, UNAUTHORIZED);
  const Query query = parse_query(target.query);
  return mapped([&] { return dispatch_GET(target.path, query); });
}

std::optional<Reply> Handler::page() const {
  const Query query = parse_query(split_target(head_.target).query);
  if (!same_secret(first_value(query, "token").value_or(""), context_.token))
    return error_reply(403, OPEN_PROVIDED_URL);
  try {
    const auto path = context_.resource_dir / "index.html";
    const std::string text = read_whole_file(path);
    if (!is_valid_utf8(text)) throw std::runtime_error(path.string() + " is not UTF-8 text");
    return Reply{.status = 200,
                 .content_type = "text/html; charset=utf-8",
                 .body = replace_all(text, "__TOKEN__", context_.token),
                 .download = {}};
  } catch (const std::exception& e) {
    std::cerr << "duneglass: cannot serve the page: " << e.what() << std::endl;
    return std::nullopt;
  }
}

Reply Handler::dispatch_GET(std::string_view path, const Query& query) const {
  if (path == "/api/logo") return logo_route(context_);
  if (path == "/api/demo") return demo_route(context_);
  if (path == "/api/history") return history_route(context_);
  if (path == "/api/project") return project_route(context_, query);
  if (path.starts_with("/api/export/")) return export_route(context_, path);
  if (path == "/api/chart") return chart_route(context_, query);
  if (path == "/api/exceptions") return exceptions_route(context_, query);
  return error_reply(404, NOT_FOUND);
}

std::variant<Reply, std::size_t> Handler::admit_POST() const {
  if (!allowed()) return error_reply(403, UNAUTHORIZED);
  try {
    return announced_body_size(head_);
  } catch (const core::ValueError& e) {
    return error_reply(400, e.what());
  }
}

Reply Handler::do_POST(std::string_view body) const {
  return mapped([&] {
    const core::Json json = core::read_json(body);
    const std::string_view target = head_.target;
    if (target == "/api/analyze") return analyze_route(context_, json);
    if (target == "/api/save") return save_route(context_, json);
    if (target == "/api/scenario") return scenario_route(context_, json);
    return error_reply(404, NOT_FOUND);
  });
}

}  // namespace app
