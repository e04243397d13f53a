find_package(GTest REQUIRED)
include(GoogleTest)

# Every tests/**/*Test.cpp goes into one test program; helpers beside them.
file(GLOB_RECURSE QX_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*.cpp)
list(FILTER QX_TEST_SOURCES EXCLUDE REGEX "/tests/fuzz/")
# The test module is built on its own below.
list(FILTER QX_TEST_SOURCES EXCLUDE REGEX "/tests/qxhost/modules/")
list(FILTER QX_TEST_SOURCES EXCLUDE REGEX "/tests/windows/probe/")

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

# Every header compiles on its own: one generated source per header.
file(GLOB_RECURSE QX_HEADERS CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/module/*.h ${PROJECT_SOURCE_DIR}/math/*.h ${PROJECT_SOURCE_DIR}/scene/*.h
  ${PROJECT_SOURCE_DIR}/tools/*.h ${PROJECT_SOURCE_DIR}/commands/*.h ${PROJECT_SOURCE_DIR}/panels/*.h
  ${PROJECT_SOURCE_DIR}/qxhost/*.h)
set(QX_HEADER_CHECKS)
foreach(header ${QX_HEADERS})
  string(MAKE_C_IDENTIFIER ${header} id)
  set(check ${CMAKE_BINARY_DIR}/header-checks/${id}.cpp)
  file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${header}\"\n")
  list(APPEND QX_HEADER_CHECKS ${check})
endforeach()
add_library(qxheaderchecks OBJECT ${QX_HEADER_CHECKS})
target_include_directories(qxheaderchecks PRIVATE ${PROJECT_SOURCE_DIR})
add_dependencies(qxtests qxheaderchecks)

# The tests' own module, in-process inside qxtests; its module files and
# qxformat come from TestModules.cmake.
target_sources(qxtests PRIVATE ${PROJECT_SOURCE_DIR}/tests/qxhost/modules/TestModule.cpp)
include(${PROJECT_SOURCE_DIR}/cmake/TestModules.cmake)
add_dependencies(qxtests ${QX_TEST_MODULES} qxformat)

# The release package, opened and checked in the Windows stage of
# scripts/test (which sets QX_PACKAGE after scripts/package); skipped elsewhere.
add_test(NAME WindowsPackage COMMAND ${PROJECT_SOURCE_DIR}/tests/package/check-package.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(WindowsPackage PROPERTIES SKIP_RETURN_CODE 77)

# The host packages (scripts/package), opened, checked and run in the
# Windows stage, which sets QX_HOST_PACKAGES; skipped elsewhere.
add_test(NAME WindowsHostPackages COMMAND ${PROJECT_SOURCE_DIR}/tests/package/check-host-packages.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(WindowsHostPackages PROPERTIES SKIP_RETURN_CODE 77)
