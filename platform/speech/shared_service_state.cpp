#include "platform/speech/shared_service_state.h"

#include "platform/speech/speech_error.h"

#include <utility>

namespace tixing::platform::speech {
namespace {

// The confirmation and a reminder falling due together are the usual most at once; more idle
// connections than this would only hold sockets open.
constexpr std::size_t maxIdleConnections = 4;
// One to the token host and one to the synthesis host, with room for a second of each.
constexpr long maxConnectionsPerHandle = 4;

}  // namespace

ConnectionLease::~ConnectionLease() {
    if (connection_->reusable) state_.giveBack(std::move(connection_));
}

std::optional<std::string> SharedServiceState::token(const TokenOwner& owner, BootClock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!token_ || token_->owner != owner || now >= token_->goodUntil) return std::nullopt;
    return token_->token;
}

void SharedServiceState::keepToken(TokenOwner owner, std::string token, BootClock::time_point goodUntil) {
    std::lock_guard lock(mutex_);
    token_ = KeptToken{std::move(owner), std::move(token), goodUntil};
}

void SharedServiceState::forgetToken(const TokenOwner& owner, const std::string& token) {
    std::lock_guard lock(mutex_);
    if (token_ && token_->owner == owner && token_->token == token) token_.reset();
}

ConnectionLease SharedServiceState::leaseConnection() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return ConnectionLease(*this, std::move(connection));
        }
    }
    auto connection = std::make_unique<KeptConnection>();
    connection->multi.reset(curl_multi_init());
    connection->easy.reset(curl_easy_init());
    if (!connection->multi || !connection->easy) throw SpeechError("cannot create an HTTP connection");
    curl_multi_setopt(connection->multi.get(), CURLMOPT_MAXCONNECTS, maxConnectionsPerHandle);
    return ConnectionLease(*this, std::move(connection));
}

void SharedServiceState::giveBack(std::unique_ptr<KeptConnection> connection) {
    // Declared before the lock, so that a connection not kept is closed after the lock is released.
    std::unique_ptr<KeptConnection> surplus;
    std::lock_guard lock(mutex_);
    if (idle_.size() < maxIdleConnections) {
        idle_.push_back(std::move(connection));
    } else {
        surplus = std::move(connection);
    }
}

void SharedServiceState::forgetEverything() {
    std::vector<std::unique_ptr<KeptConnection>> closing;  // closed after the lock is released
    std::lock_guard lock(mutex_);
    token_.reset();
    closing.swap(idle_);
}

SharedServiceState& sharedServiceState() {
    static auto* const state = new SharedServiceState;
    return *state;
}

}  // namespace tixing::platform::speech
