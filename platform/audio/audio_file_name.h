#pragma once

#include "platform/audio/audio_format.h"

#include <algorithm>
#include <random>
#include <string>

// An announcement's audio file is named "speak" N ".mp3" (".wav" for the voice on the machine), N a
// whole number from 1 to 19.
namespace tixing::platform::audio {

// Draws a real number uniformly from [1, 20) and cuts it to a whole number.
template <std::uniform_random_bit_generator Generator>
int drawAudioFileNumber(Generator& generator) {
    std::uniform_real_distribution<double> draw(1.0, 20.0);
    // The canonical draw underneath may round up to 1.0 itself (LWG 2524), which would give 20;
    // not every standard library guards against that.
    return std::clamp(static_cast<int>(draw(generator)), 1, 19);
}

// The same, from the system's source of randomness.
int drawAudioFileNumber();

std::string audioFileName(int number, AudioFormat format = AudioFormat::mp3);

}  // namespace tixing::platform::audio
