#pragma once

#include <string>

// Which endpoints the speech client may talk to. Credentials and the token travel in request bodies,
// so anything that leaves the machine must be HTTPS with its certificate checked; plain HTTP is only
// for a double of the service on this machine.
namespace tixing::platform::speech {

enum class EndpointKind {
    secure,    // https://, any host
    loopback,  // http:// to 127.0.0.0/8, ::1 or localhost
    refused,   // anything else, or not a URL at all
};

EndpointKind classifyEndpoint(const std::string& url);

}  // namespace tixing::platform::speech
