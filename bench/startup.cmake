# Time from exec to the panel drawn, and the idle panel's memory, seen from outside, beside a Tk
# panel of the same controls.
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/drawn_watch.cpp)
target_link_libraries(startup_bench PRIVATE tixing_test_support PkgConfig::XDAMAGE)
target_compile_definitions(startup_bench PRIVATE TIXING_PROGRAM="$<TARGET_FILE:tixing>"
                                                 TIXING_TK_PANEL="${CMAKE_CURRENT_LIST_DIR}/tk_panel.tcl")
add_dependencies(startup_bench tixing)
