# Time from Function::notice to its window on screen while 0 to 100 other notices are open.
add_executable(open_notices_bench ${CMAKE_CURRENT_LIST_DIR}/open_notices_bench.cpp)
target_link_libraries(open_notices_bench PRIVATE tixing_core tixing_test_support)
