#pragma once

#include "platform/speech/endpoint_policy.h"

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>

// One form POST over libcurl, bounded in time and in the size of what comes back.
namespace tixing::platform::speech {

struct HttpReply {
    long status = 0;
    std::string contentType;  // as the server sent it; empty when it sent none
    std::string body;         // exactly the bytes received
};

struct PostLimits {
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{30000};
    std::size_t maxReplyBytes = 16 * 1024 * 1024;
    // Cuts the exchange short when a stop is requested.
    std::stop_token stop{};
};

struct KeptConnection;

// url's kind; throws SpeechError when it is not an endpoint that classifyEndpoint() allows.
EndpointKind requireAllowedEndpoint(const std::string& url);

// Sends formBody (already application/x-www-form-urlencoded) to url, over one of connection's open
// connections to its host when it has one. Throws SpeechError when the endpoint is not one
// classifyEndpoint() allows, when no complete reply arrives within the limits, when the reply is
// larger than maxReplyBytes, or when a stop was requested. Redirects are not followed.
HttpReply postForm(KeptConnection& connection, const std::string& url, const std::string& formBody,
                   const PostLimits& limits);

// curl_global_init, once; later calls do nothing. Call before threads start.
void initHttp();

}  // namespace tixing::platform::speech
