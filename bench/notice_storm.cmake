# Three hundred reminders due in one second: how late the last notice comes, and whether other
# programs can still connect to the X server meanwhile.
add_executable(notice_storm_bench ${CMAKE_CURRENT_LIST_DIR}/notice_storm_bench.cpp)
target_link_libraries(notice_storm_bench PRIVATE tixing_core tixing_test_support)
