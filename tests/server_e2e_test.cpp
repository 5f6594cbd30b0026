// End-to-end tests of start-up, the command line, the gate, the body rules and the reply
// headers, against the built program.
#include "app/server.hpp"
#include "core/json.hpp"
#include "support/server_process.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using testing_support::HttpReply;
using testing_support::Launch;
using testing_support::ServerProcess;

// These texts are compared whole with the error in a reply, so rewording one in the server breaks
// the cases that expect it.
constexpr const char* UNAUTHORIZED = "Unauthorized";
constexpr const char* OPEN_PROVIDED_URL = "Open the URL provided by the application.";
constexpr const char* BODY_SIZE = "Request must be under 30 MB.";
constexpr const char* NO_BODY_SENT = "This request needs a JSON body, but none was sent.";

// A request head with exactly the given header lines.
std::string request(std::string_view method, std::string_view target,
                    const std::vector<std::string>& headers) {
  // Adds no Host, token or length of its own, so a case can leave out, repeat or misspell any of
  // them. The text ends with the blank line that closes the head; a body is appended by the
  // caller.
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  for (const std::string& header : headers) text += header + "\r\n";
  return text + "\r\n";
}

std::string host_line(const ServerProcess& server) { return "Host: " + server.host(); }
std::string token_line(const ServerProcess& server) { return "X-KLVR-Token: " + server.token(); }

// Keeps order and repeats, so comparing the result with a list also catches a header that is
// added, doubled or moved.
std::vector<std::string> header_names(const HttpReply& reply) {
  std::vector<std::string> names;
  for (const auto& [name, value] : reply.headers) names.push_back(name);
  return names;
}

void write_file(const fs::path& path, std::string_view content) {
  // The temporary stream is closed at the end of this statement, so the whole content is in the
  // file before the caller goes on. Existing content is replaced, and binary mode keeps the bytes
  // as given.
  std::ofstream(path, std::ios::binary) << content;
}

Launch launch_with(std::vector<std::string> args, const fs::path& data_dir = {}) {
  Launch launch;
  launch.args = std::move(args);
  launch.data_dir = data_dir;
  return launch;
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // The mask drops the file type bits, so a regular file with mode 0100600 gives 0600. If stat
  // fails, the zeroed struct gives 0 and the failure is already recorded.
  return info.st_mode & 0777;
}

TEST(Startup, AnnouncesTheUrlOnTheConsoleAndInThePrivateFile) {
  testing_support::TempDir temp;
  // Neither "new" nor "data" exists yet, so the server has to create both levels.
  const fs::path data_dir = temp.path() / "new" / "data";
  ServerProcess first(launch_with({"--data-dir", data_dir.string()}));
  // The match covers the whole string, so text after the token fails as well; port 0 is refused
  // because the first digit must be 1 to 9.
  EXPECT_TRUE(std::regex_match(
      first.url(), std::regex(R"(http://127\.0\.0\.1:[1-9][0-9]*/\?token=[A-Za-z0-9_-]{43})")))
      << first.url();
  EXPECT_EQ(first.stdout_text(), first.url() + "\n");
  EXPECT_EQ(testing_support::read_file(data_dir / "session-url.txt"),
            first.url());  // no line break
  EXPECT_EQ(mode_of(data_dir / "session-url.txt"), 0600u);
  EXPECT_EQ(mode_of(data_dir), 0700u);
  EXPECT_TRUE(fs::exists(data_dir / "projects.sqlite"));

  // A second start on a chosen port, by prefix, overwrites the file with a new token.
  const unsigned short port = testing_support::free_port();
  // The first server is still running on the same data folder here. "--no" and "--po=" are
  // shortened forms of --no-browser and --port, the second with its value joined by an equals
  // sign.
  ServerProcess second(launch_with({"--no", "--po=" + std::to_string(port)}, data_dir));
  EXPECT_EQ(second.port(), port);
  EXPECT_NE(second.token(), first.token());
  EXPECT_EQ(testing_support::read_file(data_dir / "session-url.txt"), second.url());
  EXPECT_EQ(second.get("/nowhere").status, 404);  // the Host test uses the chosen port
  EXPECT_EQ(second.stderr_text(), "");
}

