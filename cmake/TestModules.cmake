# What the host's script tests load besides the plug-in, built for Linux and
# for Windows alike: the tests' own module as module files (a good one, one
# with a server that crashes or hangs for the batch tests, and four that the
# host must refuse; each carries its own copy of the
# allocation function) and qxformat, which prints numbers through
# the C library's formatted printing as the module does.
set(QX_TEST_MODULE_SOURCE ${PROJECT_SOURCE_DIR}/tests/qxhost/modules/TestModule.cpp)
set(QX_TEST_MODULES)
foreach(variant good faults badsync badversion badmachine nodescriptor)
  add_library(qxtest-${variant} MODULE ${QX_TEST_MODULE_SOURCE} ${PROJECT_SOURCE_DIR}/module/Memory.cpp)
  target_include_directories(qxtest-${variant} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(qxtest-${variant} PROPERTIES PREFIX "" SUFFIX ".p" CXX_VISIBILITY_PRESET hidden)
  target_compile_definitions(qxtest-${variant} PRIVATE QX_TEST_SHARED)
  if(WIN32)
    target_link_options(qxtest-${variant} PRIVATE -static)
  endif()
  list(APPEND QX_TEST_MODULES qxtest-${variant})
endforeach()
target_compile_definitions(qxtest-faults PRIVATE QX_TEST_FAULTS)
target_compile_definitions(qxtest-badsync PRIVATE QX_TEST_BAD=1)
target_compile_definitions(qxtest-badversion PRIVATE QX_TEST_BAD=2)
target_compile_definitions(qxtest-badmachine PRIVATE QX_TEST_BAD=3)
target_compile_definitions(qxtest-nodescriptor PRIVATE QX_TEST_BAD=4)

add_executable(qxformat ${PROJECT_SOURCE_DIR}/tests/windows/probe/FormatProbe.cpp)
if(WIN32)
  target_link_options(qxformat PRIVATE -static)
endif()

# Preloaded into a Linux run to kill it at a save's rename.
if(NOT WIN32)
  add_library(qxtest-kill-at-rename MODULE ${PROJECT_SOURCE_DIR}/tests/qxhost/modules/KillAtRename.cpp)
  set_target_properties(qxtest-kill-at-rename PROPERTIES PREFIX "")
  target_link_libraries(qxtest-kill-at-rename PRIVATE ${CMAKE_DL_LIBS})
  list(APPEND QX_TEST_MODULES qxtest-kill-at-rename)
endif()
