// The HTTP client under the current user's Internet Settings proxy: the settings are written as the
// Internet Options dialog writes them, and requests go to a name that only the test proxy reaches.

#include <gtest/gtest.h>

#include <windows.h>

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/http_client.hpp"
#include "platform/wide_text.hpp"
#include "support/environment.hpp"
#include "support/local_http_server.hpp"
#include "support/run_task.hpp"
#include "support/test_proxies.hpp"

namespace launcher {
namespace {

using launcher::testing::ForwardingProxy;
using launcher::testing::LocalHttpServer;
using launcher::testing::RefusingProxy;
using launcher::testing::run_task;

constexpr wchar_t kScratchParent[] = L"Software\\OrnevaldisLauncherTests";
constexpr wchar_t kInternetSettings[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// What the Internet Options dialog sets.
struct ProxyOptions {
  bool auto_detect = false;
  std::string auto_config_url;  // "Use automatic configuration script"
  std::string proxy_server;     // "Use a proxy server", when not empty
  std::string bypass_list;
};

// The binary value Connections\DefaultConnectionSettings, which WinHTTP reads: a version (0x46),
// a counter of changes, the flags (1 direct, 2 proxy, 4 script, 8 auto-detection), then the proxy,
// the bypass list and the script's address, each as a 32-bit length and its bytes, then 32 bytes
// that this dialog leaves zero.
std::string connection_settings(const ProxyOptions& options) {
  std::string blob;
  const auto put_dword = [&](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
      blob += static_cast<char>((value >> shift) & 0xFF);
  };
  const auto put_text = [&](const std::string& text) {
    put_dword(static_cast<std::uint32_t>(text.size()));
    blob += text;
  };
  put_dword(0x46);
  put_dword(1);
  put_dword(0x1 | (options.proxy_server.empty() ? 0 : 0x2) |
            (options.auto_config_url.empty() ? 0 : 0x4) | (options.auto_detect ? 0x8 : 0));
  put_text(options.proxy_server);
  put_text(options.bypass_list);
  put_text(options.auto_config_url);
  blob.append(32, '\0');
  return blob;
}

void expect_written(LSTATUS status, const char* what) {
  ASSERT_EQ(status, ERROR_SUCCESS) << what << ": " << system_error_text(status);
}

// A scratch key stands in for HKEY_CURRENT_USER in this process while the object lives
// (RegOverridePredefKey), so that the settings written here reach WinHTTP in this process only,
// and the Wine prefix's own settings stay as they are for the tests running beside this one.
class ScratchInternetSettings {
 public:
  ScratchInternetSettings()
      : name_(std::wstring(kScratchParent) + L"\\proxy-" +
              std::to_wstring(::GetCurrentProcessId())) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &scratch_, nullptr) == ERROR_SUCCESS) {
      overridden_ = ::RegOverridePredefKey(HKEY_CURRENT_USER, scratch_) == ERROR_SUCCESS;
    }
  }
  ~ScratchInternetSettings() {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (scratch_ != nullptr)
      ::RegCloseKey(scratch_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kScratchParent);  // when no other test's key is left in it
  }
  ScratchInternetSettings(const ScratchInternetSettings&) = delete;
  ScratchInternetSettings& operator=(const ScratchInternetSettings&) = delete;

