# How quickly an announcement reaches the speech service, and what speak costs beyond the audio's
# own length. Uses the loopback double of the service from tests/speech, so nothing leaves the machine.
add_executable(speech_bench ${CMAKE_CURRENT_LIST_DIR}/speech_bench.cpp ${PROJECT_SOURCE_DIR}/services/speak.cpp)
target_link_libraries(speech_bench PRIVATE tixing_speech tixing_audio tixing_platform tixing_speech_double_support)
