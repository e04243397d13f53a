# The Windows build (MinGW-w64). MinGW's own printf conforms to C99, so
# "%g", "%.9g" and "%#+.6f" print as on Linux; msvcrt's would not (it
# rounds halfway cases away from zero and cuts digits of large values).
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
