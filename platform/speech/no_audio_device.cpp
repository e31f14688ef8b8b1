// espeak-ng 1.51 asks libpcaudio for an audio device as it starts, even when it only hands its
// samples back to us, and libpcaudio then connects to the sound server (PulseAudio may be started for
// it, and leaves its directory in XDG_RUNTIME_DIR). The program plays through GStreamer instead, so
// it answers that one call itself, with no device: this definition comes before libpcaudio's in the
// order in which espeak-ng's references are resolved, in the voice module as in the tests. With
// samples handed back, espeak-ng uses the device for nothing else.
//
// Compiled into whatever links the local voice, never archived, so that it is exported from there.
extern "C" [[gnu::visibility("default")]] void* create_audio_device_object(const char* /*device*/,
                                                                           const char* /*application*/,
                                                                           const char* /*description*/) {
    return nullptr;
}
