#pragma once

#include "platform/speech/curl_handles.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The speech client's only process-wide state: what one announcement leaves for the next, so that
// a press (which speaks its confirmation, and later its reminder) does not pay for a token request
// and a handshake each time. Everything in it is behind its one lock, except the socket count, an
// atomic. Nothing in it is ever shown or logged.
namespace tixing::platform::speech {

// Time that goes on while the machine sleeps, unlike steady_clock: a token's lifetime is counted by
// the service in real time, and a laptop that slept for a week must not keep using an old token.
struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept {
        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
    }
};

// Which token serves: one from this endpoint for these credentials. The credentials are read afresh
// for each announcement, so a changed key never reuses the token of the old one.
struct TokenOwner {
    std::string tokenUrl;
    std::string apiKey;
    std::string secretKey;
    bool operator==(const TokenOwner&) const = default;
};

// An easy handle with the multi handle it runs in. Connections live in the multi handle's cache, so
// the pair together keeps them open (one to each host it has talked to) from one use to the next.
struct KeptConnection {
    CurlMulti multi;
    CurlEasy easy;
    // Cleared when a transfer starts and set when it ended with a whole reply: only then is the
    // connection known to be in a state worth reusing.
    bool reusable = false;
};

class SharedServiceState;

// One announcement's hold on a kept connection, handed back to the pool when it ends.
class ConnectionLease {
public:
    ConnectionLease(SharedServiceState& state, std::unique_ptr<KeptConnection> connection)
        : state_(state), connection_(std::move(connection)) {}
    ~ConnectionLease();
    ConnectionLease(const ConnectionLease&) = delete;
    ConnectionLease& operator=(const ConnectionLease&) = delete;

    KeptConnection& operator*() const noexcept { return *connection_; }

private:
    SharedServiceState& state_;
    std::unique_ptr<KeptConnection> connection_;
};

class SharedServiceState {
public:
    // The token kept for owner, if it is still good at the given time.
    std::optional<std::string> token(const TokenOwner& owner, BootClock::time_point now);
    // Keeps token until goodUntil, in place of any other.
    void keepToken(TokenOwner owner, std::string token, BootClock::time_point goodUntil);
    // Forgets token, unless another announcement has already put a newer one in its place.
    void forgetToken(const TokenOwner& owner, const std::string& token);

    // An idle kept connection, the most recently used first, or a new one. Throws SpeechError when
    // curl cannot make one.
    ConnectionLease leaseConnection();

    // Drops the kept token and closes the idle connections, so that the next announcement starts as
    // the first of the process does (tests and benchmarks start each case this way).
    void forgetEverything();

    // Sockets that the speech client has opened in this process, all told.
    std::uint64_t socketsOpened() const noexcept { return socketsOpened_.load(); }
    void countOpenedSocket() noexcept { ++socketsOpened_; }

private:
    friend class ConnectionLease;
    void giveBack(std::unique_ptr<KeptConnection> connection);

    struct KeptToken {
        TokenOwner owner;
        std::string token;
        BootClock::time_point goodUntil;
    };

    std::mutex mutex_;
    std::optional<KeptToken> token_;
    std::vector<std::unique_ptr<KeptConnection>> idle_;
    std::atomic<std::uint64_t> socketsOpened_{0};
};

// The one instance. It is never destroyed: a speech task that a forced exit leaves running may
// still hold a lease while static objects are torn down.
SharedServiceState& sharedServiceState();

}  // namespace tixing::platform::speech
