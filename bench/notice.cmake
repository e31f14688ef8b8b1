# Time from Function::notice to its window on screen, and from a reminder's second to its notice.
add_executable(notice_bench ${CMAKE_CURRENT_LIST_DIR}/notice_bench.cpp)
target_link_libraries(notice_bench PRIVATE tixing_core tixing_test_support)