  // Writes `options` as the dialog does: the binary value, and beside it the older values that
  // mirror it.
  void write(const ProxyOptions& options) {
    // Never the prefix's own settings.
    ASSERT_TRUE(overridden_) << "no scratch key stands in for HKEY_CURRENT_USER";
    HKEY settings = nullptr;
    expect_written(::RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &settings, nullptr),
                   "Internet Settings");
    HKEY connections = nullptr;
    expect_written(::RegCreateKeyExW(settings, L"Connections", 0, nullptr, 0, KEY_ALL_ACCESS,
                                     nullptr, &connections, nullptr),
                   "Connections");
    const std::string blob = connection_settings(options);
    expect_written(::RegSetValueExW(connections, L"DefaultConnectionSettings", 0, REG_BINARY,
                                    reinterpret_cast<const BYTE*>(blob.data()),
                                    static_cast<DWORD>(blob.size())),
                   "DefaultConnectionSettings");
    const DWORD enable = options.proxy_server.empty() ? 0 : 1;
    expect_written(::RegSetValueExW(settings, L"ProxyEnable", 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&enable), sizeof enable),
                   "ProxyEnable");
    set_text(settings, L"ProxyServer", options.proxy_server);
    set_text(settings, L"ProxyOverride", options.bypass_list);
    set_text(settings, L"AutoConfigURL", options.auto_config_url);
    ::RegCloseKey(connections);
    ::RegCloseKey(settings);
  }

 private:
  static void set_text(HKEY key, const wchar_t* name, const std::string& text) {
    if (text.empty()) {
      ::RegDeleteValueW(key, name);
      return;
    }
    const std::wstring wide = wide_from_utf8(text);
    expect_written(
        ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                         static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))),
        "a text value");
  }

  std::wstring name_;
  HKEY scratch_ = nullptr;
  bool overridden_ = false;
};

class InternetSettingsProxyTest : public ::testing::Test {
 protected:
  InternetSettingsProxyTest()
      : server_([](httplib::Server& s) {
          s.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("pong", "text/plain");
          });
        }),
        scripts_([this](httplib::Server& s) {
          s.Get("/proxy.pac", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(script_, "application/x-ns-proxy-autoconfig");
          });
        }) {}

  // A URL of the test server under the name that only the proxy reaches.
  std::string proxied_url() const {
    return "http://" + std::string(testing::kProxiedHost) + ":" + std::to_string(server_.port()) +
           "/ping";
  }

  // Sends a GET to `url` with a client made now, which reads the settings as they are.
  [[nodiscard]] SendResult get(const std::string& url) {
    HttpClient client;
    return run_task(client.send({.url = url}));
  }

  LocalHttpServer server_;
  std::string script_;
  LocalHttpServer scripts_;  // serves script_ as /proxy.pac
  ForwardingProxy proxy_;
  ScratchInternetSettings settings_;
};

TEST_F(InternetSettingsProxyTest, StaticProxyWithItsBypassList) {
  struct Case {
    std::string proxy_server;
    std::string bypass_list;
    std::string url;
    bool through_proxy;
  };
  const std::string proxy = proxy_.address();
  const Case cases[] = {
      {proxy, "", proxied_url(), true},
      {"http=" + proxy + ";https=" + proxy, "<local>;*.example", proxied_url(), true},
      {"https=" + proxy, "", proxied_url(), false},  // no proxy for http: the name is unknown
      // Loopback goes direct unless the list says otherwise; then the list decides.
      {proxy, "", server_.url("/ping"), false},
      {proxy, "<-loopback>", server_.url("/ping"), true},
      {proxy, "<-loopback>;*.example; 127.0.0.*", server_.url("/ping"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy_server + " bypassing " + c.bypass_list + " for " + c.url);
    settings_.write({.proxy_server = c.proxy_server, .bypass_list = c.bypass_list});
    const auto asked_before = proxy_.targets().size();
    const auto got = get(c.url);
    const bool through_proxy = proxy_.targets().size() > asked_before;
    EXPECT_EQ(through_proxy, c.through_proxy);
    if (c.url != proxied_url() || c.through_proxy) {
      ASSERT_TRUE(got.has_value()) << got.error().describe();
      EXPECT_EQ(got->body, "pong");
    } else {
      EXPECT_FALSE(got.has_value()) << "the name reached the server without the proxy";
    }
  }
}

TEST_F(InternetSettingsProxyTest, AutoConfigurationScriptRoutesEachUrl) {
  script_ = R"(function FindProxyForURL(url, host) {
  if (shExpMatch(host, "*.invalid"))
    return "PROXY )" +
            proxy_.address() + R"(; DIRECT";
  return "DIRECT";
})";
  settings_.write({.auto_config_url = scripts_.url("/proxy.pac")});

  const auto proxied = get(proxied_url());
  ASSERT_TRUE(proxied.has_value()) << proxied.error().describe();
  EXPECT_EQ(proxied->body, "pong");
  EXPECT_EQ(proxy_.targets(), std::vector<std::string>{proxied_url()});

  const auto direct = get(server_.url("/ping"));
  ASSERT_TRUE(direct.has_value()) << direct.error().describe();
  EXPECT_EQ(direct->body, "pong");
  EXPECT_EQ(proxy_.targets().size(), 1u);
}

