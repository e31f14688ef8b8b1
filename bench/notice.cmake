# Time from Function::notice to its window on screen, and from a reminder's second to its notice.
add_executable(notice_bench ${CMAKE_CURRENT_LIST_DIR}/notice_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/map_watch.cpp)
target_link_libraries(notice_bench PRIVATE tixing_core PkgConfig::X11)
