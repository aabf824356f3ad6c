// URL downloads through curl and wget from a web server on 127.0.0.1 started
// here (HTTP, and HTTPS with a certificate authority made for the test): the
// local name, failures that leave no file, compressed bodies, HTTPS-only
// documents, the size limit, and programs planted in the working folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/io/download.h"
#include "kelm/io/process.h"
#include "kelm/io/temporary.h"
#include "kelm/io/tool_paths.h"

using namespace kelm_library;

namespace {

const unsigned int timeout = 30;  // seconds, for every download of the tests

std::string read_file(const std::string& path) {
  std::FILE* const f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string res;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) res.append(buffer, n);
  std::fclose(f);
  return res;
}

bool exists(const std::string& path) {
  struct stat st;
  return !lstat(path.c_str(), &st);
}

unsigned int count_entries(const std::string& folder) {
  DIR* const d = opendir(folder.c_str());
  if (!d) return 0;
  unsigned int n = 0;
  while (const dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++n;
  closedir(d);
  return n;
}

void make_script(const std::string& path, const std::string& body) {
  std::FILE* const f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "#!/bin/sh\n%s\n", body.c_str());
  std::fclose(f);
  chmod(path.c_str(), 0755);
}

// The result of one download: the file's content, or the exception's message.
struct Outcome {
  bool is_ok = false;
  std::string content, message, name;
};

Outcome download(const std::string& url, const kelm::Download_options* options = nullptr,
                 const char* referer = nullptr) {
  Outcome res;
  char local[256];
  std::strcpy(local, "untouched");
  const std::string folder = kelm::temporary_folder();
  const unsigned int before = count_entries(folder);
  try {
    kelm::Exception_mode_scope quiet(0);
    EXPECT_EQ(kelm::load_network(url.c_str(), local, timeout, false, referer, options), local);
    res.is_ok = true;
    res.name = local;
    res.content = read_file(local);
    std::remove(local);
  } catch (const KelmIOException& e) {
    res.message = e.what();
    EXPECT_STREQ(local, "") << url;
  }
  EXPECT_EQ(count_entries(folder), before) << url << ": a file was left behind";
  return res;
}

std::string no_file(const std::string& url) {
  return "kelm::load_network(): Failed to load file '" + url + "' with external commands 'wget' or 'curl'.";
}
// Does message say that both programs failed for url, each with the part
// of its reason given ("curl: (22) The requested URL ...", "wget: not
// installed")?
::testing::AssertionResult failed_with(const std::string& message, const std::string& url,
                                       const std::vector<std::string>& parts) {
  const std::string start = "kelm::load_network(): Failed to load file '" + url +
                            "' with external commands 'wget' or 'curl' (curl: ";
  if (message.compare(0, start.size(), start) || message.compare(message.size() - 2, 2, ").") ||
      message.find("; wget: ") == std::string::npos)
    return ::testing::AssertionFailure() << "not a failure of both programs: " << message;
  for (const std::string& p : parts)
    if (message.find(p) == std::string::npos)
      return ::testing::AssertionFailure() << "'" << p << "' not in " << message;
  return ::testing::AssertionSuccess();
}
std::string empty(const std::string& url) {
  return "kelm::load_network(): Failed to load URL '" + url + "' with external commands 'wget' or 'curl'.";
}

