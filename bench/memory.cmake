# Resident memory before, during and after a burst of 500 reminders, and after 60 confirmations.
add_executable(memory_bench ${CMAKE_CURRENT_LIST_DIR}/memory_bench.cpp)
target_link_libraries(memory_bench PRIVATE tixing_core tixing_test_support)
