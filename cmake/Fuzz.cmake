# libFuzzer targets: tests/fuzz/<Name>Fuzz.cpp each become fuzz-<Name>.
# Configure with clang: CXX=clang++ cmake -DQX_FUZZ=ON.
file(GLOB QX_FUZZ_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/*Fuzz.cpp)
foreach(source ${QX_FUZZ_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  string(REGEX REPLACE "Fuzz$" "" name ${name})
  add_executable(fuzz-${name} ${source})
  target_compile_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz-${name} PRIVATE qxhostlib qxmodule)
endforeach()
# Runs scripts through the host with the module linked in, as the command tests do.
if(TARGET fuzz-HostScript)
  target_sources(fuzz-HostScript PRIVATE ${PROJECT_SOURCE_DIR}/tests/commands/CommandScript.cpp)
endif()
