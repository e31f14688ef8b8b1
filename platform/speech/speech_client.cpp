#include "platform/speech/speech_client.h"

#include "platform/speech/http_post.h"
#include "platform/speech/machine_client_id.h"
#include "platform/speech/percent_encoding.h"
#include "platform/speech/speech_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <initializer_list>
#include <utility>

namespace tixing::platform::speech {
namespace {

using Clock = std::chrono::steady_clock;

// A token reply is a small JSON object; anything near this size is not one.
constexpr std::size_t maxTokenReplyBytes = 64 * 1024;
constexpr std::size_t maxAudioBytes = 16 * 1024 * 1024;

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

std::string serviceRefusal(const HttpReply& reply) {
    std::string message = "the speech service answered without audio (HTTP " + std::to_string(reply.status);
    // Its errors are JSON with err_no and err_msg; the number says enough and is no secret.
    const auto error = nlohmann::json::parse(reply.body, nullptr, false);
    if (error.is_object() && error.contains("err_no") && error["err_no"].is_number_integer()) {
        message += ", err_no " + std::to_string(error["err_no"].get<long long>());
    }
    return message + ")";
}

}  // namespace

SpeechClient::SpeechClient(SpeechCredentials credentials, SpeechEndpoints endpoints, SpeechTimeouts timeouts)
    : credentials_(std::move(credentials)), endpoints_(std::move(endpoints)), timeouts_(timeouts) {}

std::string SpeechClient::synthesize(std::string_view text, std::stop_token stop) const {
    const Clock::time_point deadline = Clock::now() + timeouts_.total;

    const HttpReply tokenReply = postForm(endpoints_.tokenUrl,
                                          formBody({{"grant_type", "client_credentials"},
                                                    {"client_id", credentials_.apiKey},
                                                    {"client_secret", credentials_.secretKey}}),
                                          limitsUntil(deadline, timeouts_, maxTokenReplyBytes, stop));
    if (tokenReply.status != 200) {
        throw SpeechError("the speech service refused the credentials (HTTP " + std::to_string(tokenReply.status) +
                          ")");
    }
    const auto tokenJson = nlohmann::json::parse(tokenReply.body, nullptr, false);
    if (!tokenJson.is_object() || !tokenJson.contains("access_token") || !tokenJson["access_token"].is_string() ||
        tokenJson["access_token"].get_ref<const std::string&>().empty()) {
        throw SpeechError("the speech service gave no access token");
    }
    const std::string& token = tokenJson["access_token"].get_ref<const std::string&>();

    // The service asks for tex to be percent-encoded before the form encoding, so that its own
    // decoding leaves "+", "&" and "%" as they were typed.
    const std::string tex = percentEncode(text);
    const std::string cuid = machineClientId();
    const HttpReply reply = postForm(endpoints_.synthesisUrl,
                                     formBody({{"tex", tex},
                                               {"tok", token},
                                               {"cuid", cuid},
                                               {"ctp", "1"},
                                               {"lan", "zh"},
                                               {"spd", "5"},
                                               {"pit", "3"},
                                               {"vol", "5"},
                                               {"per", "4"},
                                               {"aue", "3"}}),
                                     limitsUntil(deadline, timeouts_, maxAudioBytes, stop));
    if (reply.status != 200 || !startsWithIgnoringCase(reply.contentType, "audio/") || reply.body.empty()) {
        throw SpeechError(serviceRefusal(reply));
    }
    return reply.body;
}

}  // namespace tixing::platform::speech
