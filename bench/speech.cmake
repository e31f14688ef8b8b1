# How quickly an announcement reaches the speech service, and what speak costs beyond the audio's
# own length. Uses the loopback double of the service from tests/speech, so nothing leaves the machine.
pkg_check_modules(SPEECH_BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(speech_bench
  ${CMAKE_CURRENT_LIST_DIR}/speech_bench.cpp
  ${PROJECT_SOURCE_DIR}/services/speak.cpp
  ${PROJECT_SOURCE_DIR}/tests/speech/speech_double.cpp
  ${PROJECT_SOURCE_DIR}/tests/speech/media_duration.cpp
)
target_link_libraries(speech_bench PRIVATE
  tixing_speech tixing_local_voice tixing_audio tixing_audio_file tixing_platform PkgConfig::SPEECH_BENCH_HTTPLIB PkgConfig::GST Threads::Threads)
target_compile_definitions(speech_bench PRIVATE TIXING_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
