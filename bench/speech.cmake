# How quickly an announcement reaches the speech service, and what speak costs beyond the audio's
# own length. Uses the loopback double of the service from tests/speech, so nothing leaves the machine.
add_executable(speech_bench ${CMAKE_CURRENT_LIST_DIR}/speech_bench.cpp ${PROJECT_SOURCE_DIR}/services/speak.cpp)
target_link_libraries(speech_bench PRIVATE
  tixing_voice_entries tixing_voice_loader tixing_audio_file tixing_platform tixing_speech_double_support)

# The program's own way to speak, in a fresh process: through the voice module, which it finds beside
# itself, as build/tixing does.
add_executable(first_announcement_bench ${CMAKE_CURRENT_LIST_DIR}/first_announcement.cpp
  ${PROJECT_SOURCE_DIR}/services/speak.cpp)
target_link_libraries(first_announcement_bench PRIVATE tixing_platform tixing_audio_file tixing_voice_loader Threads::Threads)
set_target_properties(first_announcement_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
add_dependencies(first_announcement_bench tixing_voice)
target_compile_definitions(speech_bench PRIVATE
  TIXING_FIRST_ANNOUNCEMENT_BENCH="$<TARGET_FILE:first_announcement_bench>")
add_dependencies(speech_bench first_announcement_bench)
