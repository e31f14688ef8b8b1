#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// cpp-httplib is a large header, needed only where the double is built.
namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

// A stand-in for the online speech service on a loopback port: it hands out a token, answers
// synthesis requests with a real MP3, records every request, and can be told to fail in the ways
// the real service and a bad network do.
namespace tixing::testing {

enum class DoubleFailure {
    none,
    tokenRefused,             // 401 with the service's JSON error
    tokenWithoutAccessToken,  // 200, JSON without access_token
    tokenStalls,              // never answers the token request (until the double stops)
    synthesisErrorJson,       // 200, application/json with err_no and err_msg, as the service does
    synthesisHttp500,
    synthesisNotAudio,       // the MP3's bytes, but labelled application/octet-stream
    synthesisUnplayable,     // labelled audio/mp3, but not audio
    synthesisOversized,      // audio/mp3, one byte over 16 MiB
    synthesisResetMidReply,  // the headers and half the MP3, then the connection reset
    synthesisTrickles,       // the MP3 a few bytes at a time, far slower than any client waits for
    synthesisOggVorbis,      // real Ogg Vorbis audio, labelled audio/x-anything
    // A token serves one synthesis; the next request with it is refused as the service refuses an
    // expired token: with err_no 502, or with HTTP 401.
    tokenExpiresAfterOneUse,
    tokenExpiresAfterOneUseHttp401,
    tokenShortLived,           // tokens that expire 60 s after they are issued
    synthesisNestedErrorJson,  // 200, application/json: 16 MiB of "[", nested ever deeper
};

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // path and query, as the client sent it
    std::string contentType;
    std::string body;                                         // raw
    std::vector<std::pair<std::string, std::string>> fields;  // the body decoded as a form
    std::chrono::steady_clock::time_point arrival;
    int clientPort = -1;  // the client's end of the connection it came on

    // The first value of the named field, if the form has it.
    std::optional<std::string> field(std::string_view name) const;
    // tex decoded the second time, as the service does; nothing when it is not validly encoded.
    std::optional<std::string> decodedText() const;
};

// application/x-www-form-urlencoded decoding of one component: "+" is a space, %XX a byte.
// Nothing when a "%" is not followed by two hex digits.
std::optional<std::string> decodeFormComponent(std::string_view encoded);

class SpeechDouble {
public:
    static constexpr const char* tokenPath = "/oauth/2.0/token";
    static constexpr const char* synthesisPath = "/text2audio";
    // The first token the double issues; each later one is different.
    static constexpr const char* issuedToken = "24.double0123456789abcdef.2592000.1700000000.282335-12345678";

    explicit SpeechDouble(std::string mp3);
    ~SpeechDouble();
    SpeechDouble(const SpeechDouble&) = delete;
    SpeechDouble& operator=(const SpeechDouble&) = delete;

    int port() const { return port_; }
    std::string tokenUrl() const;
    std::string synthesisUrl() const;

    void setFailure(DoubleFailure failure);
    // Holds every synthesis reply until this many synthesis requests have arrived, so that that
    // many announcements are sure to play at the same time.
    void holdSynthesisReplies(std::size_t until);
    // Called on the server's thread for each synthesis request, as it arrives.
    void onSynthesisRequest(std::function<void(const RecordedRequest&)> callback);

    // Ends, from its side, every connection a client holds open to it, as a service does with those
    // left idle for a while.
    void closeOpenConnections() const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(std::string_view path) const;
    // Waits until count requests to path have arrived; false when the deadline passes first.
    bool waitForRequests(std::string_view path, std::size_t count, std::chrono::milliseconds deadline) const;

private:
    void handleToken(const httplib::Request& request, httplib::Response& response);
    void handleSynthesis(const httplib::Request& request, httplib::Response& response);
    RecordedRequest record(const httplib::Request& request);
    void waitUntilStopping(std::unique_lock<std::mutex>& lock);
    void replyThenReset(const httplib::Request& request, httplib::Response& response);
    void replyByTrickle(httplib::Response& response);
    static void replyWithOggVorbis(httplib::Response& response);
    void issueToken(httplib::Response& response);
    bool refusedTheToken(const RecordedRequest& request, httplib::Response& response);

    const std::string mp3_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = -1;
    std::thread listener_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedRequest> requests_;
    DoubleFailure failure_ = DoubleFailure::none;
    std::size_t holdUntil_ = 0;
    bool stopping_ = false;
    std::function<void(const RecordedRequest&)> onSynthesis_;
    std::vector<std::pair<std::string, std::size_t>> tokens_;  // each token issued, with its uses
};

// The whole of a file, for the MP3 the double answers with.
std::string readWholeFile(const std::string& path);

}  // namespace tixing::testing
