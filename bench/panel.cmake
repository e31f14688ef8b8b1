# Time from a click on the panel's button to its notice on screen: right after a 1 MiB paste, and
# while 0 to 2 000 reminders wait.
add_executable(panel_bench ${CMAKE_CURRENT_LIST_DIR}/panel_bench.cpp)
target_link_libraries(panel_bench PRIVATE tixing_test_reminders tixing_test_support)