// The data that gunzip makes of text, or "<not gzip>".
std::string gunzip_of(const std::string& text) {
  kelm::Temporary_file packed, plain;
  std::FILE* const f = std::fopen(packed.name(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  kelm::Command gunzip("gunzip");
  gunzip.add("-c").add(packed.name());
  return gunzip.run(plain.name()) ? "<not gzip>" : read_file(plain.name());
}

// The test's certificate authority, server certificate and web server, made
// once for all the tests of the suite.
class Download : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.reset(new kelm::Temporary_folder);
    const std::string dir = folder_->name();
    ca_ = dir + "/ca.pem";
    const std::string ca_key = dir + "/ca.key", key = dir + "/server.key", request = dir + "/server.csr",
                      cert = dir + "/server.pem", extensions = dir + "/server.ext";
    std::FILE* const f = std::fopen(extensions.c_str(), "wb");
    std::fputs("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n", f);
    std::fclose(f);
    const std::vector<std::vector<std::string>> steps = {
      { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", ca_key,
        "-out", ca_, "-days", "2", "-subj", "/CN=kelm test authority", "-addext",
        "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign" },
      { "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
        request, "-subj", "/CN=127.0.0.1" },
      { "x509", "-req", "-in", request, "-CA", ca_, "-CAkey", ca_key, "-set_serial", "2", "-days", "2",
        "-extfile", extensions, "-out", cert },
    };
    for (const auto& step : steps) {
      kelm::Command openssl("openssl");
      for (const std::string& w : step) openssl.add(w);
      ASSERT_EQ(openssl.run(), 0) << "openssl " << step[0];
    }
    kelm::Command python("python3");
    python.add(std::string(KELM_TEST_DATA) + "/download/server.py").add(cert).add(key).add("600");
    server_.reset(new kelm::Command_pipe(python));
    ASSERT_NE(server_->stream(), nullptr) << "python3 did not start";
    char line[64];
    ASSERT_NE(std::fgets(line, sizeof(line), server_->stream()), nullptr) << "the test server did not start";
    ASSERT_EQ(std::sscanf(line, "%u %u", &http_port_, &https_port_), 2);
  }
  static void TearDownTestSuite() {
    server_.reset();  // kills the server
    folder_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(server_ && http_port_ && https_port_) << "no test server";
    const char* const path = std::getenv("PATH");
    path_ = path ? path : "";
    ASSERT_NE(getcwd(cwd_, sizeof(cwd_)), nullptr);
    reset_tools();
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    if (chdir(cwd_)) ADD_FAILURE();
    reset_tools();
  }
  static void reset_tools() {
    kelm::curl_path(nullptr, true);
    kelm::wget_path(nullptr, true);
    kelm::gunzip_path(nullptr, true);
  }
  static std::string http(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(http_port_) + path;
  }
  static std::string https(const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(https_port_) + path;
  }
  // Makes the download go through one program only: the other is a path
  // where nothing runs.
  static void only(const char* program) {
    if (!std::strcmp(program, "curl")) kelm::wget_path("/nonexistent/wget");
    else kelm::curl_path("/nonexistent/curl");
  }

  static std::unique_ptr<kelm::Temporary_folder> folder_;
  static std::unique_ptr<kelm::Command_pipe> server_;
  static std::string ca_;
  static unsigned int http_port_, https_port_;
  std::string path_;
  char cwd_[4096];
};

std::unique_ptr<kelm::Temporary_folder> Download::folder_;
std::unique_ptr<kelm::Command_pipe> Download::server_;
std::string Download::ca_;
unsigned int Download::http_port_ = 0, Download::https_port_ = 0;

}  // namespace

// The local name: 8 random characters and the URL's extension, in the private
// temporary folder. A stand-in curl that prints its arguments shows that the
// URL reaches it as one argument, unchanged.
TEST_F(Download, LocalNameAndArguments) {
  const std::string fake = std::string(folder_->name()) + "/fake-curl";
  make_script(fake, "for a do printf '%s\\n' \"$a\"; done");
  kelm::curl_path(fake.c_str());
  const std::string folder = kelm::temporary_folder();
  struct Case {
    const char* url;
    const char* extension;
  } cases[] = {
    { "http://example.com/images/photo.png", ".png" },
    { "http://localhost/noext", "" },
    { "http://127.0.0.1:8080/noext", ".1_8080_noext" },       // the last dot lies in the host
    { "http://127.0.0.1:8080/no/extension", "" },            // 17 characters from the dot: dropped
    { "http://example.com/a.abcdefghijklmn", ".abcdefghijklmn" },  // 15 characters: kept
    { "http://example.com/a.abcdefghijklmno", "" },                // 16: dropped
    { "http://example.com/run.cgi?a=1.2", ".2" },
    { "http://example.com/run.CgI?a=1", "" },
    { "http://example.com/run.cgi", "" },
    { "http://example.com/f.x\"y?z*|<>", ".x_y_z____" },
    { "http://example.com/f.a\\b:c", ".a_b_c" },
    { "http://example.com/trailing.", "" },
    { "HTTPS://example.com/Upper.GIF", ".GIF" },
    { "http://example.com/q\"$HOME`id`!!.txt", ".txt" },
  };
  for (const Case& c : cases) {
    const Outcome r = download(c.url);
    ASSERT_TRUE(r.is_ok) << c.url << ": " << r.message;
    ASSERT_EQ(r.name.substr(0, folder.size() + 1), folder + "/") << r.name;
    const std::string base = r.name.substr(folder.size() + 1);
    EXPECT_EQ(base.size(), 8 + std::strlen(c.extension)) << c.url << " -> " << base;
    EXPECT_EQ(base.substr(8), c.extension) << c.url;
    for (unsigned int k = 0; k < 8 && k < base.size(); ++k) EXPECT_TRUE(std::isalnum(base[k])) << base;
    // The last argument is the URL itself, byte for byte.
    EXPECT_EQ(r.content.substr(r.content.rfind('\n', r.content.size() - 2) + 1), std::string(c.url) + "\n");
  }
  // The referer travels as one argument too.
  const Outcome r = download("http://example.com/x.txt", nullptr, "http://ref/$(id) \"`!");
  EXPECT_EQ(r.content.substr(0, 24), "-e\nhttp://ref/$(id) \"`!\n") << r.content;
}

