#include "platform/speech/speech_client.h"

#include "platform/speech/http_post.h"
#include "platform/speech/machine_client_id.h"
#include "platform/speech/percent_encoding.h"
#include "platform/speech/shared_service_state.h"
#include "platform/speech/speech_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <utility>

namespace tixing::platform::speech {
namespace {

using Clock = std::chrono::steady_clock;

// A token reply is a small JSON object; anything near this size is not one. An error reply is parsed
// only up to the same size: a larger one is no error of the service's, and parsing it would cost
// whatever its nesting makes it cost.
constexpr std::size_t maxTokenReplyBytes = 64 * 1024;
constexpr std::size_t maxParsedErrorBytes = 64 * 1024;
constexpr std::size_t maxAudioBytes = 16 * 1024 * 1024;
// A token is used until this long before the service says it expires, so that it never runs out in
// the middle of an announcement; one that lives no longer than this is used once and not kept.
constexpr std::chrono::seconds tokenRefreshMargin = std::chrono::minutes(5);
// The service's err_no for a token it no longer takes (expired, revoked, or of another key).
constexpr long long invalidTokenError = 502;

std::string formBody(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += name;
        body += '=';
        body += percentEncode(value);
    }
    return body;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// What is left of the exchange's time, for the next request; never more than the connect bound.
PostLimits limitsUntil(Clock::time_point deadline, const SpeechTimeouts& timeouts, std::size_t maxReplyBytes,
                       const std::stop_token& stop) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) throw SpeechError("the speech service did not answer in time");
    return {.connectTimeout = std::min(timeouts.connect, left),
            .totalTimeout = left,
            .maxReplyBytes = maxReplyBytes,
            .stop = stop};
}

// The err_no of the service's JSON error reply, if the reply is one.
std::optional<long long> serviceErrorNumber(const HttpReply& reply) {
    if (reply.body.size() > maxParsedErrorBytes) return std::nullopt;
    const auto error = nlohmann::json::parse(reply.body, nullptr, false);
    if (error.is_object() && error.contains("err_no") && error["err_no"].is_number_integer()) {
        return error["err_no"].get<long long>();
    }
    return std::nullopt;
}

bool isAudio(const HttpReply& reply) {
    return reply.status == 200 && startsWithIgnoringCase(reply.contentType, "audio/") && !reply.body.empty();
}

bool refusesTheToken(const HttpReply& reply) {
    return reply.status == 401 || serviceErrorNumber(reply) == invalidTokenError;
}

std::string serviceRefusal(const HttpReply& reply) {
    std::string message = "the speech service answered without audio (HTTP " + std::to_string(reply.status);
    // The number says enough and is no secret.
    if (const auto error = serviceErrorNumber(reply)) message += ", err_no " + std::to_string(*error);
    return message + ")";
}

// A new token from the service, kept for the announcements after this one while it is good.
std::string fetchToken(KeptConnection& connection, const TokenOwner& owner, const PostLimits& limits) {
    const BootClock::time_point asked = BootClock::now();
    const HttpReply tokenReply = postForm(
        connection, owner.tokenUrl,
        formBody(
            {{"grant_type", "client_credentials"}, {"client_id", owner.apiKey}, {"client_secret", owner.secretKey}}),
        limits);
    if (tokenReply.status != 200) {
        throw SpeechError("the speech service refused the credentials (HTTP " + std::to_string(tokenReply.status) +
                          ")");
    }
    const auto tokenJson = nlohmann::json::parse(tokenReply.body, nullptr, false);
    if (!tokenJson.is_object() || !tokenJson.contains("access_token") || !tokenJson["access_token"].is_string() ||
        tokenJson["access_token"].get_ref<const std::string&>().empty()) {
        throw SpeechError("the speech service gave no access token");
    }
    std::string token = tokenJson["access_token"].get<std::string>();
    // Its lifetime counts from when the service made it, a moment after it was asked for.
    if (tokenJson.contains("expires_in") && tokenJson["expires_in"].is_number_integer()) {
        const std::chrono::seconds lifetime(tokenJson["expires_in"].get<long long>());
        if (lifetime > tokenRefreshMargin) {
            sharedServiceState().keepToken(owner, token, asked + lifetime - tokenRefreshMargin);
        }
    }
    return token;
}

}  // namespace

SpeechClient::SpeechClient(SpeechCredentials credentials, SpeechEndpoints endpoints, SpeechTimeouts timeouts)
    : credentials_(std::move(credentials)), endpoints_(std::move(endpoints)), timeouts_(timeouts) {}

std::string SpeechClient::synthesize(std::string_view text, std::stop_token stop) const {
    // Nothing leaves the process, the credentials least of all, unless both endpoints may be used.
    requireAllowedEndpoint(endpoints_.tokenUrl);
    requireAllowedEndpoint(endpoints_.synthesisUrl);
    const Clock::time_point deadline = Clock::now() + timeouts_.total;

    SharedServiceState& shared = sharedServiceState();
    const ConnectionLease connection = shared.leaseConnection();
    const TokenOwner owner{endpoints_.tokenUrl, credentials_.apiKey, credentials_.secretKey};
    // The service asks for tex to be percent-encoded before the form encoding, so that its own
    // decoding leaves "+", "&" and "%" as they were typed.
    const std::string tex = percentEncode(text);
    const std::string cuid = machineClientId();
    // A kept token may have been revoked or have run out early: the service then says so, and one
    // fresh token is tried before giving up.
    for (bool retried = false;; retried = true) {
        std::optional<std::string> token = shared.token(owner, BootClock::now());
        if (!token) token = fetchToken(*connection, owner, limitsUntil(deadline, timeouts_, maxTokenReplyBytes, stop));
        HttpReply reply = postForm(*connection, endpoints_.synthesisUrl,
                                   formBody({{"tex", tex},
                                             {"tok", *token},
                                             {"cuid", cuid},
                                             {"ctp", "1"},
                                             {"lan", "zh"},
                                             {"spd", "5"},
                                             {"pit", "3"},
                                             {"vol", "5"},
                                             {"per", "4"},
                                             {"aue", "3"}}),
                                   limitsUntil(deadline, timeouts_, maxAudioBytes, stop));
        if (isAudio(reply)) return std::move(reply.body);
        if (retried || !refusesTheToken(reply)) throw SpeechError(serviceRefusal(reply));
        shared.forgetToken(owner, *token);
    }
}

}  // namespace tixing::platform::speech
