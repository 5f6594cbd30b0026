#include "app/request_head.hpp"

#include "app/text.hpp"
#include "core/text.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <cstdint>

namespace app {
namespace {
namespace http = boost::beast::http;

bool is_content_length_line(std::string_view line) {
  constexpr std::string_view NAME = "content-length:";
  return equals_ignoring_case(line.substr(0, NAME.size()), NAME);
}

}  // namespace

// The HTTP parser refuses a Content-Length that is not a plain number, but such a value must
// reach the body rules (after the gate) as a value error, so those fields are taken out
// before parsing and put back into the fields afterwards.
std::optional<RequestHead> parse_head(std::string_view raw, std::size_t max_head_bytes) {
  std::string masked;
  std::vector<std::pair<std::string, std::string>> lengths;
  bool request_line = true;
  while (!raw.empty()) {
    const auto end = raw.find("\r\n");
    const std::string_view line =
        raw.substr(0, end == std::string_view::npos ? raw.size() : end + 2);
    raw.remove_prefix(line.size());
    if (!request_line && is_content_length_line(line)) {
      const std::string_view value = line.substr(15, line.size() - 17);
      lengths.emplace_back(std::string(line.substr(0, 14)), std::string(core::trim_blanks(value)));
      continue;
    }
    request_line = false;
    masked += line;
  }
  http::request_parser<http::empty_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(max_head_bytes));
  parser.eager(false);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(masked), ec);
  if (!parser.is_header_done() || (ec && ec != http::error::need_more)) return std::nullopt;
  const auto& message = parser.get();
  RequestHead head{.method = std::string(message.method_string()),
                   .target = std::string(message.target()),
                   .fields = {}};
  for (const auto& field : message)
    head.fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
  head.fields.insert(head.fields.end(), lengths.begin(), lengths.end());
  return head;
}

}  // namespace app
