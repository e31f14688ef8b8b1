# CPU time and resident memory of the process while many reminders wait.
add_executable(reminders_bench ${CMAKE_CURRENT_LIST_DIR}/reminders_bench.cpp)
target_link_libraries(reminders_bench PRIVATE tixing_core)
