#include "platform/settings.h"

#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tixing::platform {
namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string lowered(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string homeDirectory() {
    if (auto home = environment("HOME")) return *home;
    // A session without HOME still has a password entry.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

std::chrono::milliseconds shortenedTo(std::chrono::milliseconds bound, std::optional<long> wanted) {
    if (!wanted || *wanted <= 0) return bound;
    return std::min(bound, std::chrono::milliseconds(*wanted));
}

std::optional<long> environmentNumber(const char* name) {
    const auto text = environment(name);
    if (!text) return std::nullopt;
    long value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc{} || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// Far more than three credentials need; a larger file is no configuration of ours.
constexpr std::size_t maxConfigBytes = 64 * 1024;

// What can be wrong with the configuration file, one bit each.
enum class ConfigWarning : unsigned {
    symbolicLink = 1,
    notRegular = 2,
    tooLarge = 4,
    readableByOthers = 8,
};

const char* described(ConfigWarning warning) {
    switch (warning) {
    case ConfigWarning::symbolicLink: return "is a symbolic link and is not read";
    case ConfigWarning::notRegular: return "is not a regular file and is not read";
    case ConfigWarning::tooLarge: return "is larger than 64 KiB and is not read";
    case ConfigWarning::readableByOthers: return "can be read by others: chmod 600 it";
    }
    return "";
}

// The warnings printed so far: the settings' only state, one word that outlives a reading.
std::atomic<unsigned> printedWarnings = 0;

// The file is read again for every announcement, but each warning is printed once in a run.
void warn(const std::string& path, ConfigWarning warning) {
    const auto bit = static_cast<unsigned>(warning);
    if ((printedWarnings.fetch_or(bit) & bit) != 0) return;
    std::fprintf(stderr, "tixing: %s %s\n", path.c_str(), described(warning));
}

// The file's bytes, when it is a regular file of at most maxConfigBytes. Whatever else is there (a
// FIFO, a device, a link to either) is neither waited on nor read: the speech task reads this file
// for every announcement, and nothing there may hold it up.
std::optional<std::string> readConfigFile(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ELOOP) warn(path, ConfigWarning::symbolicLink);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode)) {
        warn(path, ConfigWarning::notRegular);
        return std::nullopt;
    }
    if (static_cast<std::size_t>(status.st_size) > maxConfigBytes) {
        warn(path, ConfigWarning::tooLarge);
        return std::nullopt;
    }
    if ((status.st_mode & (S_IRGRP | S_IROTH)) != 0) warn(path, ConfigWarning::readableByOthers);

    // One byte more than is allowed, so that a file that grew since fstat is caught too.
    std::string bytes(maxConfigBytes + 1, '\0');
    std::size_t length = 0;
    while (length < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + length, bytes.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    if (length > maxConfigBytes) {
        warn(path, ConfigWarning::tooLarge);
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// A key as a shell script gives it, with "export" and the blanks after it in front.
std::string_view withoutExport(std::string_view key) {
    constexpr std::string_view exportWord = "export";
    if (!key.starts_with(exportWord) || key.size() == exportWord.size()) return key;
    const char after = key[exportWord.size()];
    if (after != ' ' && after != '\t') return key;
    return trimmed(key.substr(exportWord.size()));
}

// A value as a shell reads it when single or double quotes enclose the whole of it: without them,
// and within double quotes with the backslash's escapes undone. Any other value is taken as it
// stands, quotes and all.
std::string unquoted(std::string_view value) {
    if (value.size() < 2 || (value.front() != '\'' && value.front() != '"') || value.back() != value.front()) {
        return std::string(value);
    }
    const std::string_view inside = value.substr(1, value.size() - 2);
    if (value.front() == '\'') {
        // Nothing escapes within single quotes, so a quote inside means they enclose only a part.
        return inside.find('\'') == std::string_view::npos ? std::string(inside) : std::string(value);
    }
    constexpr std::string_view escapable = "\"\\$`";
    std::string text;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        // A quote that ends the quoted part early, or a backslash that escapes the closing one.
        if (inside[i] == '"' || (inside[i] == '\\' && i + 1 == inside.size())) return std::string(value);
        // A backslash before any other character stays, as in the shell.
        if (inside[i] == '\\' && escapable.find(inside[i + 1]) != std::string_view::npos) ++i;
        text += inside[i];
    }
    return text;
}

}  // namespace

void forgetPrintedConfigWarnings() { printedWarnings = 0; }

std::string speechConfigFile() {
    auto base = environment("XDG_CONFIG_HOME");
    // XDG base directories must be absolute; a relative one is to be ignored.
    if (!base || base->front() != '/') {
        const std::string home = homeDirectory();
        if (home.empty()) return {};
        base = home + "/.config";
    }
    return *base + "/tixing/speech.conf";
}

void readSpeechConfig(std::istream& lines, SpeechCredentials& credentials) {
    // Some editors start a UTF-8 file with a byte-order mark; it is no part of the first key.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    std::string line;
    for (bool first = true; std::getline(lines, line); first = false) {
        if (first && line.starts_with(byteOrderMark)) line.erase(0, byteOrderMark.size());
        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        const auto equals = content.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = withoutExport(trimmed(content.substr(0, equals)));
        const std::string value = unquoted(trimmed(content.substr(equals + 1)));
        if (key == "APP_ID") {
            credentials.appId = value;
        } else if (key == "API_KEY") {
            credentials.apiKey = value;
        } else if (key == "SECRET_KEY") {
            credentials.secretKey = value;
        }
    }
}

SpeechCredentials givenSpeechCredentials() {
    SpeechCredentials credentials;
    if (const std::string path = speechConfigFile(); !path.empty()) {
        if (auto text = readConfigFile(path)) {
            std::istringstream lines(std::move(*text));
            readSpeechConfig(lines, credentials);
        }
    }
    if (auto value = environment("TIXING_APP_ID")) credentials.appId = std::move(*value);
    if (auto value = environment("TIXING_API_KEY")) credentials.apiKey = std::move(*value);
    if (auto value = environment("TIXING_SECRET_KEY")) credentials.secretKey = std::move(*value);
    return credentials;
}

SpeechCredentials readSpeechCredentials() {
    SpeechCredentials credentials = givenSpeechCredentials();
    if (!credentials.complete()) throw std::runtime_error("the speech service's credentials are not configured");
    return credentials;
}

VoiceChoice readVoiceChoice() {
    const std::string value = lowered(environment("TIXING_SPEECH").value_or("auto"));
    if (value == "service") return VoiceChoice::service;
    if (value == "local") return VoiceChoice::local;
    if (value == "off") return VoiceChoice::off;
    return VoiceChoice::automatic;
}

SpeechEndpoints readSpeechEndpoints() {
    return {
        environment("TIXING_TOKEN_URL").value_or("https://aip.baidubce.com/oauth/2.0/token"),
        environment("TIXING_TTS_URL").value_or("https://tsn.baidu.com/text2audio"),
    };
}

SpeechTimeouts readSpeechTimeouts() {
    const auto wanted = environmentNumber("TIXING_SPEECH_TIMEOUT_MS");
    SpeechTimeouts timeouts;
    timeouts.connect = shortenedTo(timeouts.connect, wanted);
    timeouts.total = shortenedTo(timeouts.total, wanted);
    return timeouts;
}

std::optional<std::string> readAudioSink() { return environment("TIXING_AUDIO_SINK"); }

std::size_t readNoticeConnectionLimit() {
    constexpr long limit = 64;
    const long wanted = environmentNumber("TIXING_TEST_NOTICE_CONNECTIONS").value_or(limit);
    return static_cast<std::size_t>(std::clamp(wanted, 1L, limit));
}

}  // namespace tixing::platform
