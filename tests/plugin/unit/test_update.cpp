// The network update of the filter definitions, against a loopback HTTPS
// server that the tests start (python3's http.server wrapped in TLS, with a
// self-signed certificate made by openssl; the downloads are told to trust
// it): the catalogue rebuilt from a downloaded text or native list, and the
// failures (an HTML page, an HTTP error, a decompression past the size
// limit, an untrusted certificate) listed with the earlier file kept. Also
// the file names taken from URLs and the list of failed sources.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_host.h"
#include "kelm/core/list.h"
#include "plugin/definitions.h"
#include "plugin/state.h"
#include "plugin/update.h"

extern char** environ;

using namespace nuxa_gimp;

TEST(PluginUpdate, FileNamesTakenFromUrls) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.org/files/update222.nuxa", "update222.nuxa"},
      {"HTTPS://example.org/a-b_c.1.nuxa", "a-b_c.1.nuxa"},
      {"https://example.org/get?f=a:b|c", "get_f_a_b_c"},
      {"https://example.org/x y%20\"z\"", "x_y_20_z_"},
      {"https://example.org/\xc3\xa9t\xc3\xa9", "__t__"},
      {"https://example.org/a\\..\\b", "b"},
      {"https://example.org/.hidden", "_hidden"},
      {"https://example.org/..", "__"},
      {"https://example.org/", ""},
      {"https://example.org/gui_faves", ""},  // never one of the plug-in's own files
      {"https://example.org/GUI_log", ""},
      {"https://example.org/my_gui_faves", "my_gui_faves"},
  };
  for (const auto& c : cases) EXPECT_EQ(source_file_name(c.first), c.second) << c.first;
  EXPECT_EQ(source_file_name(nullptr), "");
  // A URL without a usable name has no destination and is never read.
  EXPECT_EQ(source_destination("https://example.org/gui_faves"), "");
  EXPECT_FALSE(download_definition_source("https://example.org/", true));
}

TEST(PluginUpdate, FailedSourcesKeepTheirUpdateMark) {
  KelmList<char> failed;
  append_failed_source(failed, "https://a/b.nuxa", true);
  append_failed_source(failed, "/home/c.nuxa", false);
  ASSERT_EQ(failed.width, 2U);
  EXPECT_EQ(std::string(failed[0].data, failed[0].size()), std::string("https://a/b.nuxa\0\1", 18));
  EXPECT_EQ(std::string(failed[1].data, failed[1].size()), std::string("/home/c.nuxa\0", 13));
}

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path + ".tmp", std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  std::rename((path + ".tmp").c_str(), path.c_str());
}

// Runs a program found on PATH with its arguments; its exit status, or -1.
int run(const std::vector<std::string>& args, pid_t* background = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error) return -1;
  if (background) {
    *background = pid;
    return 0;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Serves the file "payload" of its folder for every path, with the status
// code of the file "status", and notes each request's path in "requests".
const char* const server_script = R"(
import http.server, os, ssl, sys
root = sys.argv[1]
def path(name): return os.path.join(root, name)
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(path('requests'), 'a') as f: f.write(self.path + '\n')
        status = int(open(path('status')).read().strip() or '200')
        body = open(path('payload'), 'rb').read()
        self.send_response(status)
        self.send_header('Content-Type', 'text/html' if body.startswith(b'<') else 'application/octet-stream')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args): pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(path('cert.pem'), path('key.pem'))
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(path('port.tmp'), 'w') as f: f.write(str(server.server_address[1]))
os.rename(path('port.tmp'), path('port'))
server.serve_forever()
)";

std::string& server_root() {
  static std::string s;
  return s;
}
pid_t& server_pid() {
  static pid_t p = 0;
  return p;
}
std::string& server_url() {
  static std::string s;
  return s;
}

// The definitions served: a definitions text that names its own URL as the
// only source of the next readings (so that the built-in library is not
// read), and one filter.
std::string served_text(const std::string& url, const char* filter) {
  return "#@nuxa\ngui_filter_sources :\n  skip ${1=0}\n  ({'" + url + "'},1)\n#@gui _<b>Net</b>\n#@gui " + filter +
         " : " + filter + "_cmd\n";
}

