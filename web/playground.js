// The playground: the real module in the browser. Every action is a qxhost
// statement run in the page's session (its log lines go to the event log
// beside the view); the view, the items and what the tool draws are read
// back from the host after each one, and the tool draws again each frame.
//
// The mouse plays the tool as qxhost's statements do: a press is `down`
// (`down constrain` with Shift) at the mouse's pixel, each movement an
// `adjust H ...` with the handle that was under the mouse (from the tool's
// handle callback), the release `drop` (and the tool is activated again
// for the next drag). The rotate tool reads the drag position (`adjust H at
// X Y`); the move and scale tools the displacement in the view's plane
// (`adjust H by DX DY DZ`).
import { loadHost } from './host.js';
import { Viewport, Width, Height, project, displacement } from './viewport.js';
import { PanelCommands, parsePanel, quote, showPanelForm } from './panels.js';
import { EventLogView } from './log.js';
import { ItemList } from './items.js';

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
// The page's views: each is host view 0 redefined as the page looks.
const ViewTypes = { top: 1, front: 4, side: 5, perspective: 7 };
const HandlePixels = 10;
const ItemPixels = 7;
// Up to this many items a drag step reads the scene back whole, so that
// the paths follow; a bigger scene only moves its items until the release.
const PathsFollowItems = 500;

const state = {
  host: null,
  viewport: null,
  view: 'perspective',
  views: {},
  tool: null,       // server name of the active tool
  drag: null,       // {handle, x, y, at, moved}
  camera: null,     // {mode, x, y} while orbiting or panning
  scene: null,
  paths: true,
  log: null,        // the event log (log.js)
  // This drag's steps: ms from the mouse event to the frame drawn (finished
  // when `timing`, as the benchmark page's), and the statement's share.
  stepTimes: [],
  stepRunTimes: [],
  redrawWanted: false,
};
window.qx = state;  // for the tests and the curious
state.project = project;
state.logText = () => (state.log ? state.log.text() : '');

// Runs statements in the session; shows their log and any error.
function run(text) {
  const result = state.host.run(text.endsWith('\n') ? text : `${text}\n`);
  state.log.show();
  $('qx-error').textContent = result.status === 0 ? '' : result.error || `status ${result.status}`;
  state.redrawWanted = true;
  return result;
}

function defaultViews() {
  return {
    top: { aim: [0, 0, 0], heading: 0, pitch: 0, zoom: 1 },
    front: { aim: [0, 0, 0], heading: 0, pitch: 0, zoom: 1 },
    side: { aim: [0, 0, 0], heading: 0, pitch: 0, zoom: 1 },
    perspective: { aim: [0, 0, 0], heading: 35, pitch: 25, zoom: 1 },
  };
}

// Takes the page's views from a loaded scene's own (the first of each
// type); the empty scene gets the page's.
function viewsFromScene(loaded = false) {
  const views = defaultViews();
  for (let n = 0; loaded && n < 64; ++n) {
    const v = state.host.view(n);
    if (!v) break;
    for (const [name, type] of Object.entries(ViewTypes)) {
      if (v.type === type && !views[name].fromScene) {
        views[name] = { aim: v.aim, heading: v.heading, pitch: v.pitch, zoom: v.zoom, fromScene: true };
      }
    }
  }
  state.views = views;
}

function applyView() {
  const v = state.views[state.view];
  state.host.setView(0, ViewTypes[state.view], v.aim[0], v.aim[1], v.aim[2], v.heading, v.pitch, v.zoom);
  state.frame = state.host.view(0);
  state.viewport.setFrame(state.frame);
  for (const b of document.querySelectorAll('#views button')) b.classList.toggle('on', b.dataset.view === state.view);
}

