// The current user's Internet Settings proxy, through WinHTTP: the settings as the Internet
// Options dialog keeps them (WinHttpGetIEProxyConfigForCurrentUser), and the auto-configuration
// script run for one URL at a time (WinHttpGetProxyForUrl).

#include <windows.h>

#include <winhttp.h>  // after windows.h, which it needs

#include <chrono>
#include <mutex>

#include "platform/proxy_route_cache.hpp"
#include "platform/proxy_settings.hpp"
#include "platform/system_proxy.hpp"
#include "platform/wide_text.hpp"

namespace launcher {

namespace {

using Clock = ProxyRouteCache::Clock;

// How long an answer of the auto-configuration serves its origin.
constexpr Clock::duration kFoundRouteLifetime = std::chrono::minutes(5);
// A script that could not be found or run is tried again sooner: the network may be back by then.
constexpr Clock::duration kFallbackRouteLifetime = std::chrono::minutes(1);
// Limits of each step of the script's download, where WinHTTP honours them.
constexpr int kScriptStepTimeoutMs = 10000;

// The text of a string that WinHTTP allocated for the caller, which is freed here.
std::string take_global_text(LPWSTR text) {
  if (text == nullptr)
    return {};
  std::string utf8 = utf8_from_wide(text);
  ::GlobalFree(text);
  return utf8;
}

InternetProxySettings read_settings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&config))
    return {};  // no settings to read: direct, as for a user who never set any
  return InternetProxySettings{
      .auto_detect = config.fAutoDetect != FALSE,
      .auto_config_url = take_global_text(config.lpszAutoConfigUrl),
      .proxy_server = take_global_text(config.lpszProxy),
      .bypass_list = take_global_text(config.lpszProxyBypass),
  };
}

// Whether a proxy environment variable is set (and not empty) for requests of `scheme`. libcurl
// reads them with GetEnvironmentVariable too, so both see the same.
bool environment_decides(std::string_view scheme) {
  for (const char* name : proxy_environment_variables(scheme)) {
    wchar_t start[2];
    if (::GetEnvironmentVariableW(wide_from_utf8(name).c_str(), start, 2) > 0)
      return true;
  }
  return false;
}

// WinHTTP's answer for `url` by `options`; none when the script could not be found, downloaded or
// run.
std::optional<ProxyRoute> ask_winhttp(HINTERNET session, const std::wstring& url,
                                      std::string_view scheme, WINHTTP_AUTOPROXY_OPTIONS& options) {
  WINHTTP_PROXY_INFO info{};
  if (!::WinHttpGetProxyForUrl(session, url.c_str(), &options, &info))
    return std::nullopt;
  const std::string proxies = take_global_text(info.lpszProxy);
  (void)take_global_text(info.lpszProxyBypass);
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    // A list in order of preference; libcurl takes one proxy, the first.
    if (auto proxy = proxy_for_scheme(proxies, scheme))
      return ProxyRoute{.kind = ProxyRoute::Kind::Proxy, .proxy = std::move(*proxy)};
  }
  return ProxyRoute{.kind = ProxyRoute::Kind::Direct};
}

class InternetSettingsProxy final : public SystemProxy {
 public:
  InternetSettingsProxy() = default;
  InternetSettingsProxy(const InternetSettingsProxy&) = delete;
  InternetSettingsProxy& operator=(const InternetSettingsProxy&) = delete;
  ~InternetSettingsProxy() override {
    if (session_ != nullptr)
      ::WinHttpCloseHandle(session_);
  }

  std::optional<ProxyRoute> route_at_once(std::string_view url) override {
    Request request = examine(url);
    if (request.known)
      return std::move(request.known);
    std::lock_guard lock(mutex_);
    return cache_.find(request.key, Clock::now());
  }

  ProxyRoute route(std::string_view url) override {
    Request request = examine(url);
    if (request.known)
      return std::move(*request.known);
    {
      std::lock_guard lock(mutex_);
      if (auto cached = cache_.find(request.key, Clock::now()))
        return std::move(*cached);
    }
    // Outside the lock: the download and the script may take seconds.
    std::optional<ProxyRoute> found = auto_configured_route(url, request);
    // As Internet Explorer does: when auto-detection and the script give nothing, the static
    // proxy if there is one, else direct.
    ProxyRoute route =
        found ? std::move(*found) : static_proxy_route(request.settings, request.origin);
    std::lock_guard lock(mutex_);
    cache_.keep(request.key, route, Clock::now(),
                found ? kFoundRouteLifetime : kFallbackRouteLifetime);
    return route;
  }

 private:
  // What a request's URL and the settings of the moment say about its route.
  struct Request {
    std::optional<ProxyRoute> known;  // set when it takes no auto-configuration
    InternetProxySettings settings;
    UrlOrigin origin;
    std::string key;  // of the cache: the auto-configuration's settings and the origin
  };

  static Request examine(std::string_view url) {
    Request request;
    auto origin = url_origin(url);
    // A URL that is not for a proxy to judge is left to libcurl, which refuses it with its reason.
    if (!origin || environment_decides(origin->scheme)) {
      request.known = ProxyRoute{};
      return request;
    }
    request.settings = read_settings();
    request.origin = std::move(*origin);
    if (!request.settings.auto_configured()) {
      request.known = static_proxy_route(request.settings, request.origin);
      return request;
    }
    const auto& s = request.settings;
    request.key = std::string(s.auto_detect ? "detect" : "") + '\n' + s.auto_config_url + '\n' +
                  s.proxy_server + '\n' + s.bypass_list + '\n' + request.origin.scheme + "://" +
                  request.origin.host + ':' + std::to_string(request.origin.port);
    return request;
  }

  std::optional<ProxyRoute> auto_configured_route(std::string_view url, const Request& request) {
    HINTERNET session = winhttp_session();
    if (session == nullptr)
      return std::nullopt;
    const std::wstring wide_url = wide_from_utf8(url);
    WINHTTP_AUTOPROXY_OPTIONS options{};
    // A script behind an authenticating server gets the user's logon, as it does in the browser.
    options.fAutoLogonIfChallenged = TRUE;
    // One call each: detection first, then the script's address, as the browser tries them.
    if (request.settings.auto_detect) {
      options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
      if (auto found = ask_winhttp(session, wide_url, request.origin.scheme, options))
        return found;
    }
    if (!request.settings.auto_config_url.empty()) {
      const std::wstring script = wide_from_utf8(request.settings.auto_config_url);
      options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
      options.dwAutoDetectFlags = 0;
      options.lpszAutoConfigUrl = script.c_str();
      if (auto found = ask_winhttp(session, wide_url, request.origin.scheme, options))
        return found;
    }
    return std::nullopt;
  }

  // The WinHTTP session that downloads the scripts, made at the first need; null when none can be.
  HINTERNET winhttp_session() {
    std::call_once(session_made_, [this] {
      session_ = ::WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0);
      if (session_ != nullptr) {
        ::WinHttpSetTimeouts(session_, kScriptStepTimeoutMs, kScriptStepTimeoutMs,
                             kScriptStepTimeoutMs, kScriptStepTimeoutMs);
      }
    });
    return session_;
  }

  std::once_flag session_made_;
  HINTERNET session_ = nullptr;
  std::mutex mutex_;
  ProxyRouteCache cache_;
};

}  // namespace

std::shared_ptr<SystemProxy> make_system_proxy() {
  return std::make_shared<InternetSettingsProxy>();
}

}  // namespace launcher