// The bytes of a native list file of one unsigned char image holding text.
std::string native_list(const std::string& text, bool compressed) {
  KelmList<unsigned char> list(1);
  list[0].assign(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned int>(text.size()), 1, 1,
                 1);
  const std::string path = server_root() + "/list.kelm";
  list.save_kelm(nullptr, path.c_str(), compressed);
  const std::string bytes = read_file(path);
  std::remove(path.c_str());
  return bytes;
}

class PluginUpdateServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* const tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/nuxa_update_test_XXXXXX";
    if (!mkdtemp(&pattern[0])) return;
    server_root() = pattern;
    const std::string root = pattern + "/";
    if (run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", root + "key.pem", "-out", root + "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1"}) != 0)
      return;
    write_file(root + "server.py", server_script);
    write_file(root + "status", "200");
    write_file(root + "payload", "");
    if (run({"python3", root + "server.py", pattern}, &server_pid()) != 0) return;
    for (int k = 0; k < 200 && access((root + "port").c_str(), F_OK); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string port = read_file(root + "port");
    if (!port.empty()) server_url() = "https://127.0.0.1:" + port + "/defs.nuxa";
  }
  static void TearDownTestSuite() {
    if (server_pid() > 0) {
      kill(server_pid(), SIGTERM);
      waitpid(server_pid(), nullptr, 0);
      server_pid() = 0;
    }
    for (const char* name : {"key.pem", "cert.pem", "server.py", "status", "payload", "requests", "port"})
      std::remove((server_root() + "/" + name).c_str());
    rmdir(server_root().c_str());
  }

  void SetUp() override {
    if (server_url().empty()) GTEST_SKIP() << "no loopback HTTPS server (python3 and openssl are needed)";
    plugin_test::reset_host();
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    set_download_ca_file((server_root() + "/cert.pem").c_str());
    destination = plugin_test::resources_path() + "defs.nuxa";
    std::remove(destination.c_str());
    // The first reading learns the sources from these definitions.
    const std::string text = served_text(server_url(), "Start");
    state().definitions_text.assign(text.c_str(), static_cast<unsigned int>(text.size() + 1), 1, 1, 1);
  }
  void TearDown() override {
    set_download_ca_file(nullptr);
    std::remove(destination.c_str());
    plugin_test::reset_host();
  }

  static void serve(const std::string& payload, const char* status = "200") {
    write_file(server_root() + "/payload", payload);
    write_file(server_root() + "/status", status);
  }
  static std::size_t request_count() {
    const std::string requests = read_file(server_root() + "/requests");
    std::size_t n = 0;
    for (const char c : requests) n += c == '\n';
    return n;
  }
  static std::vector<std::string> names() {
    std::vector<std::string> v;
    const KelmList<char>& list = state().filter_names;
    for (unsigned int l = 1; l < list.width; ++l) v.emplace_back(list[l].data);
    return v;
  }

  std::string destination;
};

}  // namespace

TEST_F(PluginUpdateServer, DownloadedTextRebuildsTheCatalogue) {
  const std::string text = served_text(server_url(), "Netfilter");
  serve(text);
  const std::size_t before = request_count();
  const KelmList<char> failed = read_filter_definitions(true, true);
  EXPECT_EQ(failed.width, 0U);
  EXPECT_EQ(request_count(), before + 1);
  EXPECT_EQ(read_file(destination), text);
  EXPECT_EQ(names(), (std::vector<std::string>{"Netfilter"}));  // the built-in library is not read
  EXPECT_TRUE(has_download_source());

  // Without network, nothing is downloaded; the file of the last download
  // is read.
  serve(served_text(server_url(), "Other"));
  const KelmList<char> none = read_filter_definitions(false, true);
  EXPECT_EQ(none.width, 0U);
  EXPECT_EQ(request_count(), before + 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"Netfilter"}));
  EXPECT_TRUE(has_download_source());  // the update button has something to download
}

TEST_F(PluginUpdateServer, DownloadedListIsDecompressed) {
  const std::string text = served_text(server_url(), "Listfilter");
  serve(native_list(text, true));
  const KelmList<char> failed = read_filter_definitions(true, true);
  EXPECT_EQ(failed.width, 0U);
  EXPECT_EQ(read_file(destination), text);
  EXPECT_EQ(names(), (std::vector<std::string>{"Listfilter"}));
}

