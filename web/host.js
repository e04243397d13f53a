// The host in WebAssembly (qxplayground.js and .wasm, built from
// web/host/Playground.cpp): qxhost's library with the module linked in.
import createQxHost from './qxplayground.js';

// A page opened from the disk reaches no file by fetch: it carries the
// WebAssembly in a script (qxplayground-wasm.js) as base64.
function carriedWasm() {
  const text = globalThis.qxPlaygroundWasm;
  if (!text) return {};
  const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  return { wasmBinary: bytes, locateFile: (file) => file };
}

export async function loadHost() {
  const m = await createQxHost(carriedWasm());
  const call = (name, ret, types) => m.cwrap(name, ret, types);
  const json = (f) => (...args) => JSON.parse(f(...args));
  // A text argument in the heap: cwrap's own copy goes on the stack, which
  // a long script (some megabytes of statements) overruns.
  const withText = (f) => (text, ...rest) => {
    const size = m.lengthBytesUTF8(text) + 1;
    const at = m._malloc(size);
    try {
      m.stringToUTF8(text, at, size);
      return f(at, ...rest);
    } finally {
      m._free(at);
    }
  };
  const sessionLog = call('qx_session_log', 'string', []);
  // A run in the session: {status, error, unkeyed, log}: unkeyed the lines
  // it logged but the key lines, log all of them, written when `log` is
  // read (before the next run): a drag step over 10,000 items logs 60,000
  // key lines, which the page does not read.
  const session = (name) => {
    const f = withText(call(name, 'string', ['number']));
    return (text) => {
      const result = JSON.parse(f(text));
      let log = null;
      Object.defineProperty(result, 'log', { enumerable: true, get: () => (log ??= sessionLog()) });
      return result;
    };
  };
  const host = {
    module: m,
    // The script door: a run of its own, as qxhost runs one script.
    runScript: (text, withModule = true, build = 4095) => {
      const status = withText(call('qx_script_run', 'number', ['number', 'number', 'number']))(text, withModule ? 1 : 0, build);
      return { status, log: call('qx_script_log', 'string', [])(), error: call('qx_script_error', 'string', [])() };
    },
    reset: call('qx_session_reset', null, []),
    run: session('qx_session_run'),
    probe: session('qx_session_probe'),
    // The session's whole log: its number of lines, the last N, all.
    logLines: call('qx_log_lines', 'number', []),
    logTail: call('qx_log_tail', 'string', ['number']),
    logAll: call('qx_log_all', 'string', []),
    view: json(call('qx_view', 'string', ['number'])),
    setView: call('qx_set_view', 'number', ['number', 'number', 'number', 'number', 'number', 'number', 'number', 'number']),
    sceneViews: call('qx_scene_views', null, ['number']),
    // The file the scene was last loaded from ('' for none).
    sceneFile: call('qx_scene_file', 'string', []),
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
    remove: (path) => m.FS.unlink(path),
    rmdir: (path) => m.FS.rmdir(path),
    chdir: (path) => m.FS.chdir(path),
    mkdir: (path) => { try { m.FS.mkdir(path); } catch (e) { /* there already */ } },
  };
  return host;
}