TEST_F(Download, ArgumentErrors) {
  char local[256] = "untouched";
  kelm::Exception_mode_scope quiet(0);
  try {
    kelm::load_network(nullptr, local);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_STREQ(e.what(), "kelm::load_network(): Specified URL is (null).");
  }
  try {
    kelm::load_network("http://127.0.0.1/", nullptr);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_STREQ(e.what(), "kelm::load_network(): Specified destination string is (null).");
  }
  // Only web documents: nothing else reaches the programs.
  const std::string fake = std::string(folder_->name()) + "/marker-curl", marker = fake + ".ran";
  make_script(fake, "touch '" + marker + "'; echo x");
  kelm::curl_path(fake.c_str());
  kelm::wget_path(fake.c_str());
  for (const char* url : { "file:///etc/passwd", "ftp://127.0.0.1/x", "-o/tmp/x", "127.0.0.1/x", "" }) {
    EXPECT_EQ(download(url).message, no_file(url));
  }
  EXPECT_FALSE(exists(marker));
}

// Each case through curl alone and through wget alone.
TEST_F(Download, ThroughCurlAndWget) {
  for (const char* program : {"curl", "wget", "gunzip"}) {
    char path[4096];
    if (!kelm::find_program(program, path, sizeof(path)))
      GTEST_SKIP() << "'" << program << "' is not installed: test not run.";
  }
  kelm::Download_options with_ca;
  with_ca.ca_file = ca_.c_str();
  // Expected content for each program, or the failure message.
  struct Expected {
    bool is_ok;
    std::string text;
    bool is_gzip;  // the content is text compressed
  };
  struct Case {
    std::string url;
    const kelm::Download_options* options;
    Expected curl, wget;
  };
  const std::string page = "<html><body><a href=\"/linked.txt\">a</a> <img src=\"/picture.png\"></body></html>\n";
  const auto ok = [](const std::string& content) { return Expected{ true, content, false }; };
  const auto gzip = [](const std::string& content) { return Expected{ true, content, true }; };
  // The part of the program's reason that its message holds, or the whole
  // message.
  const auto fails = [](const std::string& reason) { return Expected{ false, reason, false }; };
  const std::vector<Case> cases = {
    { http("/images/photo.png"), nullptr, ok("/images/photo.png"), ok("/images/photo.png") },
    { http("/q/$x!y"), nullptr, ok("/q/$x!y"), ok("/q/$x!y") },
    // One document: no pattern of the URL fetches several.
    { http("/g[1-3]{a,b}"), nullptr, ok("/g[1-3]{a,b}"), ok("/g[1-3]%7Ba,b%7D") },  // wget encodes braces
    { http("/missing.txt"), nullptr, fails("curl: (22) The requested URL returned error: 404"),
      fails("wget: ERROR 404: Not Found") },
    { http("/empty.txt"), nullptr, fails(empty(http("/empty.txt"))), fails(empty(http("/empty.txt"))) },
    // Compressed for the transfer: curl decodes it, wget's copy is gunzipped.
    { http("/encoded.txt"), nullptr, ok("encoded body\n"), ok("encoded body\n") },
    // A gzip file as such: kept by curl, gunzipped after wget.
    { http("/data.gz"), nullptr, gzip("gzip file body\n"), ok("gzip file body\n") },
    { https("/secure.txt"), &with_ca, ok("/secure.txt"), ok("/secure.txt") },
    // Without the test's authority the server's certificate is refused.
    { https("/secure.txt"), nullptr, fails("curl: (60) SSL certificate problem"), fails("wget: ERROR: The certificate") },
    { http("/to-https"), &with_ca, ok("/target"), ok("/target") },
    { https("/to-http"), &with_ca, ok("/target"), ok("/target") },
    // One document: its links are not followed.
    { http("/page.html"), nullptr, ok(page), ok(page) },
    // Redirections are limited.
    { http("/loop"), nullptr, fails("curl: (47) Maximum (10) redirects followed"),
      fails("wget: 10 redirections exceeded") },
  };
  for (const char* program : { "curl", "wget" }) {
    for (const Case& c : cases) {
      reset_tools();
      only(program);
      const Outcome r = download(c.url, c.options);
      const Expected& e = !std::strcmp(program, "curl") ? c.curl : c.wget;
      EXPECT_EQ(r.is_ok, e.is_ok) << program << " " << c.url << ": " << r.message;
      if (!e.is_ok && !e.text.compare(0, 6, "kelm::")) {
        EXPECT_EQ(r.message, e.text) << program << " " << c.url;
      } else if (!e.is_ok) {
        const std::string other = std::strcmp(program, "curl") ? "curl: not installed" : "wget: not installed";
        EXPECT_TRUE(failed_with(r.message, c.url, {e.text, other})) << program;
      } else if (e.is_gzip) {
        EXPECT_EQ(gunzip_of(r.content), e.text) << program << " " << c.url;
      } else {
        EXPECT_EQ(r.content, e.text) << program << " " << c.url;
      }
    }
    reset_tools();
    only(program);
    EXPECT_EQ(download(http("/referer"), nullptr, "http://ref.example/page?a=1").content,
              "http://ref.example/page?a=1")
        << program;
  }
  // Both programs: curl fails on the missing document, wget too, and each
  // says why.
  reset_tools();
  EXPECT_EQ(download(http("/missing")).message,
            "kelm::load_network(): Failed to load file '" + http("/missing") + "' with external commands 'wget' or "
            "'curl' (curl: (22) The requested URL returned error: 404; wget: ERROR 404: Not Found).");
  EXPECT_EQ(download(http("/plain.txt")).content, "/plain.txt");
}

