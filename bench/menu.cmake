# Time from a right-click on the panel to its menu mapped while 0, 100 and 1 000 reminders wait.
add_executable(menu_bench ${CMAKE_CURRENT_LIST_DIR}/menu_bench.cpp)
target_link_libraries(menu_bench PRIVATE tixing_test_reminders tixing_test_support)
