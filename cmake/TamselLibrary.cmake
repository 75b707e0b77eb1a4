# tamsel_library(<folder> [DEPS <targets...>])
# Builds src/<folder>/*.cpp into the static library tamsel_<folder>; headers are
# included as "<folder>/Name.h" from src/.
function(tamsel_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;WEB_ENGINE_SUITES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/src/${folder}/*.h
    ${CMAKE_SOURCE_DIR}/src/${folder}/*.qrc)
  # Loadable modules (in a modules/ folder) build on their own.
  list(FILTER sources EXCLUDE REGEX "/modules/")
  add_library(tamsel_${folder} STATIC ${sources})
  target_include_directories(tamsel_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tamsel_${folder} PUBLIC ${ARG_DEPS})
endfunction()

# tamsel_test(<folder> [DEPS <targets...>])
# Builds tests/<folder>/*.cpp with tests/main.cpp and the test support library
# into tamsel_tests_<folder> and registers every test with CTest.
function(tamsel_test folder)
  cmake_parse_arguments(ARG "" "" "DEPS;WEB_ENGINE_SUITES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/${folder}/*.h)
  string(REPLACE "-" "_" name ${folder})
  add_executable(tamsel_tests_${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/main.cpp)
  set_target_properties(tamsel_tests_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    # Exported symbols name the frames of a crash trace.
    ENABLE_EXPORTS ON)
  target_link_libraries(tamsel_tests_${name} PRIVATE tamsel_test_support ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(TAMSEL_TSAN)
    target_link_libraries(tamsel_tests_${name} PRIVATE tamsel_tsan_support)
  endif()
  target_compile_definitions(tamsel_tests_${name} PRIVATE
    TAMSEL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/${folder}/data"
    TAMSEL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(TAMSEL_SANITIZE AND ARG_WEB_ENGINE_SUITES)
    # The web engine frees some of its own objects with a mismatched size, which
    # AddressSanitizer cannot suppress by name: that one check is off for the
    # suites that load real pages, and only for them.
    list(TRANSFORM ARG_WEB_ENGINE_SUITES APPEND ".*")
    list(JOIN ARG_WEB_ENGINE_SUITES ":" web_filter)
    gtest_discover_tests(tamsel_tests_${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${web_filter}"
      PROPERTIES TIMEOUT 300)
    gtest_discover_tests(tamsel_tests_${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${web_filter}"
      PROPERTIES TIMEOUT 300 ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0")
  else()
    gtest_discover_tests(tamsel_tests_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
