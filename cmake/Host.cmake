# The headless host: a library (everything but main) that the tests and
# benchmarks link, and the qxhost program.
file(GLOB_RECURSE QX_HOST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/qxhost/*.cpp)
list(REMOVE_ITEM QX_HOST_SOURCES ${PROJECT_SOURCE_DIR}/qxhost/main.cpp)
# A file named *Posix.cpp or *Windows.cpp is one platform's half of the
# header beside it: only the build's own is compiled.
if(WIN32)
  list(FILTER QX_HOST_SOURCES EXCLUDE REGEX "Posix\\.cpp$")
else()
  list(FILTER QX_HOST_SOURCES EXCLUDE REGEX "Windows\\.cpp$")
endif()
if(EMSCRIPTEN)
  # The browser loads no libraries (web/host/NoLibraries.cpp stands in) and
  # starts no processes: no `batch`.
  list(REMOVE_ITEM QX_HOST_SOURCES ${PROJECT_SOURCE_DIR}/qxhost/loader/DynamicLibrary.cpp)
  list(FILTER QX_HOST_SOURCES EXCLUDE REGEX "/qxhost/batch/")
endif()

add_library(qxhostlib STATIC ${QX_HOST_SOURCES})
target_include_directories(qxhostlib PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qxhostlib PUBLIC ${CMAKE_DL_LIBS})
if(WIN32)
  # CommandLineToArgvW: the arguments from the wide command line.
  target_link_libraries(qxhostlib PUBLIC shell32)
endif()

# nlohmann/json (header-only, Debian's nlohmann-json3-dev) writes the JSON
# event log. A cross build (MinGW, emscripten) takes the same header from
# the build machine: through a folder that holds only that library, so that
# no other header of the build machine's /usr/include is seen.
if(CMAKE_CROSSCOMPILING)
  find_path(QX_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(QX_JSON_ONLY ${CMAKE_BINARY_DIR}/json-include)
  file(MAKE_DIRECTORY ${QX_JSON_ONLY})
  file(CREATE_LINK ${QX_JSON_INCLUDE}/nlohmann ${QX_JSON_ONLY}/nlohmann SYMBOLIC)
  add_library(qx_json INTERFACE)
  target_include_directories(qx_json SYSTEM INTERFACE ${QX_JSON_ONLY})
  target_link_libraries(qxhostlib PUBLIC qx_json)
else()
  find_package(nlohmann_json 3.9 REQUIRED)
  target_link_libraries(qxhostlib PUBLIC nlohmann_json::nlohmann_json)
endif()

# The browser build writes its numbers with fmt (header-only, Debian's
# libfmt-dev), through a folder that holds only that library, as above.
if(EMSCRIPTEN)
  find_path(QX_FMT_INCLUDE fmt/format.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(QX_FMT_ONLY ${CMAKE_BINARY_DIR}/fmt-include)
  file(MAKE_DIRECTORY ${QX_FMT_ONLY})
  file(CREATE_LINK ${QX_FMT_INCLUDE}/fmt ${QX_FMT_ONLY}/fmt SYMBOLIC)
  target_include_directories(qxhostlib SYSTEM PRIVATE ${QX_FMT_ONLY})
endif()

if(EXISTS ${PROJECT_SOURCE_DIR}/qxhost/main.cpp AND NOT EMSCRIPTEN)
  add_executable(qxhost ${PROJECT_SOURCE_DIR}/qxhost/main.cpp)
  target_link_libraries(qxhost PRIVATE qxhostlib)
  target_include_directories(qxhost PRIVATE ${CMAKE_BINARY_DIR}/generated)
  if(WIN32)
    target_link_options(qxhost PRIVATE -static)
  endif()
  add_dependencies(qxhost QX_cRotate)
endif()

# GCC 12 reports a false -Wrestrict inside std::string concatenation at -O3
# (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(qxhostlib PRIVATE -Wno-restrict)
  if(TARGET qxhost)
    target_compile_options(qxhost PRIVATE -Wno-restrict)
  endif()
endif()
