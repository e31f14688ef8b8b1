#pragma once

#include <curl/curl.h>

#include <memory>

// Owners of libcurl handles: moved, never copied, released exactly once.
namespace tixing::platform::speech {

struct CurlEasyCleanup {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct CurlMultiCleanup {
    void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
};
struct CurlHeaderListFree {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct CurlUrlCleanup {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct CurlStringFree {
    void operator()(char* text) const noexcept { curl_free(text); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlHeaderListFree>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;
using CurlString = std::unique_ptr<char, CurlStringFree>;

// curl_slist_append returns a new head (or nothing on failure, leaving the old list intact), so
// appending goes through the owner to keep the list owned at every step.
inline bool appendHeader(CurlHeaderList& list, const char* header) {
    curl_slist* head = curl_slist_append(list.get(), header);
    if (head == nullptr) return false;
    (void)list.release();
    list.reset(head);
    return true;
}

// An easy handle's membership of a multi handle, which must end before either is cleaned up.
class CurlMultiMembership {
public:
    CurlMultiMembership(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) multi_ = nullptr;
    }
    ~CurlMultiMembership() {
        if (multi_ != nullptr) curl_multi_remove_handle(multi_, easy_);
    }
    CurlMultiMembership(const CurlMultiMembership&) = delete;
    CurlMultiMembership& operator=(const CurlMultiMembership&) = delete;

    explicit operator bool() const noexcept { return multi_ != nullptr; }

private:
    CURLM* multi_;
    CURL* easy_;
};

}  // namespace tixing::platform::speech
