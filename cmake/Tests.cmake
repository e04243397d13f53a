find_package(GTest REQUIRED)
include(GoogleTest)

# Every tests/**/*Test.cpp goes into one test program; helpers beside them.
file(GLOB_RECURSE QX_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*.cpp)
list(FILTER QX_TEST_SOURCES EXCLUDE REGEX "/tests/fuzz/")

add_executable(qxtests ${QX_TEST_SOURCES})
target_link_libraries(qxtests PRIVATE qxmodule qxhostlib GTest::gtest GTest::gtest_main GTest::gmock)
target_compile_definitions(qxtests PRIVATE
  QX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  QX_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(qxtests QX_cRotate)
if(TARGET qxhost)
  add_dependencies(qxtests qxhost)
endif()
gtest_discover_tests(qxtests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

if(NOT WIN32)
  add_test(NAME ModuleExports
    COMMAND ${PROJECT_SOURCE_DIR}/tests/check-exports.sh $<TARGET_FILE:QX_cRotate>)
endif()