// Definitions that will run as commands come over HTTPS only, redirections
// included.
TEST_F(Download, HttpsOnly) {
  kelm::Download_options definitions;
  definitions.is_https_only = true;
  definitions.ca_file = ca_.c_str();
  for (const char* program : { "curl", "wget", "both" }) {
    reset_tools();
    if (std::strcmp(program, "both")) only(program);
    EXPECT_EQ(download(https("/defs.nx"), &definitions).content, "/defs.nx") << program;
    EXPECT_EQ(download(http("/defs.nx"), &definitions).message, no_file(http("/defs.nx"))) << program;
    const bool is_curl = std::strcmp(program, "wget"), is_wget = std::strcmp(program, "curl");
    EXPECT_TRUE(failed_with(download(https("/to-http"), &definitions).message, https("/to-http"),
                            {is_curl ? "curl: (1) Protocol \"http\" not supported" : "curl: not installed",
                             is_wget ? "wget: 0 redirections exceeded" : "wget: not installed"}))
        << program;
    EXPECT_EQ(download(http("/to-https"), &definitions).message, no_file(http("/to-https"))) << program;
  }
}

TEST_F(Download, SizeLimit) {
  kelm::Download_options small;
  small.max_size = 99999;
  kelm::Download_options exact;
  exact.max_size = 100000;
  for (const char* program : { "curl", "wget" }) {
    reset_tools();
    only(program);
    EXPECT_EQ(download(http("/big"), &small).message, empty(http("/big"))) << program;
    EXPECT_EQ(download(http("/big"), &exact).content, std::string(100000, 'x')) << program;
  }
}

// Programs planted in the working folder are never run, whatever PATH says.
TEST_F(Download, PlantedProgramsNeverRun) {
  const std::string dir = std::string(folder_->name()) + "/work", marker = dir + "/ran";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  for (const char* name : { "curl", "wget", "gunzip" })
    make_script(dir + "/" + name, std::string("echo ") + name + " >> '" + marker + "'; echo planted");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  setenv("PATH", (".::work:" + path_).c_str(), 1);
  reset_tools();
  EXPECT_EQ(download(http("/real.txt")).content, "/real.txt");
  only("wget");
  EXPECT_EQ(download(http("/real.txt")).content, "/real.txt");
  // With no program on the absolute folders of PATH, nothing runs at all.
  setenv("PATH", ".::work", 1);
  reset_tools();
  EXPECT_EQ(download(http("/real.txt")).message,
            "kelm::load_network(): Failed to load file '" + http("/real.txt") + "' with external commands 'wget' or "
            "'curl' (curl: not installed; wget: not installed).");
  EXPECT_FALSE(exists(marker)) << read_file(marker);
}
