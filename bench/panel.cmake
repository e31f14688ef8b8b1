# Time from a click on the panel's button to its notice on screen: right after a 1 MiB paste, and while 0
# to 2 000 reminders wait.
add_executable(panel_bench
  ${CMAKE_CURRENT_LIST_DIR}/panel_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/map_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waiting_reminders.cpp
)
target_link_libraries(panel_bench PRIVATE tixing_core tixing_test_support)
