# vomble_test(NAME DIR LIBS...): one test executable from every .cpp in DIR, each test in its own process.
function(vomble_test name dir)
  vomble_test_executable(${name} ${dir} ${ARGN})
  if(TARGET ${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# vomble_test_program(NAME DIR LIBS...): the same, but the whole program is one test in one process, for
# tests that share a fixture too costly to start per test (a database cluster).
function(vomble_test_program name dir)
  vomble_test_executable(${name} ${dir} ${ARGN})
  if(TARGET ${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  endif()
endfunction()

function(vomble_test_executable name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VOMBLE_ASSET_DIR="${VOMBLE_ASSET_DIR}"
    VOMBLE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VOMBLE_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()