TEST_F(InternetSettingsProxyTest, AnAutoConfigurationThatFailsMeansDirectOrTheStaticProxy) {
  struct Case {
    std::string what;
    ProxyOptions options;
    std::string script;
    std::string url;
    bool through_proxy;
  };
  const std::string nowhere = testing::unused_local_url() + "/proxy.pac";
  const Case cases[] = {
      {"a script nobody serves", {.auto_config_url = nowhere}, "", server_.url("/ping"), false},
      {"a script that throws",
       {.auto_config_url = scripts_.url("/proxy.pac")},
       "function FindProxyForURL(url, host) { return noSuchFunction(host); }",
       server_.url("/ping"),
       false},
      {"a script that is no script",
       {.auto_config_url = scripts_.url("/proxy.pac")},
       "<html>sign in first</html>",
       server_.url("/ping"),
       false},
      {"auto-detection that finds none", {.auto_detect = true}, "", server_.url("/ping"), false},
      {"a failed script beside a static proxy",
       {.auto_config_url = nowhere, .proxy_server = proxy_.address()},
       "",
       proxied_url(),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script_ = c.script;
    settings_.write(c.options);
    const auto asked_before = proxy_.targets().size();
    const auto got = get(c.url);
    ASSERT_TRUE(got.has_value()) << got.error().describe();
    EXPECT_EQ(got->body, "pong");
    EXPECT_EQ(proxy_.targets().size() > asked_before, c.through_proxy);
  }
}

TEST_F(InternetSettingsProxyTest, AProxyEnvironmentVariableWins) {
  RefusingProxy settings_proxy;
  script_ =
      "function FindProxyForURL(url, host) { return \"PROXY " + settings_proxy.address() + "\"; }";
  const testing::ScopedEnvironment environment("http_proxy", "http://" + proxy_.address());
  for (const ProxyOptions& options :
       {ProxyOptions{.proxy_server = settings_proxy.address()},
        ProxyOptions{.auto_config_url = scripts_.url("/proxy.pac")}}) {
    settings_.write(options);
    const auto got = get(proxied_url());
    ASSERT_TRUE(got.has_value()) << got.error().describe();
    EXPECT_EQ(got->body, "pong");
  }
  EXPECT_EQ(proxy_.targets().size(), 2u);
  EXPECT_EQ(settings_proxy.refused(), 0);
}

// The logon is offered through the system's security package; a proxy that refuses it anyway
// fails the request with a text that says so.
TEST_F(InternetSettingsProxyTest, AProxyThatRefusesTheLogonFailsNamingProxyAuthentication) {
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  EXPECT_NE(curl->features & CURL_VERSION_SSPI, 0) << "libcurl is built without SSPI";
  EXPECT_NE(curl->features & CURL_VERSION_SPNEGO, 0) << "libcurl offers no Negotiate";
  EXPECT_NE(curl->features & CURL_VERSION_NTLM, 0) << "libcurl offers no NTLM";

  RefusingProxy refusing;
  settings_.write({.proxy_server = refusing.address()});
  const auto got = get(proxied_url());
  ASSERT_FALSE(got.has_value()) << "answered " << got->status;
  EXPECT_EQ(got.error().describe(), "error sending request for url (" + proxied_url() +
                                        "): proxy authentication failed: 407 Proxy "
                                        "Authentication Required");
  EXPECT_GT(refusing.refused(), 0);
}

}  // namespace
}  // namespace launcher