TEST(Startup, AFailedStartExitsOneAndKeepsThePreviousUrl) {
  // Held until the test ends, so the port stays in use while the program tries to bind it. Port 0
  // lets the system pick a free one.
  const app::Listener taken(0);
  const struct {
    const char* why;
    std::string port;
  } cases[] = {
      {"port in use", std::to_string(taken.port())},
      {"port out of range", "70000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    testing_support::TempDir temp;
    write_file(temp.path() / "session-url.txt", "previous");
    const auto run = testing_support::run_program(
        DUNEGLASS_BINARY, {"--no-browser", "--port", c.port, "--data-dir", temp.path().string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
    // The old URL survives only if the file is written after the port has been bound.
    EXPECT_EQ(testing_support::read_file(temp.path() / "session-url.txt"), "previous");
    EXPECT_TRUE(fs::exists(temp.path() / "projects.sqlite"));  // earlier steps are not undone
  }
}

TEST(Startup, OpensTheBrowserOnAPrivatePageSoNoCommandLineHoldsTheToken) {
  testing_support::TempDir programs;
  // The name matters: the program finds its opener by looking for xdg-open along PATH.
  const fs::path opener = programs.path() / "xdg-open";
  write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
  fs::permissions(opener, fs::perms::owner_all);
  testing_support::TempDir data;
  Launch launch;
  launch.args = {"--port", "0", "--data-dir", data.path().string()};
  // The folder goes first so that this xdg-open is found before an installed one; the rest of PATH
  // stays for the other programs.
  launch.env = {{"PATH", programs.path().string() + ":" + std::getenv("PATH")}};
  // A server that started well does not end by itself, so the run is given a time limit and its
  // exit code is not checked.
  const auto run = testing_support::run_program(launch, std::chrono::milliseconds(2500));

  const std::string url = run.out.substr(0, run.out.find('\n'));
  // The 6 is the length of "token=".
  const std::string token = url.substr(url.find("token=") + 6);
  ASSERT_EQ(token.size(), 43u) << run.out << run.err;
  const fs::path page = data.path() / "open-session.html";
  // The opener gets exactly one argument, a file address without the token. Command lines can be
  // read by other users of the machine, while the page that does hold the token has mode 0600.
  EXPECT_EQ(testing_support::read_file(programs.path() / "xdg-open.args"),
            "file://" + page.string() + "\n");
  EXPECT_EQ(mode_of(page), 0600u);
  EXPECT_NE(testing_support::read_file(page).find("url=" + url + "\""), std::string::npos);
}

TEST(Usage, ErrorsExitTwoBeforeAnyFolderIsMade) {
  testing_support::TempDir temp;
  const std::string untouched = (temp.path() / "untouched").string();
  // Among these are a missing value, values that are not integers, a value given to a plain
  // switch, and an option standing where the folder name should be.
  const std::vector<std::string> bad[] = {
      {"--bogus"},
      {"extra"},
      {"--port"},
      {"--port", "abc"},
      {"--port", "1.5"},
      {"--no-browser=1"},
      {"--data-dir", "--no-browser"},
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(args.front());
    // A valid folder comes first, so the folder would exist afterwards if the program acted on an
    // option before it had checked the whole command line.
    std::vector<std::string> all{"--data-dir", untouched};
    all.insert(all.end(), args.begin(), args.end());
    const auto run = testing_support::run_program(DUNEGLASS_BINARY, all);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("usage: ")) << run.err;
    EXPECT_GT(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "summary and error";
    EXPECT_FALSE(fs::exists(untouched));
  }
  // Help is a success: its text goes to standard output with code 0, yet it too must stop before
  // the folder is made.
  const auto help =
      testing_support::run_program(DUNEGLASS_BINARY, {"--data-dir", untouched, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--no-browser"), std::string::npos);
  EXPECT_EQ(help.err, "");
  EXPECT_FALSE(fs::exists(untouched));
}

TEST(Gate, PageNeedsTheQueryTokenAndTheExactHost) {
  ServerProcess server;
  const std::string host = host_line(server);
  const std::string header = token_line(server);
  std::string shouted = server.token();
  // Swaps the case of each letter and leaves digits, "-" and "_" alone, so the result differs from
  // the token in case only.
  for (char& c : shouted)
    c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c)
                                                                      : std::toupper(c));
  // The two refusal texts show which check failed. A wrong host gives UNAUTHORIZED even with the
  // right query token, so the host is tested first; a wrong query token on the right host gives
  // OPEN_PROVIDED_URL, whatever the header says.
  const struct {
    const char* why;
    std::string target;
    std::vector<std::string> headers;
    int status;
    std::string error;
  } cases[] = {
      {"token in the query, no header needed", "/?token=" + server.token(), {host}, 200, ""},
      {"and ignored after it", "/?x=1&token=" + server.token() + "&token=no", {host}, 200, ""},
      {"wrong query token despite the header",
       "/?token=nope",
       {host, header},
       403,
       OPEN_PROVIDED_URL},
      {"empty query token", "/?token=", {host, header}, 403, OPEN_PROVIDED_URL},
      {"no query token", "/", {host, header}, 403, OPEN_PROVIDED_URL},
      {"token in another letter case", "/?token=" + shouted, {host}, 403, OPEN_PROVIDED_URL},
      {"localhost is another host",
       "/?token=" + server.token(),
       {"Host: localhost:" + std::to_string(server.port()), header},
       403,
       UNAUTHORIZED},
      {"host without the port",
       "/?token=" + server.token(),
       {"Host: 127.0.0.1", header},
       403,
       UNAUTHORIZED},
      {"no host", "/?token=" + server.token(), {header}, 403, UNAUTHORIZED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Sent raw because the Host and token lines are themselves under test.
    const HttpReply reply = server.send_raw(request("GET", c.target, c.headers));
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.error(), c.error);
  }
}

TEST(Gate, ApiNeedsTheExactHostAndTokenHeader) {
  ServerProcess server;
  const std::string host = host_line(server);
  const std::string header = token_line(server);
  // A 404 here means that the request passed the gate and then found no route, so unknown paths
  // can test the gate without running a handler. More than one Host line gives 400 even when both
  // are right, while for repeated tokens the first one decides.
  const struct {
    const char* why;
    std::string target;
    std::vector<std::string> headers;
    int status;
  } cases[] = {
      {"unknown path, allowed", "/index.html", {host, header}, 404},
      {"unknown path, no token", "/index.html", {host}, 403},
      {"export without its slash", "/api/export", {host, header}, 404},
      {"query never picks a route", "/nowhere?x=/api/logo", {host, header}, 404},
      {"header name in lower case", "/nowhere", {host, "x-klvr-token: " + server.token()}, 404},
      {"token cut short", "/nowhere", {host, header.substr(0, header.size() - 1)}, 403},
      {"token with more", "/nowhere", {host, header + "x"}, 403},
      {"first of two tokens counts", "/nowhere", {host, "X-KLVR-Token: wrong", header}, 403},
      {"two hosts, the right one first", "/nowhere", {host, "Host: localhost", header}, 400},
      {"two hosts, the right one last", "/nowhere", {"Host: localhost", host, header}, 400},
      {"the right host twice", "/api/logo", {host, "host: " + server.host(), header}, 400},
      {"two hosts on the page path", "/?token=" + server.token(), {host, host}, 400},
      {"page path with another host",
       "/",
       {"Host: [::1]:" + std::to_string(server.port()), header},
       403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const HttpReply reply = server.send_raw(request("GET", c.target, c.headers));
    EXPECT_EQ(reply.status, c.status);
    // The text follows from the status. The 403 cases fail on the host or the header token, never
    // on the query token, so one text serves them all.
    const char* error = c.status == 404   ? "Not found"
                        : c.status == 400 ? "The request has more than one Host header."
                                          : UNAUTHORIZED;
    EXPECT_EQ(reply.error(), error);
  }
}

TEST(Replies, CarryTheFixedHeadersInOrder) {
  ServerProcess server;
  const std::vector<std::string> fixed = {"Server",         "Date",
                                          "Content-Type",   "Content-Length",
                                          "Cache-Control",  "X-Content-Type-Options",
                                          "Referrer-Policy"};
  // The requests are sent while the table is built, so the replies are all in before the first
  // check. They cover a page, a binary file, JSON errors and the plain text refusal of a method.
  const struct {
    const char* why;
    HttpReply reply;
    int status;
    std::string content_type;
  } cases[] = {
      {"page", server.get("/?token=" + server.token(), testing_support::without_token()), 200,
       "text/html; charset=utf-8"},
      {"logo", server.get("/api/logo"), 200, "image/jpeg"},
      {"page refused", server.get("/?token=x"), 403, "application/json"},
      {"not found", server.get("/nowhere"), 404, "application/json"},
      {"method refused", server.send_raw(request("PUT", "/", {})), 501,
       "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The reply says 1.0 even where the request said 1.1.
    EXPECT_EQ(c.reply.version, "HTTP/1.0");
    EXPECT_EQ(c.reply.status, c.status);
    EXPECT_EQ(header_names(c.reply), fixed);
    EXPECT_EQ(c.reply.header("Content-Type"), c.content_type);
    // The length counts bytes of the body as received, which also holds for the image.
    EXPECT_EQ(c.reply.header("Content-Length"), std::to_string(c.reply.body.size()));
    EXPECT_EQ(c.reply.header("Cache-Control"), "no-store");
    EXPECT_EQ(c.reply.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(c.reply.header("Referrer-Policy"), "no-referrer");
    // Only the form of the date can be checked, since its value changes with each run.
    EXPECT_TRUE(std::regex_match(
        c.reply.header("Date"),
        std::regex(
            R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d GMT)")));
  }
  EXPECT_EQ(server.get("/api/logo").body,
            testing_support::read_file(fs::path(DUNEGLASS_BINARY).parent_path() /
                                       "resources/assets/kelvaro-logo.jpg"));
}

TEST(HttpLayer, AnswersOtherMethodsAndMalformedRequestsItself) {
  ServerProcess server;
  // None of these reach the gate: PUT without a token gets 501, not 403, and DELETE gets the same
  // 501 with a valid token. Method names are case-sensitive, so "get" is an unknown method. The
  // two oversized cases each send more than 1,048,576 bytes in one line.
  const struct {
    const char* why;
    std::string bytes;
    int status;
  } cases[] = {
      {"PUT without any token", request("PUT", "/api/save", {"Content-Length: 2"}) + "{}", 501},
      {"HEAD", request("HEAD", "/", {}), 501},
      {"DELETE with the token",
       request("DELETE", "/nowhere", {host_line(server), token_line(server)}), 501},
      {"method in lower case", request("get", "/", {}), 501},
      {"not HTTP", "hello there\r\n\r\n", 400},
      {"header without a colon", request("GET", "/", {"Host " + server.host()}), 400},
      {"lines ended by bare line feeds", "GET / HTTP/1.0\nHost: x\n\n", 400},
      {"a request line of 1 MB", request("GET", "/" + std::string(1 << 20, 'a'), {}), 400},
      {"a header of 1 MB", request("GET", "/", {"X-Long: " + std::string(1 << 20, 'a')}), 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const HttpReply reply = server.send_raw(c.bytes);
    // The reply is cut to 200 characters to keep a failure message readable.
    EXPECT_EQ(reply.status, c.status) << reply.raw.substr(0, 200);
    EXPECT_EQ(reply.header("Cache-Control"), "no-store");
  }
  EXPECT_EQ(server.get("/api/logo").status, 200);  // still serving
}

TEST(PostBody, SizeIsCheckedAfterTheGateAndTheBodyParsedBeforeTheRoute) {
  ServerProcess server;
  const std::string host = host_line(server);
  const std::string header = token_line(server);
  // Statuses show how far a request came. "{x" on an unknown path gives 400 but "{}" gives 404, so
  // the body is parsed before the route is chosen. "+0" counts as zero and means no body, while
  // "-0" is refused with the size text. Where the stated length exceeds what is sent, as with
  // 30000001 and an empty body, the answer must come from the head alone, or the server would wait
  // for bytes that never arrive.
  const struct {
    const char* why;
    std::string target;
    std::vector<std::string> headers;  // after Host and the token
    std::string body;
    int status;
    std::string error;  // "*" for any text other than the size message
  } cases[] = {
      {"no Content-Length", "/api/save", {}, "", 400, NO_BODY_SENT},
      {"zero", "/api/save", {"Content-Length: 0"}, "", 400, NO_BODY_SENT},
      {"zero with a sign and blanks", "/api/save", {"Content-Length:  +0 "}, "", 400, NO_BODY_SENT},
      {"negative zero", "/api/save", {"Content-Length: -0"}, "", 400, BODY_SIZE},
      {"negative", "/api/save", {"Content-Length: -1"}, "", 400, BODY_SIZE},
      {"one byte too many, refused unread",
       "/api/save",
       {"Content-Length: 30000001"},
       "",
       400,
       BODY_SIZE},
      {"far too many",
       "/api/save",
       {"Content-Length: 123456789012345678901234567890"},
       "",
       400,
       BODY_SIZE},
      {"not a number", "/api/save", {"Content-Length: ten"}, "", 400, "*"},
      {"two lengths that differ",
       "/nowhere",
       {"Content-Length: 2", "Content-Length: 0"},
       "{}",
       400,
       "The request has two different Content-Length headers."},
      {"the larger length first, never waited for",
       "/api/scenario",
       {"Content-Length: 50", "content-length: 2"},
       "{}",
       400,
       "The request has two different Content-Length headers."},
      {"the same length twice",
       "/nowhere",
       {"Content-Length: 2", "Content-Length:  2"},
       "{}",
       404,
       "Not found"},
      {"chunked",
       "/api/analyze",
       {"Transfer-Encoding: chunked"},
       "2\r\n{}\r\n0\r\n\r\n",
       400,
       "A chunked request body is not accepted; send the body with a Content-Length."},
      {"chunked beside a length",
       "/api/analyze",
       {"Content-Length: 2", "Transfer-Encoding: chunked"},
       "2\r\n{}\r\n0\r\n\r\n",
       400,
       "A chunked request body is not accepted; send the body with a Content-Length."},
      {"unknown path, body not JSON", "/nowhere", {"Content-Length: 2"}, "{x", 400, "*"},
      {"unknown path, JSON body", "/nowhere", {"Content-Length: 2"}, "{}", 404, "Not found"},
      {"the whole target decides", "/api/save?x=1", {"Content-Length: 2"}, "{}", 404, "Not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Host and token come first and are valid, so the gate passes and what follows decides the
    // result.
    std::vector<std::string> headers{host, header};
    headers.insert(headers.end(), c.headers.begin(), c.headers.end());
    const HttpReply reply = server.send_raw(request("POST", c.target, headers) + c.body);
    EXPECT_EQ(reply.status, c.status);
    // The exact wording is left open for these cases, but there must be some text, and it must not
    // blame the size.
    if (c.error == "*") {
      EXPECT_NE(reply.error(), "");
      EXPECT_NE(reply.error(), BODY_SIZE);
    } else {
      EXPECT_EQ(reply.error(), c.error);
    }
  }
  // The gate comes first: no token, a bad length, 403.
  EXPECT_EQ(server.send_raw(request("POST", "/api/save", {host, "Content-Length: ten"})).error(),
            UNAUTHORIZED);

  // Two quotes and 29,999,998 letters make one JSON string of exactly 30,000,000 bytes, the
  // largest body accepted. The 404 shows that it was read and parsed; one byte more is refused in
  // the table above.
  const std::string largest = "\"" + std::string(30'000'000 - 2, 'a') + "\"";
  EXPECT_EQ(server.post("/nowhere", largest).status, 404);
}

TEST(TimeLimits, AStalledClientIsCutOffAndTheNextOneServed) {
  Launch quick;
  // Shortens the limit to 300 ms so that the test need not sit through the normal one.
  quick.env = {{"DUNEGLASS_IO_TIMEOUT_MS", "300"}};
  ServerProcess server(quick);
  // There is no line end after the host, so the head is never complete.
  const std::string head_part =
      "GET /?token=" + server.token() + " HTTP/1.1\r\nHost: " + server.host();
  // The head is complete and promises 100 bytes, but only the 5 bytes of the opened object follow.
  const std::string body_part =
      request("POST", "/nowhere", {host_line(server), token_line(server), "Content-Length: 100"}) +
      "{\"a\":";
  for (const std::string& partial : {head_part, body_part}) {
    SCOPED_TRACE(partial);
    testing_support::ClientSocket stalled(server.port());
    ASSERT_TRUE(stalled.send_all(partial));
    // Asked while the stalled connection is still open on the client side, so one waiting client
    // must not block another.
    EXPECT_EQ(server.get("/api/logo").status, 200);
    // Ten seconds is a generous ceiling for a 300 ms limit, so a slow machine does not fail the
    // test.
    EXPECT_TRUE(stalled.closed_within(std::chrono::seconds(10)));
  }
  // A client that connects and leaves at once is no trouble either.
  { testing_support::ClientSocket gone(server.port()); }
  EXPECT_EQ(server.get("/api/logo").status, 200);
  // Clients that stall or leave are ordinary events and must not be logged as errors.
  EXPECT_EQ(server.stderr_text(), "");
}

// What arrives on `client` within `timeout`, without waiting for the end of the stream.
std::string read_available(const testing_support::ClientSocket& client,
                           std::chrono::milliseconds timeout) {
  pollfd p{client.fd(), POLLIN, 0};
  // Zero means that the time ran out and a negative value that poll failed; both give an empty
  // string.
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return {};
  char buffer[4096];
  // One read of at most 4096 bytes, enough for a short interim reply. A closed connection also
  // gives an empty string, so callers cannot tell it from silence.
  const ssize_t n = ::recv(client.fd(), buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

TEST(PostBody, AClientThatExpectsToContinueIsToldToBeforeItSendsTheBody) {
  ServerProcess server;
  const std::vector<std::string> expecting{host_line(server), token_line(server),
                                           "Content-Length: 2", "Expect: 100-continue"};
  testing_support::ClientSocket client(server.port());
  ASSERT_TRUE(client.send_all(request("POST", "/nowhere", expecting)));
  // Reading to the end of the stream would hang here: the server is waiting for the body and the
  // client for permission to send it.
  EXPECT_EQ(read_available(client, std::chrono::seconds(10)), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(client.send_all("{}"));
  // The interim reply has already been taken off the socket, so what remains is the final reply
  // alone.
  EXPECT_EQ(testing_support::parse_reply(client.read_all()).error(), "Not found");

  // No interim reply is wanted in these cases: the body is already there, the gate has refused the
  // request, or the client speaks HTTP/1.0, which has no 100 status.
  const struct {
    const char* why;
    std::string bytes;
    int status;
  } without_interim[] = {
      {"the body came with the head", request("POST", "/nowhere", expecting) + "{}", 404},
      {"refused before the body",
       request("POST", "/nowhere", {host_line(server), expecting[2], expecting[3]}), 403},
      {"an HTTP/1.0 client",
       "POST /nowhere HTTP/1.0\r\n" + host_line(server) + "\r\n" + token_line(server) +
           "\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n{}",
       404},
  };
  for (const auto& c : without_interim) {
    SCOPED_TRACE(c.why);
    const HttpReply reply = server.send_raw(c.bytes);
    EXPECT_EQ(reply.status, c.status) << reply.raw.substr(0, 100);
  }
}

// A table large enough that its analysis reply (about 20 MB) cannot sit in the socket
// buffers of a client that never reads.
std::string large_table() {
  // The table has 50 wells with 1000 days each, so 50,000 rows.
  std::string csv = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n";
  char line[96];
  for (int well = 0; well < 50; ++well) {
    for (int day = 0; day < 1000; ++day) {
      // Months of 28 days, 336 to a year, keep every date valid and unique within a well. Day 0 is
      // 2020-01-01; day 999 gives year 2020 + 2, month 35 % 12 + 1 = 12 and date 19 + 1 = 20, so
      // 2022-12-20.
      const int year = 2020 + day / 336, month = day / 28 % 12 + 1, date = day % 28 + 1;
      // Oil falls from 900.5 to 401.5 over the days and so stays positive. A row takes about 36
      // characters, well within the buffer.
      std::snprintf(line, sizeof line, "%04d-%02d-%02d,W-%02d,%d.5,%d.25,%d,24\n", year, month,
                    date, well, 900 - day / 2, 100 + day % 37, 400 + well);
      csv += line;
    }
  }
  return csv;
}

TEST(Concurrency, SlowSilentAndStalledClientsDelayOnlyThemselves) {
  ServerProcess server;  // the full time limits: nobody here is cut off during the test
  ASSERT_EQ(
      server.post("/api/analyze", core::write_json(core::Json{{"csv", large_table()}})).status,
      200);
  // The body carries no data, so the save depends on the analysis just before it. Project 1,
  // requested below, is the result.
  ASSERT_EQ(server.post("/api/save", "{}").status, 200);

  // Its lines are complete, but the blank line that ends the head never comes.
  testing_support::ClientSocket half_head(server.port());
  ASSERT_TRUE(half_head.send_all("GET /api/demo HTTP/1.1\r\n" + host_line(server) + "\r\n"));
  std::vector<std::unique_ptr<testing_support::ClientSocket>> tricklers;
  // These clients stop in the middle of a header value and are fed one more letter in each round
  // below, so they are slow but never silent.
  for (int i = 0; i < 20; ++i) {
    tricklers.push_back(std::make_unique<testing_support::ClientSocket>(server.port()));
    ASSERT_TRUE(tricklers.back()->send_all("GET /api/demo HTTP/1.1\r\nX-Slow: a"));
  }
  // Sends a whole request but reads nothing yet, so the server is left with a reply that it cannot
  // finish writing.
  testing_support::ClientSocket non_reader(server.port());
  ASSERT_TRUE(non_reader.send_all(
      request("GET", "/api/project?id=1", {host_line(server), token_line(server)})));

  // A normal request has to succeed in each round, with all 22 awkward connections open.
  for (int i = 0; i < 5; ++i) {
    for (auto& trickler : tricklers) ASSERT_TRUE(trickler->send_all("a"));
    EXPECT_EQ(server.get("/api/demo").status, 200);
  }
  // Answered while every slow client was still being waited for, not after it was cut off.
  EXPECT_FALSE(half_head.closed_within(std::chrono::milliseconds(0)));
  // A wait of zero only looks at the present state, so this adds no delay.
  for (auto& trickler : tricklers)
    EXPECT_FALSE(trickler->closed_within(std::chrono::milliseconds(0)));

  // The reader that starts late still gets its whole reply.
  const HttpReply late = testing_support::parse_reply(non_reader.read_all());
  EXPECT_EQ(late.status, 200);
  // Compared with a fresh reply to the same request, so bytes lost or repeated during the long
  // pause would show.
  EXPECT_EQ(late.body, server.get("/api/project?id=1").body);
  EXPECT_EQ(server.stderr_text(), "");
}

TEST(Page, IsReadAfreshAndAnUnreadablePageGetsNoReply) {
  // A separate copy of the program lets the test rewrite and delete the page without touching the
  // resources that other tests use.
  testing_support::ProgramCopy copy;
  const fs::path page = copy.resource_dir() / "index.html";
  // The placeholder stands here twice because every occurrence has to be replaced, not just the
  // first.
  write_file(page, "<p>__TOKEN__</p><i>__TOKEN__</i>");
  Launch own_resources;
  own_resources.binary = copy.binary();
  ServerProcess server(own_resources);
  const std::string target = "/?token=" + server.token();
  EXPECT_EQ(server.get(target).body, "<p>" + server.token() + "</p><i>" + server.token() + "</i>");
  write_file(page, "caf\xC3\xA9");
  // The new content appears without a restart, and its two-byte character arrives unchanged.
  EXPECT_EQ(server.get(target).body, "caf\xC3\xA9");

  write_file(page, "caf\xE9");  // not UTF-8
  // Empty raw text means that the connection closed without even a status line.
  EXPECT_EQ(server.get(target).raw, "");
  fs::remove(page);
  EXPECT_EQ(server.get(target).raw, "");
  EXPECT_EQ(server.get("/nowhere").status, 404);  // the server goes on

  const std::string errors = server.stderr_text();
  // One line for each of the two failed page requests, and none for the 404.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
  // The token was part of both failed targets, so a message that quoted the target would put it in
  // the log.
  EXPECT_EQ(errors.find(server.token()), std::string::npos);
}
}  // namespace
