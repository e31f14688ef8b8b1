#include "platform/speech/http_post.h"

#include "platform/speech/curl_handles.h"
#include "platform/speech/endpoint_policy.h"
#include "platform/speech/shared_service_state.h"
#include "platform/speech/speech_error.h"

#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <string_view>

namespace tixing::platform::speech {
namespace {

struct ReplyBody {
    std::string bytes;
    std::size_t limit = 0;
    bool overLimit = false;
};

std::size_t appendToReply(char* data, std::size_t size, std::size_t count, void* target) {
    auto& reply = *static_cast<ReplyBody*>(target);
    const std::size_t length = size * count;
    if (length > reply.limit - reply.bytes.size()) {
        reply.overLimit = true;
        return 0;  // makes curl abort the transfer
    }
    reply.bytes.append(data, length);
    return length;
}

long milliseconds(std::chrono::milliseconds duration) {
    // 0 would mean "no timeout" to curl.
    return std::max<long>(1, static_cast<long>(duration.count()));
}

template <typename Value>
void set(CURL* easy, CURLoption option, Value value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK) {
        throw SpeechError("the HTTP client does not support a needed option");
    }
}

// Every socket the client opens passes here, so that the process can tell how many it has opened;
// none of them is inherited by a child process.
curl_socket_t openCountedSocket(void*, curlsocktype, curl_sockaddr* address) {
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    sharedServiceState().countOpenedSocket();
    return fd;
}

// curl_easy_perform, but through a multi handle whose wait a stop request can wake at once.
CURLcode perform(CURLM* multi, CURL* easy, const std::stop_token& stop) {
    CurlMultiMembership member(multi, easy);
    if (!member) throw SpeechError("cannot start an HTTP transfer");
    std::stop_callback wakeOnStop(stop, [multi] { curl_multi_wakeup(multi); });

    int running = 1;
    while (true) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) throw SpeechError("the HTTP transfer failed");
        if (running == 0) break;
        if (stop.stop_requested()) throw SpeechError("the speech request was stopped");
        // The transfer's own timeouts bound this loop; the wait only has to come back now and then.
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            throw SpeechError("the HTTP transfer failed");
        }
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
    }
    throw SpeechError("the HTTP transfer ended without a result");
}

}  // namespace

void initHttp() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw SpeechError("libcurl cannot start");
    });
}

EndpointKind requireAllowedEndpoint(const std::string& url) {
    const EndpointKind kind = classifyEndpoint(url);
    if (kind == EndpointKind::refused) {
        throw SpeechError("the speech endpoint must be https://, or http:// on this machine");
    }
    return kind;
}

HttpReply postForm(KeptConnection& connection, const std::string& url, const std::string& formBody,
                   const PostLimits& limits) {
    const EndpointKind kind = requireAllowedEndpoint(url);
    initHttp();

    // Back to a fresh handle's options; its connections, and what they know of their hosts, stay.
    CURL* handle = connection.easy.get();
    curl_easy_reset(handle);
    connection.reusable = false;

    CurlHeaderList headers;
    if (!appendHeader(headers, "Content-Type: application/x-www-form-urlencoded") ||
        !appendHeader(headers, "Accept: */*") ||
        // Without this curl would wait for a "100 Continue" before sending a large body.
        !appendHeader(headers, "Expect:")) {
        throw SpeechError("cannot build the request headers");
    }

    ReplyBody reply{.bytes = {}, .limit = limits.maxReplyBytes, .overLimit = false};

    set(handle, CURLOPT_URL, url.c_str());
    set(handle, CURLOPT_PROTOCOLS_STR, kind == EndpointKind::secure ? "https" : "http");
    set(handle, CURLOPT_FOLLOWLOCATION, 0L);
    set(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    set(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Signals cannot be used for timeouts with many threads; curl then resolves in a thread of its own.
    set(handle, CURLOPT_NOSIGNAL, 1L);
    set(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(limits.connectTimeout));
    set(handle, CURLOPT_TIMEOUT_MS, milliseconds(limits.totalTimeout));
    if (kind == EndpointKind::loopback) {
        // A double on this machine is never reached through a proxy from the environment.
        set(handle, CURLOPT_PROXY, "");
    }
    set(handle, CURLOPT_POST, 1L);
    set(handle, CURLOPT_POSTFIELDS, formBody.c_str());
    set(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody.size()));
    set(handle, CURLOPT_HTTPHEADER, headers.get());
    set(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxReplyBytes));
    set(handle, CURLOPT_WRITEFUNCTION, &appendToReply);
    set(handle, CURLOPT_WRITEDATA, static_cast<void*>(&reply));
    set(handle, CURLOPT_OPENSOCKETFUNCTION, &openCountedSocket);

    const CURLcode result = perform(connection.multi.get(), handle, limits.stop);
    if (reply.overLimit || result == CURLE_FILESIZE_EXCEEDED) {
        throw SpeechError("the speech service's reply is too large");
    }
    if (result != CURLE_OK) {
        throw SpeechError(std::string("the speech service cannot be reached: ") + curl_easy_strerror(result));
    }

    HttpReply answer;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr) {
        answer.contentType = contentType;
    }
    answer.body = std::move(reply.bytes);
    connection.reusable = true;
    return answer;
}

}  // namespace tixing::platform::speech
