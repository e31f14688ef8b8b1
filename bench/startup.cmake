# Time from exec to the panel on screen, and the idle panel's resident memory, seen from outside.
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE tixing_test_support)
target_compile_definitions(startup_bench PRIVATE TIXING_PROGRAM="$<TARGET_FILE:tixing>")
add_dependencies(startup_bench tixing)
