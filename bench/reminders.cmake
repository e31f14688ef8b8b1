# CPU time and resident memory of the process while 1 to 1 000 reminders wait.
add_executable(reminders_bench ${CMAKE_CURRENT_LIST_DIR}/reminders_bench.cpp)
target_link_libraries(reminders_bench PRIVATE tixing_test_reminders tixing_test_support)
