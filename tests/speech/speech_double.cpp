#include "tests/speech/speech_double.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tixing::testing {
namespace {

using namespace std::chrono_literals;

// A trickled reply: the test MP3 would take two minutes to arrive.
constexpr std::size_t trickleBytes = 4;
constexpr auto trickleInterval = 100ms;

std::optional<int> hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> parseForm(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> fields;
    while (!body.empty()) {
        const auto amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        const auto equals = pair.find('=');
        const std::string_view name = pair.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
        // A component that does not decode is kept as sent, so that a test shows what was wrong.
        fields.emplace_back(decodeFormComponent(name).value_or(std::string(name)),
                            decodeFormComponent(value).value_or(std::string(value)));
    }
    return fields;
}

using AddressOf = int (*)(int, sockaddr*, socklen_t*);

int loopbackPort(int fd, AddressOf address) {
    sockaddr_in inet{};
    socklen_t length = sizeof inet;
    if (address(fd, reinterpret_cast<sockaddr*>(&inet), &length) != 0 || inet.sin_family != AF_INET) return -1;
    return ntohs(inet.sin_port);
}

// Calls visit with each of the process's open descriptors. The server keeps its sockets to itself,
// so they are searched for among them.
template <typename Visit>
void forEachDescriptor(Visit visit) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        const std::string name = entry.path().filename().string();
        int fd = -1;
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec == std::errc{}) visit(fd);
    }
}

// The descriptor of the connection between these two ports, or -1.
int connectionSocket(int localPort, int peerPort) {
    int found = -1;
    forEachDescriptor([&](int fd) {
        if (loopbackPort(fd, ::getsockname) == localPort && loopbackPort(fd, ::getpeername) == peerPort) found = fd;
    });
    return found;
}

}  // namespace

std::optional<std::string> decodeFormComponent(std::string_view encoded) {
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%') {
            if (i + 2 >= encoded.size()) return std::nullopt;
            const auto high = hexValue(encoded[i + 1]);
            const auto low = hexValue(encoded[i + 2]);
            if (!high || !low) return std::nullopt;
            decoded += static_cast<char>(*high * 16 + *low);
            i += 2;
        } else {
            decoded += c;
        }
    }
    return decoded;
}

std::optional<std::string> RecordedRequest::field(std::string_view name) const {
    for (const auto& [fieldName, value] : fields) {
        if (fieldName == name) return value;
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::decodedText() const {
    const auto tex = field("tex");
    if (!tex) return std::nullopt;
    return decodeFormComponent(*tex);
}

SpeechDouble::SpeechDouble(std::string mp3) : mp3_(std::move(mp3)), server_(std::make_unique<httplib::Server>()) {
    server_->Post(tokenPath, [this](const httplib::Request& request, httplib::Response& response) {
        handleToken(request, response);
    });
    server_->Post(synthesisPath, [this](const httplib::Request& request, httplib::Response& response) {
        handleSynthesis(request, response);
    });
    // A client may keep its connection open from one announcement to the next, as it would with the
    // service; the connections still open when the double stops are shut down then.
    server_->set_keep_alive_max_count(1000);
    // As web servers do: a reply written in two parts would otherwise wait on a delayed ACK from the
    // client (40 ms on Linux) before its second part went out, on every new connection.
    server_->set_tcp_nodelay(true);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the speech double cannot bind a loopback port");
    // Connections that arrive before the listener runs wait in the socket's backlog.
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the server runs would be lost, and its accept would then wait for good; it
    // offers no event to wait on, and starts within microseconds.
    while (!server_->is_running()) std::this_thread::yield();
}

SpeechDouble::~SpeechDouble() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    // The server waits on a connection that its client keeps open for as long as its keep-alive
    // lasts, even once it has been told to stop.
    closeOpenConnections();
    listener_.join();
}

std::string SpeechDouble::tokenUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + tokenPath; }

std::string SpeechDouble::synthesisUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + synthesisPath; }

