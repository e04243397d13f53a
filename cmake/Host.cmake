# The headless host: a library (everything but main) that the tests and
# benchmarks link, and the qxhost program.
file(GLOB_RECURSE QX_HOST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/qxhost/*.cpp)
list(REMOVE_ITEM QX_HOST_SOURCES ${PROJECT_SOURCE_DIR}/qxhost/main.cpp)

add_library(qxhostlib STATIC ${QX_HOST_SOURCES})
target_include_directories(qxhostlib PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qxhostlib PUBLIC ${CMAKE_DL_LIBS})

if(EXISTS ${PROJECT_SOURCE_DIR}/qxhost/main.cpp)
  add_executable(qxhost ${PROJECT_SOURCE_DIR}/qxhost/main.cpp)
  target_link_libraries(qxhost PRIVATE qxhostlib)
  if(WIN32)
    target_link_options(qxhost PRIVATE -static)
  endif()
  add_dependencies(qxhost QX_cRotate)
endif()