// Reads the scene and the tool back and draws them.
function refresh({ paths = state.paths } = {}) {
  applyView();
  state.scene = state.host.scene(paths ? 1 : 0);
  state.viewport.drawScene(state.scene);
  const tool = state.host.tool(0);
  state.tool = tool ? tool.name : null;
  for (const b of document.querySelectorAll('#tools button')) b.classList.toggle('on', b.dataset.server === state.tool);
  $('frame').value = state.scene.frame;
  $('frame').min = state.scene.previewFirst;
  $('frame').max = state.scene.previewLast;
  $('frame-text').textContent = `frame ${state.scene.frame}`;
  state.itemList.show(state.scene.items);
  $('item-count').textContent = `(${state.scene.items.length.toLocaleString('en')})`;
  redraw();
}

// The tool draws into the view again; the view is rendered.
function redraw() {
  state.redrawWanted = false;
  state.viewport.drawTool(state.tool ? state.host.toolDraw(0) : []);
  state.viewport.render();
}

// What a drag step changed, drawn: a small scene read again whole (its
// paths follow the drag), a big one only its items moved, its paths hidden
// until the release; the view, the tool's state and the item list stay as
// they are until then.
function dragRedraw() {
  if (state.scene.items.length <= PathsFollowItems) {
    state.scene = state.host.scene(state.paths ? 1 : 0);
    state.viewport.drawScene(state.scene);
  } else {
    state.viewport.showPaths(false);
    state.viewport.updateGeometry(state.host.geometry());
  }
  redraw();
}

function itemWord(item) {
  return /^[A-Za-z0-9_.\-]+$/.test(item.name) && item.name !== 'none' && !item.name.startsWith('#')
    ? item.name : `#${item.id}`;
}

// Selects `item` (alone, or toggled into the selection with `add`).
function select(item, add) {
  let chosen = state.scene.items.filter((i) => i.selected);
  if (!add) chosen = item ? [item] : [];
  else if (chosen.includes(item)) chosen = chosen.filter((i) => i !== item);
  else chosen.push(item);
  run(`select ${chosen.map(itemWord).join(' ')}`.trim());
  refresh();
}

function mousePixel(event) {
  const r = state.viewport.canvas.getBoundingClientRect();
  return [Math.round(event.clientX - r.left), Math.round(event.clientY - r.top)];
}

// The handle under the pixel, from the tool's handle callback: the
// nearest within HandlePixels, or null.
function handleAt(x, y) {
  const tool = state.host.tool(0);
  if (!tool) return null;
  let best = null;
  tool.handles.forEach((p, h) => {
    if (!p) return;
    const at = project(state.frame, p);
    if (!at) return;
    const d = Math.hypot(at[0] - x, at[1] - y);
    if (d <= HandlePixels && (!best || d < best.d)) best = { handle: h, d, at: p };
  });
  return best;
}

function itemAt(x, y) {
  let best = null;
  for (const item of state.scene.items) {
    const at = project(state.frame, item.at);
    if (!at) continue;
    const d = Math.hypot(at[0] - x, at[1] - y);
    if (d <= ItemPixels && (!best || d < best.d)) best = { item, d };
  }
  return best && best.item;
}

function onMouseDown(event) {
  event.preventDefault();
  const [x, y] = mousePixel(event);
  const orbit = event.button === 2 || (event.button === 0 && event.altKey);
  const pan = event.button === 1 || (event.button === 0 && event.ctrlKey);
  if (orbit || pan) {
    state.camera = { mode: orbit && state.view === 'perspective' ? 'orbit' : 'pan', x, y };
    return;
  }
  if (event.button !== 0) return;
  const handle = state.tool ? handleAt(x, y) : null;
  if (!handle) {
    const item = itemAt(x, y);
    if (item || !state.tool) {
      select(item, event.shiftKey);
      return;
    }
  }
  const h = handle ? handle.handle : -1;
  state.host.toolPosition(x, y);
  run(event.shiftKey ? 'down constrain' : 'down');
  state.drag = { handle: h, x, y, at: handle ? handle.at : state.frame.aim, steps: 0, constrain: event.shiftKey };
  state.stepTimes = [];
  state.stepRunTimes = [];
  redraw();
}

