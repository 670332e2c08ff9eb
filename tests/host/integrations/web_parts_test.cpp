// The web view's parts on their own: the loopback rule, the token, the catalogue's files and
// the list's check files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/integrations/web/catalogue_files.h"
#include "host/integrations/web/web_address.h"
#include "host/integrations/web/web_page.h"
#include "host/integrations/web/web_records.h"
#include "host/integrations/web/web_token.h"

namespace sonotrace::host::integrations {
namespace {

namespace fs = std::filesystem;

TEST(WebAddressTest, OnlyThisComputersOwnAddressesAreLoopback) {
  struct Case {
    const char* host;
    bool loopback;
  };
  for (const Case& c :
       {Case{"127.0.0.1", true}, Case{"127.1.2.3", true}, Case{"::1", true},
        Case{"localhost", true}, Case{"0.0.0.0", false}, Case{"::", false},
        Case{"128.0.0.1", false}, Case{"192.168.1.5", false}, Case{"::ffff:127.0.0.1", false},
        Case{"localhost.example", false}, Case{"", false}}) {
    EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
  }
}

TEST(WebAddressTest, ParsesEachForm) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  // A port without a host gets 127.0.0.1. Ports run from 0 to 65535, so 65536 fails. An IPv6 host
  // needs brackets, which are not kept in the host: in ::1:80 the port could not be told from the
  // address.
  for (const Case& c :
       {Case{"8080", true, "127.0.0.1", 8080}, Case{":80", true, "127.0.0.1", 80},
        Case{"0", true, "127.0.0.1", 0}, Case{"10.0.0.2:65535", true, "10.0.0.2", 65535},
        Case{"[::1]:8080", true, "::1", 8080}, Case{"host-1.lan:1", true, "host-1.lan", 1},
        Case{"65536", false, "", 0}, Case{"", false, "", 0}, Case{"x:", false, "", 0},
        Case{"::1:80", false, "", 0}, Case{"[]:80", false, "", 0}, Case{"a b:80", false, "", 0},
        Case{"80 ", false, "", 0}, Case{"-1", false, "", 0}}) {
    const std::optional<WebAddress> address = ParseWebAddress(c.text);
    // ASSERT, not EXPECT: the lines below dereference the optional, which must not happen when a
    // form that should parse did not.
    ASSERT_EQ(address.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(address->host, c.host) << c.text;
    EXPECT_EQ(address->port, c.port) << c.text;
  }
}

TEST(WebTokenTest, MatchesOnlyTheWholeToken) {
  struct Case {
    const char* given;
    bool matches;
  };
  for (const Case& c :
       {Case{"s3cret-token", true}, Case{"s3cret-toke", false}, Case{"s3cret-token!", false},
        Case{"S3cret-token", false}, Case{"", false}, Case{"s3cret-tokenx", false}}) {
    EXPECT_EQ(TokenMatches("s3cret-token", c.given), c.matches) << c.given;
  }
  // No token is never a match, not even for an empty request.
  EXPECT_FALSE(TokenMatches("", ""));
  // A NUL inside does not end the comparison.
  EXPECT_FALSE(TokenMatches(std::string_view("ab\0c", 4), std::string_view("ab\0d", 4)));
}

// A header counts only with the Bearer scheme; with Basic or no header the parameter is taken.
// When neither holds a token the result is empty, which TokenMatches refuses.
TEST(WebTokenTest, TakesTheBearerHeaderBeforeTheParameter) {
  EXPECT_EQ(RequestToken("Bearer abc", "xyz"), "abc");
  EXPECT_EQ(RequestToken("Basic abc", "xyz"), "xyz");
  EXPECT_EQ(RequestToken("", "xyz"), "xyz");
  EXPECT_EQ(RequestToken("Bearer ", ""), "");
}

TEST(WebTokenTest, TheTokenFileHoldsOneTokenOnItsFirstLine) {
  std::string pattern = (fs::temp_directory_path() / "web_token_XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  struct Case {
    std::string content;
    std::optional<std::string> token;
  };
  // Blanks and the CR around the token are cut, and the second line is ignored. An empty or blank
  // first line, a blank inside the token, a byte outside ASCII and 5000 characters each give no
  // token.
  for (const Case& c :
       {Case{"abc123\n", "abc123"}, Case{"  abc123 \r\nsecond line\n", "abc123"},
        Case{"", std::nullopt}, Case{" \t\n", std::nullopt}, Case{"two words\n", std::nullopt},
        Case{"caf\xc3\xa9\n", std::nullopt}, Case{std::string(5000, 'x'), std::nullopt}}) {
    // The temporary stream closes at the end of this statement, so the content is in the file
    // before ReadTokenFile opens it; trunc removes what the previous case left.
    std::ofstream(dir / "token", std::ios::binary | std::ios::trunc) << c.content;
    std::string error;
    EXPECT_EQ(ReadTokenFile(dir / "token", error), c.token) << c.content;
    // The error is set exactly when there is no token, hence a fresh string for each case.
    EXPECT_EQ(error.empty(), c.token.has_value()) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  std::string error;
  EXPECT_FALSE(ReadTokenFile(dir / "missing", error).has_value());
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
  fs::remove_all(dir);
}

TEST(WebPageTest, ThePageLinksItsFilesWithTheTokenAsPlainText) {
  const std::string html = WebPageHtml("a\"<b>&c'd%");
  // The quote closing the attribute is part of the search, so nothing may follow the encoded
  // token. Each of \" < > & ' and % has to arrive as its percent code.
  EXPECT_NE(html.find("app.js?token=a%22%3Cb%3E%26c%27d%25\""), std::string::npos);
  EXPECT_NE(html.find("app.css?token=a%22%3Cb%3E%26c%27d%25\""), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  // A {{ left in the page would be a placeholder that was not filled in.
  EXPECT_EQ(html.find("{{"), std::string::npos);
  const std::string plain = WebPageHtml("");
  EXPECT_NE(plain.find("src=\"app.js\""), std::string::npos);
}

// The catalogue is root_/lib, one level below the temporary folder, so that a test can put files
// in root_ that exist but lie outside the catalogue.
class WebFolderTest : public ::testing::Test {
 protected:
  WebFolderTest() {
    std::string pattern = (fs::temp_directory_path() / "web_parts_XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    dir_ = root_ / "lib";
    fs::create_directories(dir_ / "checks" / "check007");
    fs::create_directories(dir_ / "patterns");
  }
  ~WebFolderTest() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Creates no folders: when the parent is missing the stream fails silently and no file appears,
  // so create_directories has to come first.
  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  fs::path root_;
  fs::path dir_;
};

TEST_F(WebFolderTest, ServesOnlyTheCataloguesRegularFiles) {
  Write(dir_ / "checks" / "check007" / "01021941.wav", "check");
  Write(dir_ / "patterns" / "patt007.wav", "pattern");
  Write(root_ / "secret.wav", "secret");
  Write(dir_ / "listing.lst", "log");
  fs::create_symlink(root_ / "secret.wav", dir_ / "checks" / "check007" / "01021942.wav");
  fs::create_symlink(root_ / "secret.wav", dir_ / "patterns" / "patt008.wav");
  fs::create_directories(dir_ / "checks" / "check009");
  // secret.wav is a regular file inside the linked folder, so for check010 only the link on the
  // folder itself can be the reason to refuse it.
  fs::create_directory_symlink(root_, dir_ / "checks" / "check010");

  EXPECT_EQ(ReadCheckFile(dir_, 7, "01021941.wav"), "check");
  EXPECT_EQ(ReadCheckFile(dir_, 7, "01021941.WAV"), "check");  // as DOS matches names
  EXPECT_EQ(ReadPatternFile(dir_, 7), "pattern");
  // The name is a std::string because one case carries a NUL: 14 bytes, being the 12 of
  // 01021941.wav, the NUL and an x. A plain C string would end at the valid name.
  struct Case {
    int pattern;
    std::string name;
  };
  // Patterns 0, 256 and -7 lie outside 1 to 255, and 9 has a folder with no file in it.
  // 123456789.wav has nine characters before the dot, one more than a DOS name allows.
  for (const Case& c :
       {Case{7, "01021942.wav"},  // a link out of the folder
        Case{10, "secret.wav"},   // a linked folder
        Case{7, "../../../secret.wav"}, Case{7, "..%2f..%2fsecret.wav"},
        Case{7, root_.string() + "/secret.wav"}, Case{7, "/etc/passwd"},
        Case{7, std::string("01021941.wav\0x", 14)}, Case{7, ".."}, Case{7, "0102194.wav/"},
        Case{7, "listing.lst"}, Case{0, "01021941.wav"}, Case{256, "01021941.wav"},
        Case{-7, "01021941.wav"}, Case{9, "01021941.wav"}, Case{7, "123456789.wav"}}) {
    EXPECT_FALSE(ReadCheckFile(dir_, c.pattern, c.name).has_value()) << c.pattern << " " << c.name;
  }
  EXPECT_FALSE(ReadPatternFile(dir_, 8).has_value());  // a link
  EXPECT_FALSE(ReadPatternFile(dir_, 0).has_value());
  EXPECT_FALSE(ReadPatternFile(dir_, 9).has_value());
}

TEST_F(WebFolderTest, ABigFileIsNoCheckFile) {
  // 1,048,577 bytes, one over 1 MiB, under a name the test above reads successfully, so only the
  // size can make the read fail.
  Write(dir_ / "checks" / "check007" / "01021941.wav", std::string((1 << 20) + 1, 'x'));
  EXPECT_FALSE(ReadCheckFile(dir_, 7, "01021941.wav").has_value());
}

ListenerCoincidence CoincidenceOf(uint8_t pattern, int64_t position) {
  ListenerCoincidence c;
  c.pattern = pattern;
  c.position_samples = position;
  c.likeness = 50;
  c.remark = "door";
  c.time = "2027-01-02T10:00:00.000+00:00";
  return c;
}

TEST_F(WebFolderTest, EachCoincidenceGetsTheCheckFileItSaved) {
  const fs::path folder = dir_ / "checks" / "check007";
  // Written before WebRecords is built, so it must not be handed to the first coincidence of
  // pattern 7.
  Write(folder / "01020900.wav", "from an earlier run");
  WebRecords records(dir_);
  const auto start = std::chrono::steady_clock::now();

  // The program saves each check file right after telling of its coincidence; the list
  // may see several at once.
  records.OnCoincidence(CoincidenceOf(7, 1023));
  Write(folder / "01021000.wav", "a");
  records.OnCoincidence(CoincidenceOf(7, 9215));
  Write(folder / "0102100A.wav", "b");
  records.OnCoincidence(CoincidenceOf(3, 9215));  // check files were off: no folder
  records.Update(start);

  uint64_t version = 0;
  // ChangedSince moves version forward, so each later call with the same variable returns only the
  // rows changed since the one before.
  std::vector<nlohmann::ordered_json> rows = records.ChangedSince(version);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["id"], 1);
  EXPECT_EQ(rows[0]["check_file"]["name"], "01021000.wav");
  EXPECT_EQ(rows[1]["check_file"]["name"], "0102100A.wav");
  EXPECT_TRUE(rows[2]["check_file"].is_null());

  // The event of the first coincidence plays its check file; nothing else changed.
  ListenerEvent event;
  // The event starts at sample 1023, the position of the first coincidence, and has the same
  // pattern; that ties it to 01021000.wav and not to 0102100A.wav. Its id is 4, as coincidences
  // and events share one count.
  event.event = {.pattern = 7,
                 .slot = 0,
                 .start_samples = 1023,
                 .peak_samples = 1279,
                 .end_samples = 1535,
                 .peak_likeness = 52};
  records.OnEvent(event);
  records.Update(start + std::chrono::milliseconds(100));
  rows = records.ChangedSince(version);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["type"], "event");
  EXPECT_EQ(rows[0]["id"], 4);
  EXPECT_EQ(rows[0]["check_file"]["name"], "01021000.wav");

  // A coincidence whose file never came stops waiting; a file appearing later is not its.
  records.OnCoincidence(CoincidenceOf(3, 20000));
  records.Update(start + std::chrono::milliseconds(200));
  // 100 ms more than kCheckFileWait after the previous update, so the wait is over before the late
  // file is written. Time is passed in, so the test need not sleep.
  records.Update(start + WebRecords::kCheckFileWait + std::chrono::milliseconds(300));
  fs::create_directories(dir_ / "checks" / "check003");
  Write(dir_ / "checks" / "check003" / "01021100.wav", "late");
  records.Update(start + WebRecords::kCheckFileWait + std::chrono::milliseconds(400));
  rows = records.ChangedSince(version);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0]["check_file"].is_null());
}

TEST_F(WebFolderTest, TheListKeepsItsNewestRows) {
  WebRecords records(dir_);
  // Ids start at 1 and five rows are too many, so ids 1 to 5 are dropped and 6 to kMaxRows + 5
  // stay, oldest first.
  for (std::size_t i = 0; i < WebRecords::kMaxRows + 5; ++i) {
    records.OnCoincidence(CoincidenceOf(3, static_cast<int64_t>(i)));
  }
  records.Update(std::chrono::steady_clock::now());
  uint64_t version = 0;
  const std::vector<nlohmann::ordered_json> rows = records.ChangedSince(version);
  ASSERT_EQ(rows.size(), WebRecords::kMaxRows);
  EXPECT_EQ(rows.front()["id"], 6);
  EXPECT_EQ(rows.back()["id"], WebRecords::kMaxRows + 5);
}

}  // namespace
}  // namespace sonotrace::host::integrations