void SpeechDouble::setFailure(DoubleFailure failure) {
    std::lock_guard lock(mutex_);
    failure_ = failure;
}

void SpeechDouble::holdSynthesisReplies(std::size_t until) {
    std::lock_guard lock(mutex_);
    holdUntil_ = until;
}

void SpeechDouble::onSynthesisRequest(std::function<void(const RecordedRequest&)> callback) {
    std::lock_guard lock(mutex_);
    onSynthesis_ = std::move(callback);
}

std::vector<RecordedRequest> SpeechDouble::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> SpeechDouble::requestsTo(std::string_view path) const {
    std::vector<RecordedRequest> matching;
    for (auto& request : requests()) {
        if (request.path == path) matching.push_back(std::move(request));
    }
    return matching;
}

bool SpeechDouble::waitForRequests(std::string_view path, std::size_t count, std::chrono::milliseconds deadline) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] {
        std::size_t seen = 0;
        for (const auto& request : requests_) seen += request.path == path ? 1 : 0;
        return seen >= count;
    });
}

RecordedRequest SpeechDouble::record(const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.arrival = std::chrono::steady_clock::now();
    recorded.method = request.method;
    recorded.path = request.path;
    recorded.target = request.target;
    recorded.contentType = request.get_header_value("Content-Type");
    recorded.body = request.body;
    recorded.fields = parseForm(request.body);
    recorded.clientPort = request.remote_port;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(recorded);
    }
    changed_.notify_all();
    return recorded;
}

void SpeechDouble::waitUntilStopping(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [&] { return stopping_; });
}

void SpeechDouble::handleToken(const httplib::Request& request, httplib::Response& response) {
    record(request);
    std::unique_lock lock(mutex_);
    switch (failure_) {
    case DoubleFailure::tokenRefused:
        response.status = 401;
        response.set_content(R"({"error":"invalid_client","error_description":"unknown client id"})",
                             "application/json");
        return;
    case DoubleFailure::tokenWithoutAccessToken:
        response.set_content(R"({"expires_in":2592000,"scope":"audio_tts_post"})", "application/json");
        return;
    case DoubleFailure::tokenStalls:
        waitUntilStopping(lock);
        response.status = 503;
        return;
    default: issueToken(response); return;
    }
}

void SpeechDouble::handleSynthesis(const httplib::Request& request, httplib::Response& response) {
    const RecordedRequest recorded = record(request);
    std::unique_lock lock(mutex_);
    if (onSynthesis_) {
        const auto callback = onSynthesis_;
        lock.unlock();
        callback(recorded);
        lock.lock();
    }
    changed_.wait(lock, [&] {
        std::size_t seen = 0;
        for (const auto& r : requests_) seen += r.path == synthesisPath ? 1 : 0;
        return stopping_ || seen >= holdUntil_;
    });
    if (refusedTheToken(recorded, response)) return;
    switch (failure_) {
    case DoubleFailure::synthesisErrorJson:
        response.set_content(R"({"err_no":502,"err_msg":"access token invalid or no longer valid","sn":"abc","idx":1})",
                             "application/json");
        return;
    case DoubleFailure::synthesisHttp500:
        response.status = 500;
        response.set_content("internal error", "text/plain");
        return;
    case DoubleFailure::synthesisNotAudio: response.set_content(mp3_, "application/octet-stream"); return;
    case DoubleFailure::synthesisUnplayable:
        response.set_content("this is no MPEG audio, only text labelled as such", "audio/mp3");
        return;
    case DoubleFailure::synthesisOversized:
        response.set_content(std::string(16 * 1024 * 1024 + 1, '\0'), "audio/mp3");
        return;
    case DoubleFailure::synthesisNestedErrorJson:
        response.set_content(std::string(16 * 1024 * 1024, '['), "application/json");
        return;
    case DoubleFailure::synthesisResetMidReply: replyThenReset(request, response); return;
    case DoubleFailure::synthesisTrickles: replyByTrickle(response); return;
    case DoubleFailure::synthesisOggVorbis: replyWithOggVorbis(response); return;
    default: response.set_content(mp3_, "audio/mp3"); return;
    }
}

