# Time from a second start of the program to the first one's panel in view, raised from under another
# window or opened anew after it was closed, and to the second start's own end.
add_executable(second_start_bench ${CMAKE_CURRENT_LIST_DIR}/second_start_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/drawn_watch.cpp)
target_link_libraries(second_start_bench PRIVATE tixing_test_support PkgConfig::XDAMAGE)
target_compile_definitions(second_start_bench PRIVATE TIXING_PROGRAM="$<TARGET_FILE:tixing>")
add_dependencies(second_start_bench tixing)
