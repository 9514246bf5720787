// HTTP and HTTPS through WinHTTP, which checks a server's certificate
// against Windows' own authorities unless told otherwise, and is never told.
#include <allegro.h>
#include <winalleg.h>
#include <winhttp.h>

#include <cstddef>
#include <string>

#include "platform/platform.h"
#include "platform/text_windows.h"

namespace {

// Closes a WinHTTP handle when it goes out of scope.
struct Handle {
  HINTERNET handle;
  explicit Handle(HINTERNET h) : handle(h) {}
  ~Handle() {
    if (handle) WinHttpCloseHandle(handle);
  }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  explicit operator bool() const { return handle != nullptr; }
};

// The errors a player meets, in words of our own: winhttp.dll holds its
// words for them, but not every system gives them (Wine gives none).
const char *known_error(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT: return "the server did not answer in time";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server's name was not found";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "the server could not be reached";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was broken";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's answer is not HTTP";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "the server's certificate is out of date";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return "the server's certificate is for another name";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return "the server's certificate is signed by no authority this system trusts";
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: return "the server's certificate was revoked";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "no secure connection could be made: the server's certificate or its encryption "
             "was refused";
    default: return nullptr;
  }
}

// WinHTTP's own errors have their words in winhttp.dll, not in the system's.
std::string winhttp_error_text() {
  const DWORD code = GetLastError();
  if (const char *known = known_error(code))
    return std::string(known) + " (WinHTTP error " + std::to_string(code) + ")";
  wchar_t *text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 GetModuleHandleW(L"winhttp.dll"), code, 0,
                                 reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::wstring message = n ? std::wstring(text, n) : L"";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  const std::string number = "WinHTTP error " + std::to_string(code);
  return message.empty() ? number : narrow(message) + " (" + number + ")";
}

HttpAnswer failed(const std::string &why) {
  HttpAnswer answer;
  answer.error = why;
  return answer;
}

std::string too_long(std::size_t limit) {
  return "the answer is longer than " + std::to_string(limit) + " bytes";
}

}  // namespace

HttpAnswer http_exchange(const HttpRequest &request) {
  const std::wstring url = wide(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
    return failed(winhttp_error_text());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return failed("only http:// and https:// addresses are asked");
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  const Handle session(WinHttpOpen(wide(request.user_agent).c_str(),
                                   WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return failed(winhttp_error_text());
  const int t = request.timeout_ms;
  WinHttpSetTimeouts(session.handle, t, t, t, t);
  const Handle connection(WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0));
  if (!connection) return failed(winhttp_error_text());
  const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  const Handle exchange(WinHttpOpenRequest(connection.handle, wide(request.method).c_str(),
                                           path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!exchange) return failed(winhttp_error_text());
  DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(exchange.handle, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects,
                   sizeof no_redirects);

  std::wstring headers;
  for (const std::string &header : request.headers) headers += wide(header) + L"\r\n";
  const bool post = request.method == "POST";
  const DWORD body_size = post ? static_cast<DWORD>(request.body.size()) : 0;
  if (!WinHttpSendRequest(exchange.handle,
                          headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          static_cast<DWORD>(headers.size()),
                          post && body_size ? const_cast<char *>(request.body.data()) : nullptr,
                          body_size, body_size, 0) ||
      !WinHttpReceiveResponse(exchange.handle, nullptr))
    return failed(winhttp_error_text());

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(exchange.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return failed(winhttp_error_text());
  // A length said beyond the limit is refused before a byte of it is read.
  wchar_t said[32] = L"";
  DWORD said_size = sizeof said;
  if (WinHttpQueryHeaders(exchange.handle, WINHTTP_QUERY_CONTENT_LENGTH,
                          WINHTTP_HEADER_NAME_BY_INDEX, said, &said_size,
                          WINHTTP_NO_HEADER_INDEX) &&
      std::wcstoull(said, nullptr, 10) > request.answer_limit)
    return failed(too_long(request.answer_limit));

  HttpAnswer answer;
  char buffer[16384];
  for (;;) {
    DWORD n = 0;
    if (!WinHttpReadData(exchange.handle, buffer, sizeof buffer, &n))
      return failed(winhttp_error_text());
    if (n == 0) break;
    if (n > request.answer_limit - answer.body.size())
      return failed(too_long(request.answer_limit));
    answer.body.append(buffer, n);
  }
  answer.status = static_cast<int>(status);
  return answer;
}