void SpeechDouble::replyThenReset(const httplib::Request& request, httplib::Response& response) {
    auto halfThenReset = [this, localPort = request.local_port, peerPort = request.remote_port](
                             std::size_t, std::size_t, httplib::DataSink& sink) {
        sink.write(mp3_.data(), mp3_.size() / 2);
        // Disconnecting a connected TCP socket sends a reset at once, with no orderly end before it,
        // and leaves the descriptor to the server, which still closes it.
        if (const int fd = connectionSocket(localPort, peerPort); fd >= 0) {
            sockaddr unspecified{};
            unspecified.sa_family = AF_UNSPEC;
            ::connect(fd, &unspecified, sizeof unspecified);
        }
        return false;  // the server gives up on the reply
    };
    response.set_content_provider(mp3_.size(), "audio/mp3", halfThenReset);
}

void SpeechDouble::replyByTrickle(httplib::Response& response) {
    auto trickle = [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        {
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, trickleInterval, [&] { return stopping_; })) return false;
        }
        // Fails once the client has given up, which ends the reply.
        return sink.write(mp3_.data() + offset, std::min(trickleBytes, length));
    };
    response.set_content_provider(mp3_.size(), "audio/mp3", trickle);
}

void SpeechDouble::replyWithOggVorbis(httplib::Response& response) {
    // Half a second of a tone, made with gst-launch-1.0 audiotestsrc ! vorbisenc ! oggmux: audio that
    // a player searching every installed decoder would play, under a label that says nothing.
    response.set_content(readWholeFile(TIXING_TEST_DATA_DIR "/tone.ogg"), "audio/x-anything");
}

// Called with the lock held.
void SpeechDouble::issueToken(httplib::Response& response) {
    std::string token = issuedToken;
    if (!tokens_.empty()) token += "." + std::to_string(tokens_.size() + 1);
    tokens_.emplace_back(token, 0);
    const int lifetime = failure_ == DoubleFailure::tokenShortLived ? 60 : 2592000;
    response.set_content(R"({"access_token":")" + token + R"(","expires_in":)" + std::to_string(lifetime) +
                             R"(,"scope":"audio_tts_post"})",
                         "application/json");
}

// Answers as the service does a synthesis request whose token it does not take: one it never
// issued, or one that has served its one use. Called with the lock held.
bool SpeechDouble::refusedTheToken(const RecordedRequest& request, httplib::Response& response) {
    const std::string token = request.field("tok").value_or("");
    const auto issued = std::ranges::find(tokens_, token, &std::pair<std::string, std::size_t>::first);
    const bool oneUseOnly =
        failure_ == DoubleFailure::tokenExpiresAfterOneUse || failure_ == DoubleFailure::tokenExpiresAfterOneUseHttp401;
    if (issued != tokens_.end() && !(oneUseOnly && issued->second > 0)) {
        ++issued->second;
        return false;
    }
    if (failure_ == DoubleFailure::tokenExpiresAfterOneUseHttp401) {
        response.status = 401;
        response.set_content(R"({"error":"invalid_token"})", "application/json");
    } else {
        response.set_content(R"({"err_no":502,"err_msg":"access token invalid or no longer valid","sn":"abc","idx":1})",
                             "application/json");
    }
    return true;
}

// Shutting a connection down ends the server's wait on it at once, and the server then closes it. The
// connections are the sockets with the double's port at their local end and a peer at the other.
void SpeechDouble::closeOpenConnections() const {
    forEachDescriptor([this](int fd) {
        if (loopbackPort(fd, ::getsockname) == port_ && loopbackPort(fd, ::getpeername) > 0) ::shutdown(fd, SHUT_RDWR);
    });
}

std::string readWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace tixing::testing