TEST_F(PluginUpdateServer, FailuresAreListedAndKeepTheEarlierFile) {
  const std::string good = served_text(server_url(), "Kept");
  serve(good);
  ASSERT_EQ(read_filter_definitions(true, true).width, 0U);
  ASSERT_EQ(read_file(destination), good);

  // More than the size limit once decompressed, though a definitions text.
  const std::string large = "#@nuxa\n" + std::string(static_cast<std::size_t>(max_definitions_size), ' ');
  struct Case {
    const char* what;
    std::string payload;
    const char* status;
    bool trusted;
  };
  const Case cases[] = {
      {"an HTML error page", "<html><body>Service unavailable</body></html>\n", "200", true},
      {"an HTTP error", served_text(server_url(), "Missing"), "404", true},
      {"a list past the size limit", native_list(large, true), "200", true},
      {"an untrusted certificate", served_text(server_url(), "Untrusted"), "200", false},
  };
  for (const Case& c : cases) {
    serve(c.payload, c.status);
    set_download_ca_file(c.trusted ? (server_root() + "/cert.pem").c_str() : nullptr);
    const KelmList<char> failed = read_filter_definitions(true, true);
    ASSERT_EQ(failed.width, 1U) << c.what;
    EXPECT_EQ(std::string(failed[0].data, failed[0].size()), server_url() + std::string("\0\1", 2)) << c.what;
    EXPECT_EQ(read_file(destination), good) << c.what;
    EXPECT_EQ(names(), (std::vector<std::string>{"Kept"})) << c.what;
  }
  // Nothing is left in the resources folder but the kept file.
  struct stat status;
  EXPECT_NE(stat((destination + ".tmp").c_str(), &status), 0);
}

namespace {

std::vector<std::string>& progress_calls() {
  static std::vector<std::string> calls;
  return calls;
}

}  // namespace

TEST_F(PluginUpdateServer, SchemeInCapitalsAndTheProgressShown) {
  Update_progress_hooks hooks;
  hooks.init = [](const char* text) { progress_calls().push_back(std::string("init:") + text); };
  hooks.set_text = [](const char* text) { progress_calls().push_back(std::string("text:") + text); };
  hooks.pulse = [] { progress_calls().push_back("pulse"); };
  hooks.update = [](double f) { progress_calls().push_back("update:" + std::to_string(f)); };
  hooks.end = [] { progress_calls().push_back("end"); };
  set_update_progress_hooks(hooks);

  const std::string url = "HTTPS" + server_url().substr(5);
  const std::string text = served_text(url, "Capitals");
  serve(text);
  state().definitions_text.assign(text.c_str(), static_cast<unsigned int>(text.size() + 1), 1, 1, 1);
  progress_calls().clear();
  const KelmList<char> failed = read_filter_definitions(true, false);
  set_update_progress_hooks(Update_progress_hooks());
  EXPECT_EQ(failed.width, 0U);
  EXPECT_EQ(read_file(destination), text);
  EXPECT_EQ(names(), (std::vector<std::string>{"Capitals"}));
  // Start, the file's name while it downloads, one pulse per source read and
  // one after the sorting, then the end.
  const std::vector<std::string> head = {"init: Nuxa: Update filters...", "pulse",
                                         "text: Nuxa: Update filters 'defs.nuxa'...", "pulse",
                                         "text: Nuxa: Update filters..."};
  const std::vector<std::string> tail = {"update:1.000000", "end"};
  const std::vector<std::string>& calls = progress_calls();
  ASSERT_EQ(calls.size(), head.size() + 2 + tail.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5), head);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()), tail);
  for (std::size_t k = head.size(); k < calls.size() - tail.size(); ++k) EXPECT_EQ(calls[k], "pulse") << k;

  // A silent reading shows nothing.
  set_update_progress_hooks(hooks);
  progress_calls().clear();
  read_filter_definitions(true, true);
  set_update_progress_hooks(Update_progress_hooks());
  EXPECT_TRUE(progress_calls().empty());
}
