#include "platform/speech/local_voice.h"

#include <espeak-ng/speak_lib.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tixing::platform::speech {
namespace {

// espeak-ng's own normal speed, in its words per minute, is close to the service's spd 5.
constexpr int speakingRate = espeakRATE_NORMAL;
// No announcement is longer than playback allows (five minutes); a text that would be is cut there
// rather than held in memory whole.
constexpr std::size_t maxSeconds = 5 * 60;

struct Synthesis {
    std::vector<std::int16_t> samples;
    std::size_t maxSamples = 0;
    const std::stop_token* stop = nullptr;
};

int collectSamples(short* samples, int count, espeak_EVENT* events) {
    // Every call carries the list of events, and each event the pointer given to espeak_Synth.
    if (events == nullptr || events->user_data == nullptr) return 1;
    auto& synthesis = *static_cast<Synthesis*>(events->user_data);
    if (synthesis.stop->stop_requested()) return 1;  // abandons the synthesis
    if (samples == nullptr || count <= 0) return 0;
    const auto room = synthesis.maxSamples - synthesis.samples.size();
    const auto taken = std::min(room, static_cast<std::size_t>(count));
    synthesis.samples.insert(synthesis.samples.end(), samples, samples + taken);
    return taken < static_cast<std::size_t>(count) ? 1 : 0;
}

// espeak-ng's state is the process's: it is set up once, and one synthesis runs at a time.
struct Engine {
    std::mutex mutex;
    int sampleRate = 0;
};

Engine& engine() {
    static Engine* started = [] {
        auto* made = new Engine;  // never destroyed: a speech task may still be using it at exit
        // Without DONT_EXIT espeak-ng would end the whole process when its data cannot be found.
        made->sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (made->sampleRate <= 0) {
            delete made;
            throw LocalVoiceError("espeak-ng cannot start");
        }
        if (espeak_SetVoiceByName("cmn") != EE_OK) {
            delete made;
            throw LocalVoiceError("espeak-ng has no Mandarin voice");
        }
        espeak_SetParameter(espeakRATE, speakingRate, 0);
        espeak_SetSynthCallback(collectSamples);
        return made;
    }();
    return *started;
}

// espeak-ng 1.51 takes at most about 160 Chinese characters of one clause, a run without
// punctuation: it drops the rest of that clause, and prints "No envelope" on stderr for every
// syllable after the cut, some 650 lines. So it is given the text in pieces of at most this many
// characters, each cut after a pause (punctuation, a space) where one lies in the piece's second half.
constexpr std::size_t maxPieceCharacters = 100;

bool startsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

bool isPause(std::string_view character) {
    static constexpr std::string_view pauses[] = {" ", "\n", "\t", ",",  ".",  "!",  "?",  ";",
                                                  ":", "，", "。", "！", "？", "；", "：", "、"};
    for (const std::string_view pause : pauses) {
        if (character == pause) return true;
    }
    return false;
}

std::vector<std::string> piecesOf(std::string_view text) {
    std::vector<std::string> pieces;
    while (!text.empty()) {
        std::size_t characters = 0;
        std::size_t end = 0;       // where the piece would end, after its last whole character
        std::size_t pauseEnd = 0;  // after the last pause in its second half
        while (end < text.size() && characters < maxPieceCharacters) {
            std::size_t next = end + 1;
            while (next < text.size() && !startsCharacter(text[next])) ++next;
            ++characters;
            if (characters > maxPieceCharacters / 2 && isPause(text.substr(end, next - end))) pauseEnd = next;
            end = next;
        }
        if (end < text.size() && pauseEnd != 0) end = pauseEnd;
        pieces.emplace_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return pieces;
}

void appendLittleEndian(std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string wavFile(const std::vector<std::int16_t>& samples, int sampleRate) {
    constexpr std::uint32_t bytesPerSample = 2;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * bytesPerSample);
    std::string bytes;
    bytes.reserve(44 + dataBytes);
    bytes += "RIFF";
    appendLittleEndian(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    appendLittleEndian(bytes, 16, 4);  // the size of the format chunk
    appendLittleEndian(bytes, 1, 2);   // PCM
    appendLittleEndian(bytes, 1, 2);   // mono
    appendLittleEndian(bytes, static_cast<std::uint32_t>(sampleRate), 4);
    appendLittleEndian(bytes, static_cast<std::uint32_t>(sampleRate) * bytesPerSample, 4);
    appendLittleEndian(bytes, bytesPerSample, 2);
    appendLittleEndian(bytes, 8 * bytesPerSample, 2);
    bytes += "data";
    appendLittleEndian(bytes, dataBytes, 4);
    for (const std::int16_t sample : samples) appendLittleEndian(bytes, static_cast<std::uint16_t>(sample), 2);
    return bytes;
}

}  // namespace

std::string synthesizeLocally(std::string_view text, std::stop_token stop) {
    Engine& voice = engine();
    Synthesis synthesis{
        .samples = {}, .maxSamples = maxSeconds * static_cast<std::size_t>(voice.sampleRate), .stop = &stop};
    {
        std::lock_guard lock(voice.mutex);
        for (const std::string& piece : piecesOf(text)) {
            if (stop.stop_requested() || synthesis.samples.size() >= synthesis.maxSamples) break;
            // Plain text: no SSML, no phoneme codes, whatever the text holds.
            const espeak_ERROR result = espeak_Synth(piece.c_str(), piece.size() + 1, 0, POS_CHARACTER, 0,
                                                     espeakCHARS_UTF8, nullptr, &synthesis);
            if (result != EE_OK) throw LocalVoiceError("espeak-ng cannot speak the text");
        }
    }
    if (stop.stop_requested()) throw LocalVoiceError("the local voice was stopped");
    return wavFile(synthesis.samples, voice.sampleRate);
}

}  // namespace tixing::platform::speech
