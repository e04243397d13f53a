# The playground's host: qxhost's library with the module linked in, as
# WebAssembly (qxplayground.js, an ES module factory, and qxplayground.wasm).
# The examples (scenes and scripts) are embedded under examples/, so that
# the page's scripts `load` them by name and the page lists and runs them
# without a server.
file(GLOB QX_EXAMPLE_SCENES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.lws ${PROJECT_SOURCE_DIR}/examples/*.qxs)
add_executable(qxplayground ${PROJECT_SOURCE_DIR}/web/host/Playground.cpp ${PROJECT_SOURCE_DIR}/web/host/NoLibraries.cpp)
target_link_libraries(qxplayground PRIVATE qxhostlib qxmodule)
set(QX_WEB_EXPORTS
  _qx_script_run _qx_script_log _qx_script_error _qx_session_reset _qx_session_run _qx_session_log _qx_session_probe
  _qx_log_lines _qx_log_tail _qx_log_all
  _qx_view _qx_set_view _qx_scene_views _qx_scene_file _qx_scene _qx_geometry _qx_tool _qx_tool_position _qx_tool_draw _qx_servers _qx_panel
  _qx_bench_setup _qx_bench_step _malloc _free)
list(JOIN QX_WEB_EXPORTS "," QX_WEB_EXPORT_LIST)
set(QX_WEB_EMBED)
foreach(scene ${QX_EXAMPLE_SCENES})
  get_filename_component(name ${scene} NAME)
  list(APPEND QX_WEB_EMBED "--embed-file=${scene}@examples/${name}")
endforeach()
target_link_options(qxplayground PRIVATE
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createQxHost -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sEXPORTED_FUNCTIONS=${QX_WEB_EXPORT_LIST}
  -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,stringToUTF8,lengthBytesUTF8,FS
  ${QX_WEB_EMBED})
set_property(TARGET qxplayground APPEND PROPERTY LINK_DEPENDS ${QX_EXAMPLE_SCENES})
