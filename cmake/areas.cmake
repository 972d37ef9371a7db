# One static library per engine area, built from every .cpp under engine/<area>/ (sub-folders
# included), and one test program per area from tests/engine/<area>/. Adding a file needs no edit here.
set(VOLKARO_AREAS "")

function(volkaro_area name)
  cmake_parse_arguments(A "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/engine/${name}/*.cpp ${CMAKE_SOURCE_DIR}/engine/${name}/*.c)
  if(srcs)
    add_library(eng_${name} STATIC ${srcs})
  else()
    add_library(eng_${name} INTERFACE)
  endif()
  get_target_property(kind eng_${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    set(vis INTERFACE)
  else()
    set(vis PUBLIC)
  endif()
  target_include_directories(eng_${name} ${vis} ${CMAKE_SOURCE_DIR})
  foreach(d IN LISTS A_DEPS)
    target_link_libraries(eng_${name} ${vis} eng_${d})
  endforeach()
  target_link_libraries(eng_${name} ${vis} volkaro_glm ${A_LIBS})
  set(VOLKARO_AREAS ${VOLKARO_AREAS} ${name} PARENT_SCOPE)
endfunction()

# volkaro_tests(<name> <label> <source dir> LIBS ...): one GoogleTest program from a folder.
function(volkaro_tests name label dir)
  cmake_parse_arguments(A "" "TIMEOUT" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} volkaro_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # Paths the tests need (programs, asset tree) come from volkaro_test_support; the headless
  # SDL drivers are set there too unless the caller set them.
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${label} TIMEOUT ${A_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()
