// The host in WebAssembly (qxplayground.js and .wasm, built from
// web/host/Playground.cpp): qxhost's library with the module linked in.
import createQxHost from './qxplayground.js';

export async function loadHost() {
  const m = await createQxHost();
  const call = (name, ret, types) => m.cwrap(name, ret, types);
  const json = (f) => (...args) => JSON.parse(f(...args));
  const host = {
    module: m,
    // The script door: a run of its own, as qxhost runs one script.
    runScript: (text, withModule = true, build = 4095) => {
      const status = call('qx_script_run', 'number', ['string', 'number', 'number'])(text, withModule ? 1 : 0, build);
      return { status, log: call('qx_script_log', 'string', [])(), error: call('qx_script_error', 'string', [])() };
    },
    reset: call('qx_session_reset', null, []),
    run: json(call('qx_session_run', 'string', ['string'])),
    probe: json(call('qx_session_probe', 'string', ['string'])),
    view: json(call('qx_view', 'string', ['number'])),
    setView: call('qx_set_view', 'number', ['number', 'number', 'number', 'number', 'number', 'number', 'number', 'number']),
    sceneViews: call('qx_scene_views', null, ['number']),
    scene: json(call('qx_scene', 'string', ['number'])),
    // The items' places (qx_geometry): a Float64Array view into the host's memory.
    geometry: () => {
      const at = call('qx_geometry', 'number', [])() / 8;
      return m.HEAPF64.subarray(at + 1, at + 1 + 15 * m.HEAPF64[at]);
    },
    tool: json(call('qx_tool', 'string', ['number'])),
    toolPosition: call('qx_tool_position', null, ['number', 'number']),
    toolDraw: json(call('qx_tool_draw', 'string', ['number'])),
    servers: json(call('qx_servers', 'string', [])),
    panel: json(call('qx_panel', 'string', [])),
    benchSetup: call('qx_bench_setup', 'number', ['number']),
    benchStep: call('qx_bench_step', 'number', []),
    writeFile: (path, data) => m.FS.writeFile(path, data),
    readFile: (path) => m.FS.readFile(path),
    chdir: (path) => m.FS.chdir(path),
    mkdir: (path) => { try { m.FS.mkdir(path); } catch (e) { /* there already */ } },
  };
  return host;
}
