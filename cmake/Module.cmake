# The module: one set of objects, linked into the static library that the
# tests use (qxmodule) and into the plug-in itself (QX_cRotate.p).
file(GLOB_RECURSE QX_MODULE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/module/*.cpp
  ${PROJECT_SOURCE_DIR}/math/*.cpp
  ${PROJECT_SOURCE_DIR}/scene/*.cpp
  ${PROJECT_SOURCE_DIR}/tools/*.cpp
  ${PROJECT_SOURCE_DIR}/commands/*.cpp
  ${PROJECT_SOURCE_DIR}/panels/*.cpp)
# Linked on its own into each Windows binary (cmake/Windows.cmake).
list(REMOVE_ITEM QX_MODULE_SOURCES ${PROJECT_SOURCE_DIR}/module/WindowsMath.cpp)

add_library(qxmodule_objects OBJECT ${QX_MODULE_SOURCES})
target_include_directories(qxmodule_objects PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(qxmodule_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_options(qxmodule_objects PRIVATE -fno-exceptions -fno-rtti)
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Unique symbols would pin the library in memory and stop a reload from
  # starting with fresh module-wide state.
  target_compile_options(qxmodule_objects PRIVATE -fno-gnu-unique)
endif()

add_library(qxmodule STATIC $<TARGET_OBJECTS:qxmodule_objects>)
target_include_directories(qxmodule PUBLIC ${PROJECT_SOURCE_DIR})

# The browser has no plug-ins: the playground links the module in (cmake/Web.cmake).
if(EMSCRIPTEN)
  return()
endif()

add_library(QX_cRotate MODULE $<TARGET_OBJECTS:qxmodule_objects>)
set_target_properties(QX_cRotate PROPERTIES PREFIX "" SUFFIX ".p" OUTPUT_NAME QX_cRotate)
if(WIN32)
  target_sources(QX_cRotate PRIVATE ${PROJECT_SOURCE_DIR}/module/QX_cRotate.rc)
  target_include_directories(QX_cRotate PRIVATE ${CMAKE_BINARY_DIR}/generated)
  # windres reports no header dependencies: rebuild the resource when VERSION changes.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/module/QX_cRotate.rc PROPERTIES
    OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/generated/qxtools/Version.h)
  # The runtime linked in, so the DLL needs nothing beyond Windows; its
  # debug sections stripped from what users install.
  target_link_options(QX_cRotate PRIVATE -static -Wl,--exclude-libs,ALL $<$<CONFIG:Release>:-s>)
else()
  target_link_options(QX_cRotate PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/module/exports.map
    -Wl,--exclude-libs,ALL)
  set_property(TARGET QX_cRotate APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/module/exports.map)
endif()
