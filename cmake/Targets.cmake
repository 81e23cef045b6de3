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

# lumarc_fuzz_target(NAME LIBS ...)
# Called from tests/fuzz: the program fuzz_NAME from NAME.cpp (which defines LLVMFuzzerTestOneInput).
# With LUMARC_FUZZ it is a libFuzzer program; otherwise it links a small main that runs each file it is
# given. Either way the CTest case fuzz.NAME runs it over its corpus folder, corpus/NAME, and nothing new.
function(lumarc_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS} fuzzsupport)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(LUMARC_FUZZ)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME fuzz.${name} COMMAND fuzz_${name} -runs=0 ${corpus})
  else()
    target_link_libraries(fuzz_${name} PRIVATE fuzzreplay)
    add_test(NAME fuzz.${name} COMMAND fuzz_${name} ${corpus})
  endif()
  set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT "LUMARC_BUILD_DIR=${PROJECT_BINARY_DIR}")
  add_dependencies(fuzz_${name} app_bundle)
endfunction()