function onMouseMove(event) {
  const [x, y] = mousePixel(event);
  if (state.camera) {
    const dx = x - state.camera.x, dy = y - state.camera.y;
    state.camera.x = x;
    state.camera.y = y;
    const v = state.views[state.view];
    if (state.camera.mode === 'orbit') {
      v.heading += dx * 0.5;
      v.pitch = Math.max(-89, Math.min(89, v.pitch + dy * 0.5));
    } else {
      const d = displacement(state.frame, dx, dy, v.aim);
      v.aim = v.aim.map((a, i) => a - d[i]);
    }
    refresh();
    return;
  }
  if (!state.drag) return;
  const started = performance.now();
  const d = state.drag;
  if (state.tool === 'QX_cRotate') {
    run(`adjust ${d.handle} at ${x} ${y}`);
  } else {
    const move = displacement(state.frame, x - d.x, y - d.y, d.at);
    run(`adjust ${d.handle} by ${move.map((v) => +v.toPrecision(12)).join(' ')}`);
  }
  d.steps += 1;
  const ran = performance.now();
  dragRedraw();
  if (state.timing) state.viewport.renderer.getContext().finish();
  state.stepTimes.push(performance.now() - started);
  state.stepRunTimes.push(ran - started);
}

function onMouseUp() {
  if (state.camera) {
    state.camera = null;
    return;
  }
  if (!state.drag) return;
  const server = state.tool;
  const { handle, steps, constrain } = state.drag;
  state.lastDrag = { handle, steps, constrain };
  state.drag = null;
  run('drop');
  if (server) run(`tool ${server}`);
  refresh();
}

function onWheel(event) {
  event.preventDefault();
  const v = state.views[state.view];
  v.zoom *= Math.pow(1.1, -Math.sign(event.deltaY));
  refresh();
}

// Runs a command; a panel command shows its panel as a form first.
function runCommand(server) {
  if (!PanelCommands.includes(server)) {
    run(`run ${server}`);
    refresh();
    return;
  }
  const probe = state.host.probe(`panel cancel\nrun ${server}\n`);
  const panel = parsePanel(probe.log);
  if (!panel) {
    // No panel opens (nothing selected, say): the run as it is.
    run(`run ${server}`);
    refresh();
    return;
  }
  showPanelForm($('panel'), server, panel, (actions) => {
    run(`${actions.join('\n')}\nrun ${server}`);
    refresh();
  }, (actions) => {
    state.host.probe(`${actions.join('\n')}\npanel cancel\nrun ${server}\n`);
    return state.host.panelValues();
  });
}

function buildButtons() {
  const servers = state.host.servers();
  for (const s of servers) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.server = s.name;
    if (s.class === 'LayoutTool') {
      button.textContent = s.name.replace('QX_', '');
      button.addEventListener('click', () => {
        if (state.tool === s.name) run('drop');
        else run(`tool ${s.name}`);
        refresh();
      });
      $('tools').appendChild(button);
    } else {
      button.textContent = s.user || s.name;
      button.title = s.name;
      button.addEventListener('click', () => runCommand(s.name));
      $('commands').appendChild(button);
    }
  }
  for (const name of Object.keys(ViewTypes)) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.view = name;
    button.textContent = name;
    button.addEventListener('click', () => {
      state.view = name;
      refresh();
    });
    $('views').appendChild(button);
  }
}

async function chooseExample(name) {
  state.host.reset();
  state.log.clear();
  $('panel').textContent = '';
  const entry = state.examples.find((e) => e.name === name);
  const loaded = Boolean(entry && entry.scene);
  if (loaded) run(`load ${quote(`examples/${name}.lws`)}`);
  if (entry && entry.runScript) {
    const text = await (await fetch(`examples/${name}.qxs`)).text();
    const result = state.host.run(text);
    state.log.show();
    $('qx-error').textContent = result.status === 0 ? '' : result.error;
  }
  viewsFromScene(loaded);
  refresh();
}

