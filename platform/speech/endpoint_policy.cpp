/*
 * Judges a URL by its scheme and, for plain http, its host, as libcurl's parser splits them. No
 * name is resolved and nothing is connected to; whatever fails to parse ends as refused.
 */
#include "platform/speech/endpoint_policy.h"

#include "platform/speech/curl_handles.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tixing::platform::speech {
namespace {

std::string lowered(std::string_view text) {
    std::string result(text);
    // Taken as unsigned char because tolower is undefined for negative values.
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// An absent or unreadable part comes back empty, which matches neither a scheme nor a loopback
// host.
std::string urlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return {};
    CurlString owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

bool isLoopbackHost(std::string host) {
    host = lowered(host);
    if (host == "localhost") return true;
    // The URL parser keeps an IPv6 host's brackets, which inet_pton rejects: "[::1]" is tested as
    // "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr address6{};
        const std::string inner = host.substr(1, host.size() - 2);
        return inet_pton(AF_INET6, inner.c_str(), &address6) == 1 && IN6_IS_ADDR_LOOPBACK(&address6);
    }
    in_addr address{};
    // inet_pton takes only the strict dotted quad, so "127.1" or "127.0.0.1.example.com" are no
    // loopback hosts here, whatever a resolver might make of them.
    if (inet_pton(AF_INET, host.c_str(), &address) == 1) return (ntohl(address.s_addr) >> 24) == 127;
    return false;
}

}  // namespace

EndpointKind classifyEndpoint(const std::string& url) {
    CurlUrl parsed(curl_url());
    // With no flags curl guesses no scheme, so "localhost/token" is refused.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return EndpointKind::refused;
    }
    const std::string scheme = lowered(urlPart(parsed.get(), CURLUPART_SCHEME));
    if (scheme == "https") return EndpointKind::secure;
    if (scheme == "http" && isLoopbackHost(urlPart(parsed.get(), CURLUPART_HOST))) return EndpointKind::loopback;
    return EndpointKind::refused;
}

}  // namespace tixing::platform::speech
