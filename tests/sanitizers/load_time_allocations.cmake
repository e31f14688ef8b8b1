# Links load_time_allocations.cpp into every executable of the tree, the program among them. It runs
# before the libraries' constructors, which only an executable can (a shared library has no preinit
# functions), so executables only.
add_library(tixing_load_time_allocations OBJECT ${CMAKE_CURRENT_LIST_DIR}/load_time_allocations.cpp)

function(tixing_link_load_time_allocations directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE tixing_load_time_allocations)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    tixing_link_load_time_allocations(${subdirectory})
  endforeach()
endfunction()
tixing_link_load_time_allocations(${PROJECT_SOURCE_DIR})
