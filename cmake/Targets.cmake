# lumarc_library(NAME [DEPS ...] [PRIVATE_DEPS ...])
# A library from the calling folder: include/ is public, src/*.cpp are the sources.
function(lumarc_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# lumarc_tests(AREA LIBS ...)
# Called from tests/AREA: one GoogleTest program from the folder's *.cpp, each test a CTest case.
function(lumarc_tests area)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${area}_tests ${srcs})
  target_link_libraries(${area}_tests PRIVATE ${ARG_LIBS} testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${area}_tests DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LUMARC_BUILD_DIR=${PROJECT_BINARY_DIR}")
  # Tests install the assembled application bundle into their devices.
  add_dependencies(${area}_tests app_bundle)
endfunction()