function loadSceneFile(file) {
  file.arrayBuffer().then((buffer) => {
    state.host.mkdir('/scenes');
    const path = `/scenes/${file.name.replace(/[^A-Za-z0-9_.-]/g, '_')}`;
    state.host.writeFile(path, new Uint8Array(buffer));
    run(`load ${quote(path)}`);
    viewsFromScene(true);
    refresh();
  });
}

// The current scene as a download: the host saves it into the page's
// memory, the browser offers the file.
function downloadScene() {
  state.host.mkdir('/download');
  const result = run(`save ${quote('/download/scene.lws')}`);
  if (result.status !== 0) return;
  const data = state.host.readFile('/download/scene.lws');
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([data], { type: 'text/plain' }));
  link.download = 'scene.lws';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// The whole event log as a file.
function downloadLog() {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([state.log.text()], { type: 'text/plain' }));
  link.download = 'qxhost.log';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// The script door: ?script=TEXT runs TEXT as qxhost runs a script (the
// module attached unless &module=none; &build=N the host build), the log in
// #qx-log, standard error in #qx-error, the exit status in the body's
// data-qx-status. The page then shows the scene the script leaves.
function scriptDoor(text) {
  const withModule = params.get('module') !== 'none';
  const build = params.has('build') ? Number(params.get('build')) : 4095;
  const result = state.host.runScript(text, withModule, build);
  state.log.clear(result.log);
  $('qx-error').textContent = result.error;
  document.body.dataset.qxStatus = String(result.status);
  if (withModule) state.host.probe(text);
}

async function main() {
  state.log = new EventLogView($('qx-log'), $('qx-log-note'));
  state.host = await loadHost();
  state.log.host = state.host;
  if (params.has('script')) {
    scriptDoor(params.get('script'));
  }
  state.viewport = new Viewport($('view'));
  state.itemList = new ItemList($('items'), (item) => select(item, true));
  state.examples = await (await fetch('examples/examples.json')).json();
  const chooser = $('example');
  for (const e of state.examples) {
    const option = document.createElement('option');
    option.value = e.name;
    option.textContent = e.scene ? `${e.name} (scene)` : e.name;
    chooser.appendChild(option);
  }
  chooser.addEventListener('change', () => chooseExample(chooser.value));
  buildButtons();
  viewsFromScene();
  const canvas = state.viewport.canvas;
  canvas.addEventListener('mousedown', onMouseDown);
  window.addEventListener('mousemove', onMouseMove);
  window.addEventListener('mouseup', onMouseUp);
  canvas.addEventListener('wheel', onWheel, { passive: false });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  const view = $('view');
  view.addEventListener('dragover', (e) => e.preventDefault());
  view.addEventListener('drop', (e) => {
    e.preventDefault();
    if (e.dataTransfer.files[0]) loadSceneFile(e.dataTransfer.files[0]);
  });
  $('scene-file').addEventListener('change', (e) => e.target.files[0] && loadSceneFile(e.target.files[0]));
  $('download').addEventListener('click', downloadScene);
  $('paths').addEventListener('change', (e) => { state.paths = e.target.checked; refresh(); });
  $('frame').addEventListener('input', (e) => { run(`frame ${e.target.value}`); refresh(); });
  $('statements').addEventListener('submit', (e) => {
    e.preventDefault();
    run($('statement').value);
    refresh();
  });
  $('show-log').addEventListener('change', (e) => state.log.setHidden(!e.target.checked));
  $('download-log').addEventListener('click', downloadLog);
  $('reset').addEventListener('click', () => {
    state.host.reset();
    state.log.clear();
    viewsFromScene();
    refresh();
  });
  refresh();
  // The tool draws from its own callback in the next frame after a
  // statement ran (a drag step draws at once).
  const frame = () => {
    if (state.tool && state.redrawWanted) redraw();
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  document.body.dataset.qxReady = '1';
}

main().catch((error) => {
  $('qx-page-error').textContent = String(error && error.stack ? error.stack : error);
  document.body.dataset.qxStatus = document.body.dataset.qxStatus || 'error';
});
