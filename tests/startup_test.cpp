/*
 * Checks the steps around a start: choosing and creating the data folder, drawing a token, and
 * writing the session URL and the page that forwards to it. Tests that touch the disk work in
 * their own TempDir and read the permission bits back through mode_of, so they judge what is
 * really on disk after the call. Calls that must fail are expected to throw std::runtime_error.
 */
#include "app/startup.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {
namespace fs = std::filesystem;

// The mask drops the file type bits, so files and folders both compare as plain permissions such
// as 0700.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(ChooseDataDir, FollowsTheOptionThenTheEnvironment) {
  const struct {
    const char* why;
    std::string option;
    std::optional<std::string> local_app_data, home;
    fs::path want;
  } cases[] = {
      {"option as written", "rel/dir", "/lad", "/home/u", "rel/dir"},
      {"local application data", "", "/lad", "/home/u", "/lad/Kelvaro/Duneglass"},
      {"set but empty: the working folder", "", "", "/home/u", "./Kelvaro/Duneglass"},
      {"home when unset", "", std::nullopt, "/home/u", "/home/u/Kelvaro/Duneglass"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Paths compare element by element without touching the disk, so the leading "." of the
    // working folder case has to be there.
    EXPECT_EQ(app::choose_data_dir(c.option, c.local_app_data, c.home), c.want);
  }
  // An empty option counts as not given, so with both variables unset there is nothing left to
  // choose from.
  EXPECT_THROW(app::choose_data_dir("", std::nullopt, std::nullopt), std::runtime_error);
}

TEST(CreateDataDir, MakesNewFoldersPrivateAndLeavesExistingOnes) {
  testing_support::TempDir temp;
  // Neither "a" nor "b" exists yet, so the call has to create both levels.
  const fs::path fresh = temp.path() / "a" / "b";
  app::create_data_dir(fresh);
  EXPECT_EQ(mode_of(fresh), 0700u);
  app::create_data_dir(fresh);  // again: fine

  const fs::path existing = temp.path() / "shared";
  // The mode is then set by chmod because the one create_directory gives depends on the umask.
  fs::create_directory(existing);
  ::chmod(existing.c_str(), 0755);
  app::create_data_dir(existing);
  EXPECT_EQ(mode_of(existing), 0755u);

  const fs::path file = temp.path() / "file";
  std::ofstream(file) << "x";
  EXPECT_THROW(app::create_data_dir(file), std::runtime_error);
}

TEST(Base64url, EncodesWithoutPadding) {
  const auto encode = [](std::string_view text) {
    return app::base64url({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
  };
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("f"), "Zg");
  EXPECT_EQ(encode("fo"), "Zm8");
  EXPECT_EQ(encode("foo"), "Zm9v");
  EXPECT_EQ(encode("foobar"), "Zm9vYmFy");
  // The bytes regroup into the six-bit values 62, 63, 62, 63, which are "-" and "_" in this
  // alphabet.
  EXPECT_EQ(encode("\xFB\xFF\xBF"), "-_-_");  // the two URL-safe letters
}

TEST(DrawToken, Gives43UrlSafeCharactersAndNeverRepeats) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string token = app::draw_token();
    // 32 bytes encode to this length without padding: ten groups of three give 40 letters and the
    // last two bytes give 3.
    ASSERT_EQ(token.size(), 43u);
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(WriteSessionUrl, ReplacesTheFileWithAnOwnerOnlyCopy) {
  testing_support::TempDir temp;
  const fs::path file = temp.path() / "session-url.txt";
  std::ofstream(file) << "old content that is longer";
  ::chmod(file.c_str(), 0644);
  app::write_session_url(temp.path(), "http://127.0.0.1:1/?token=t");
  EXPECT_EQ(testing_support::read_file(file), "http://127.0.0.1:1/?token=t");
  EXPECT_EQ(mode_of(file), 0600u);
  // A default-constructed directory_iterator is the end, so the distance counts the entries of the
  // folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()),
            1);  // no temporary left

  EXPECT_THROW(app::write_session_url(temp.path() / "missing", "x"), std::runtime_error);
}
TEST(ForwardingPage, IsPrivateAndItsOwnUrlHoldsNoToken) {
  testing_support::TempDir temp;
  const fs::path folder = temp.path() / "a b%\xC3\xA9";
  fs::create_directory(folder);
  const std::string url = "http://127.0.0.1:1/?token=" + app::draw_token();
  const std::string opened = app::write_forwarding_page(folder, url);
  // The space, the percent sign and both UTF-8 bytes of the last letter must be escaped. The
  // temporary folder's own path is expected unchanged, so it must hold no character that needs
  // escaping.
  EXPECT_EQ(opened, "file://" + temp.path().string() + "/a%20b%25%C3%A9/open-session.html");

  const fs::path page = folder / "open-session.html";
  EXPECT_EQ(mode_of(page), 0600u);
  const std::string text = testing_support::read_file(page);
  EXPECT_NE(text.find("<meta http-equiv=\"refresh\" content=\"0;url=" + url + "\">"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("window.location.replace(\"" + url + "\")"), std::string::npos) << text;
}
}  // namespace
