#include "platform/http/CurlEasy.h"

#include <mutex>
#include <new>

namespace sorvane::platform::http {

CurlEasy::CurlEasy() {
    // Not thread-safe in older libcurl releases, hence once and before any handle.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    handle_ = curl_easy_init();
}

CurlEasy::~CurlEasy() {
    if (handle_) curl_easy_cleanup(handle_);
}

CurlHeaderList::~CurlHeaderList() { curl_slist_free_all(list_); }

void CurlHeaderList::append(const char* line) {
    curl_slist* grown = curl_slist_append(list_, line);
    if (!grown) throw std::bad_alloc();
    list_ = grown;
}

}  // namespace sorvane::platform::http
