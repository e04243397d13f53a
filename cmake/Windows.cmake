# The Windows build (MinGW-w64). MinGW's own printf conforms to C99, so
# "%g", "%.9g" and "%#+.6f" print as on Linux; msvcrt's would not (it
# rounds halfway cases away from zero and cuts digits of large values).
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)

# Sine and cosine from msvcrt.dll rather than MinGW's x87 versions, which
# lose accuracy on large angles (module/WindowsMath.cpp).
function(qx_use_system_trig)
  foreach(target ${ARGN})
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/module/WindowsMath.cpp)
    target_link_options(${target} PRIVATE -Wl,--wrap=sin,--wrap=cos,--wrap=sincos)
  endforeach()
endfunction()
