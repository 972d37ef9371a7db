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

# volkaro_tests(<name> <label> <source dir> [TIMEOUT s] [PROCESSORS n] LIBS ...): one GoogleTest
# program from a folder.
set(VOLKARO_TEST_TIME_FACTOR 1 CACHE STRING "Whole-number factor on every test's time limit (a slow build)")
function(volkaro_tests name label dir)
  cmake_parse_arguments(A "" "TIMEOUT;PROCESSORS" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  # A slower build (the sanitizer build) stretches every test's limit by one factor.
  if(VOLKARO_TEST_TIME_FACTOR GREATER 1)
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * ${VOLKARO_TEST_TIME_FACTOR}")
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} volkaro_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # Paths the tests need (programs, asset tree) come from volkaro_test_support; the headless
  # SDL drivers are set there too unless the caller set them.
  # PROCESSORS: how many of ctest's -j slots one test takes (a test that runs several game
  # instances counts for more than one).
  if(NOT A_PROCESSORS)
    set(A_PROCESSORS 1)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${label} TIMEOUT ${A_TIMEOUT} PROCESSORS ${A_PROCESSORS}
    DISCOVERY_TIMEOUT 60)
endfunction()
