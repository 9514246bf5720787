// HTTP and HTTPS through libcurl, with its defaults for what matters:
// the peer's certificate and name checked against the system's authorities.
#include <curl/curl.h>

#include <cstddef>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace {

struct Taking {
  std::string *body;
  std::size_t limit;
  bool too_long = false;
};

std::size_t take(char *data, std::size_t size, std::size_t count, void *user) {
  Taking &taking = *static_cast<Taking *>(user);
  const std::size_t n = size * count;
  if (n > taking.limit - taking.body->size()) {
    taking.too_long = true;
    return 0;  // libcurl ends the transfer
  }
  taking.body->append(data, n);
  return n;
}

std::string too_long(std::size_t limit) {
  return "the answer is longer than " + std::to_string(limit) + " bytes";
}

// libcurl's global set-up is not thread-safe: once, whichever thread asks first.
std::once_flag curl_ready;

}  // namespace

HttpAnswer http_exchange(const HttpRequest &request) {
  HttpAnswer answer;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL *curl = curl_easy_init();
  if (!curl) {
    answer.error = "libcurl could not start a request";
    return answer;
  }
  char reason[CURL_ERROR_SIZE] = "";
  Taking taking{&answer.body, request.answer_limit};
  curl_slist *headers = nullptr;
  for (const std::string &header : request.headers)
    headers = curl_slist_append(headers, header.c_str());
  // libcurl would otherwise ask a large body's leave first and wait a second
  // for a server that does not answer such a question.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // No signal for its time-outs: the request may run beside the game's thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout_ms));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.answer_limit));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &taking);
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  } else if (request.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code == CURLE_OK && status > 0) {
    answer.status = static_cast<int>(status);
    return answer;
  }
  answer.body.clear();
  if (taking.too_long || code == CURLE_FILESIZE_EXCEEDED)
    answer.error = too_long(request.answer_limit);
  else
    answer.error = reason[0] ? reason : curl_easy_strerror(code);
  return answer;
}
