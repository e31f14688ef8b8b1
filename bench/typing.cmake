# Time from a key typed to its text shown in the panel's field, without an input-method server and
# with fcitx5 connected.
add_executable(typing_bench ${CMAKE_CURRENT_LIST_DIR}/typing_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/drawn_watch.cpp)
target_link_libraries(typing_bench PRIVATE tixing_test_support PkgConfig::XDAMAGE)
target_compile_definitions(typing_bench PRIVATE TIXING_PROGRAM="$<TARGET_FILE:tixing>")
add_dependencies(typing_bench tixing)
