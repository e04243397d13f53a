// The playground: the real module in the browser. Every action is a qxhost
// statement run in the page's session (its log lines go to the event log
// beside the view); the view, the items and what the tool draws are read
// back from the host after each one, and the tool draws again each frame.
//
// The pointer (mouse, pen or touch) plays the tool as qxhost's statements
// do: a press on a handle is `down` (`down constrain` with Shift), each
// movement an `adjust H ...` with the handle that was pressed (from the
// tool's handle callback), the release `drop` (and the tool is activated
// again for the next drag). The rotate tool reads the drag position counted
// from the press (`adjust H at X Y`); the move and scale tools the
// displacement in the view's plane (`adjust H by DX DY DZ`).
import { loadHost } from './host.js';
import { Viewport, Width, Height, project, displacement } from './viewport.js';
import { PanelCommands, quote, showPanelForm } from './panels.js';
import { Overlays, logMessages } from './overlays.js';
import { EventLogView } from './log.js';
import { ItemList } from './items.js';

const $ = (id) => document.getElementById(id);
// The script door's words come from the query or, for a script too long
// for a server to take, from the fragment (#script=...), which no server sees.
const params = new URLSearchParams(location.search);
for (const [key, value] of new URLSearchParams(location.hash.slice(1))) if (!params.has(key)) params.set(key, value);
// A link that changes only the fragment does not open the page again: the
// browser just moves within it. A script there runs as the page opens.
window.addEventListener('hashchange', () => {
  if (new URLSearchParams(location.hash.slice(1)).has('script')) location.reload();
});
// The page's views: each is host view 0 redefined as the page looks.
const ViewTypes = { top: 1, front: 4, side: 5, perspective: 7 };
const HandlePixels = 10;
const ItemPixels = 7;
const HintKey = 'qx-playground-hint-seen';
// Up to this many items a drag step reads the scene back whole, so that
// the paths follow; a bigger scene only moves its items until the release.
const PathsFollowItems = 500;

const state = {
  host: null,
  viewport: null,
  overlays: null,
  view: 'perspective',
  views: {},
  tool: null,       // server name of the active tool
  drag: null,       // {handle, x, y, at, steps, constrain, pointer}
  camera: null,     // {mode, x, y, pointer} while orbiting or panning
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
// Where handle `h` of the active tool shows on the canvas, or null.
state.handlePixel = (h) => {
  const tool = state.host.tool(0);
  const p = tool && tool.handles[h];
  return p ? project(state.frame, p) : null;
};
state.logText = () => (state.log ? state.log.text() : '');

// An error as a person reads it: without the page's own script name
// (`page:3: ` is line 3 of what was run, the line only when there were
// several) and without the folders the page keeps files in.
function shownError(error, lines) {
  return error
    .replace(/^page:(\d+): /gm, (_, n) => (lines > 1 ? `line ${n}: ` : ''))
    .replace(/(^|[\s"'])\/(scenes|download)\//g, '$1');
}

// Runs statements in the session; shows their log, any error, and the
// messages the module gave on the view.
function run(text) {
  const result = state.host.run(text.endsWith('\n') ? text : `${text}\n`);
  state.log.show();
  const lines = text.trim().split('\n').length;
  $('qx-error').textContent = result.status === 0 ? '' : shownError(result.error || `status ${result.status}`, lines);
  state.redrawWanted = true;
  // The run's lines but its key lines, which a drag step over thousands of
  // items has many of and no message is among.
  const messages = logMessages(result.unkeyed);
  if (messages.length && state.overlays) {
    const last = messages[messages.length - 1];
    state.overlays.say(last.text, last.kind);
  }
  return result;
}

// Runs statements as a script would, against the scene's own views (the
// page's stand aside): what a person types or an example runs.
function runOnScene(text) {
  state.host.sceneViews(1);
  const result = run(text);
  state.host.sceneViews(0);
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
  $('frame-text').textContent = `frame ${+state.scene.frame.toFixed(3)} (${+state.scene.time.toFixed(4)} s)`;
  state.overlays.showGrid(state.viewport.gridSpacing);
  state.itemList.show(state.scene.items);
  $('item-count').textContent = `(${state.scene.items.length.toLocaleString('en')})`;
  listSelection();
  redraw();
}

// The selection in its order: the tools take the first and the last.
function listSelection() {
  const byId = new Map(state.scene.items.map((i) => [i.id, i]));
  const names = state.scene.selection.map((id) => (byId.get(id) ? byId.get(id).name : `#${id}`));
  const shown = names.length > 12 ? [...names.slice(0, 6), `... ${names.length - 12} more ...`, ...names.slice(-6)] : names;
  $('selection').textContent = names.length ? `Selected, first to last (${names.length}): ${shown.join(', ')}` : 'Nothing selected';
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
// The selection keeps its order: an added item becomes the last.
function select(item, add) {
  const byId = new Map(state.scene.items.map((i) => [i.id, i]));
  let chosen = state.scene.selection.map((id) => byId.get(id)).filter(Boolean);
  if (!add) chosen = item ? [item] : [];
  else if (chosen.includes(item)) chosen = chosen.filter((i) => i !== item);
  else chosen.push(item);
  run(`select ${chosen.map(itemWord).join(' ')}`.trim());
  refresh();
}

function pointerPixel(event) {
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

// Pointer events with capture: mouse, pen and touch alike, and a drag
// that leaves the canvas keeps its moves and its release.
function onPointerDown(event) {
  if (state.drag || state.camera) return;
  event.preventDefault();
  const [x, y] = pointerPixel(event);
  const orbit = event.button === 2 || (event.button === 0 && event.altKey);
  const pan = event.button === 1 || (event.button === 0 && event.ctrlKey);
  if (orbit || pan) {
    state.viewport.canvas.setPointerCapture(event.pointerId);
    state.camera = { mode: orbit && state.view === 'perspective' ? 'orbit' : 'pan', x, y, pointer: event.pointerId };
    return;
  }
  if (event.button !== 0) return;
  const handle = state.tool ? handleAt(x, y) : null;
  if (!handle) {
    const item = itemAt(x, y);
    if (item || !state.tool) select(item, event.shiftKey);
    else missedPress();
    return;
  }
  state.viewport.canvas.setPointerCapture(event.pointerId);
  // The drag position counts from the press, as a script's `adjust H at X Y`
  // does after its `down`.
  state.host.toolPosition(0, 0);
  run(event.shiftKey ? 'down constrain' : 'down');
  state.overlays.hideHint();
  state.overlays.showHover(null);
  state.viewport.holdLabels = true;
  state.drag = { handle: handle.handle, x, y, at: handle.at, steps: 0, constrain: event.shiftKey, pointer: event.pointerId };
  state.stepTimes = [];
  state.stepRunTimes = [];
  redraw();
}

// The statement a drag step plays: the rotate tool reads the drag position
// from the press, the move and scale tools the displacement in the view's
// plane at the handle.
function dragStatement(d, x, y) {
  if (state.tool === 'QX_cRotate') return `adjust ${d.handle} at ${x - d.x} ${y - d.y}`;
  const move = displacement(state.frame, x - d.x, y - d.y, d.at);
  return `adjust ${d.handle} by ${move.map((v) => +v.toPrecision(12)).join(' ')}`;
}

function onPointerMove(event) {
  const [x, y] = pointerPixel(event);
  if (state.camera) {
    if (event.pointerId !== state.camera.pointer) return;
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
    viewRefresh();
    return;
  }
  const d = state.drag;
  if (!d) {
    hover(x, y);
    return;
  }
  if (event.pointerId !== d.pointer) return;
  // A move back onto the last pixel plays nothing: the step would be empty.
  if (d.last && d.last[0] === x && d.last[1] === y) return;
  if (!d.last && x === d.x && y === d.y) return;
  d.last = [x, y];
  const started = performance.now();
  run(dragStatement(d, x, y));
  d.steps += 1;
  const ran = performance.now();
  dragRedraw();
  if (state.timing) state.viewport.renderer.getContext().finish();
  state.stepTimes.push(performance.now() - started);
  state.stepRunTimes.push(ran - started);
}

function onPointerUp(event) {
  if (state.camera) {
    if (event.pointerId === state.camera.pointer) state.camera = null;
    return;
  }
  if (!state.drag || event.pointerId !== state.drag.pointer) return;
  const server = state.tool;
  const { handle, steps, constrain } = state.drag;
  state.lastDrag = { handle, steps, constrain };
  state.drag = null;
  state.viewport.holdLabels = false;
  run('drop');
  if (server) run(`tool ${server}`);
  refresh();
}

function onWheel(event) {
  event.preventDefault();
  // The view holds still through a tool drag, as for orbit and pan: each
  // step's displacement takes the pixel size of the press, as a native
  // drag's does, and the handle stays under the pointer.
  if (state.drag) return;
  const v = state.views[state.view];
  v.zoom *= Math.pow(1.1, -Math.sign(event.deltaY));
  viewRefresh();
}

// The view alone moved: the scene as read last is drawn through it; the
// host is not asked again.
function viewRefresh() {
  applyView();
  state.viewport.reframe();
  state.overlays.showGrid(state.viewport.gridSpacing);
  redraw();
}

// Runs a command; a panel command shows its panel as a form first.
function runCommand(server) {
  if (!PanelCommands.includes(server)) {
    run(`run ${server}`);
    refresh();
    return;
  }
  const probe = state.host.probe(`panel cancel\nrun ${server}\n`);
  if (!/^panel open /m.test(probe.log)) {
    // No panel opens (nothing selected, say): the run as it is.
    run(`run ${server}`);
    refresh();
    return;
  }
  showPanelForm($('panel'), server, state.host.panel(), (actions) => {
    run(`${actions.join('\n')}\nrun ${server}`);
    refresh();
  }, (actions) => {
    state.host.probe(`${actions.join('\n')}\npanel cancel\nrun ${server}\n`);
    return state.host.panel();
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

// The examples the host carries (examples/NAME.qxs, with NAME.lws when the
// example starts from a scene): read from its files, so that the page
// needs no server.
function examples() {
  const files = state.host.module.FS.readdir('/examples');
  return files.filter((f) => f.endsWith('.qxs')).sort().map((f) => {
    const name = f.slice(0, -4);
    return { name, scene: files.includes(`${name}.lws`) };
  });
}

function chooseExample(name) {
  state.host.reset();
  state.log.clear();
  $('panel').textContent = '';
  const entry = state.examples.find((e) => e.name === name);
  const loaded = Boolean(entry && entry.scene);
  if (loaded) run(`load ${quote(`examples/${name}.lws`)}`);
  if (entry) {
    const text = new TextDecoder().decode(state.host.readFile(`/examples/${name}.qxs`));
    runOnScene(text);
  }
  showSceneName();
  showChooser(name);
  viewsFromScene(loaded);
  refresh();
}

// The open scene is named after the file it was last loaded from (a file
// of the person's, an example's, one a typed `load` opened), the empty
// scene and one built by statements scene.lws; a download takes the name.
function openedName() {
  const file = state.host.sceneFile();
  return file ? file.slice(file.lastIndexOf('/') + 1) : 'scene.lws';
}

function showSceneName(failed = null) {
  const name = openedName();
  $('scene-name').textContent = name;
  $('scene-file').value = '';
  if (failed) $('qx-error').textContent = `${failed} was not loaded: ${$('qx-error').textContent}\n${name} is still open.`;
}

// The chooser shows `example` ('' the empty scene) while its scene is
// open; with null, the open scene's name in parentheses (as no example is
// named) in an entry that cannot be picked: a select fires no change for
// the entry it shows, so an example left showing could not be loaded again.
function showChooser(example) {
  const chooser = $('example');
  let open = $('example-open');
  if (example !== null) {
    if (open) open.remove();
    chooser.value = example;
    return;
  }
  if (!open) {
    open = document.createElement('option');
    open.id = 'example-open';
    open.disabled = true;
    chooser.prepend(open);
  }
  open.textContent = `(${openedName()})`;
  open.selected = true;
}

// A scene opened in place of the one before other than by the chooser (a
// file chosen or dropped, a typed `load`): named after its file, seen through
// its own views, and a form opened on the scene before closed, as its OK
// would run the command on this one.
function sceneOpened() {
  $('panel').textContent = '';
  showSceneName();
  showChooser(null);
  viewsFromScene(true);
}

// A scene file of the person's: written into the host's memory under its
// own name (so that messages name it so), loaded there and removed. A file
// that does not load leaves the scene that was open.
function loadSceneFile(file) {
  file.arrayBuffer().then((buffer) => {
    const folder = `/scenes/${Date.now()}`;
    state.host.mkdir('/scenes');
    state.host.mkdir(folder);
    state.host.writeFile(`${folder}/${file.name}`, new Uint8Array(buffer));
    state.host.sceneViews(1);
    state.host.chdir(folder);
    const result = run(`load ${quote(file.name)}`);
    state.host.chdir('/');
    state.host.sceneViews(0);
    // The host holds what it read: the copy would only fill the page's memory.
    state.host.remove(`${folder}/${file.name}`);
    state.host.rmdir(folder);
    if (result.status !== 0) {
      showSceneName(file.name);
      refresh();
      return;
    }
    sceneOpened();
    refresh();
  });
}

// The current scene as a download under the name it was loaded by: the
// host saves it into the page's memory with the scene's own views (not the
// page's), the browser offers the file.
function downloadScene() {
  state.host.mkdir('/download');
  const name = openedName();
  const path = `/download/${name}`;
  state.host.sceneViews(1);
  const result = run(`save ${quote(path)}`);
  state.host.sceneViews(0);
  applyView();
  if (result.status !== 0) return;
  const data = state.host.readFile(path);
  state.host.remove(path);
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([data], { type: 'text/plain' }));
  link.download = name;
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

// The handle under the pointer lights up before the press.
function hover(x, y) {
  const handle = x === null || !state.tool ? null : handleAt(x, y);
  state.overlays.showHover(handle ? project(state.frame, handle.at) : null);
  state.viewport.canvas.style.cursor = handle ? 'pointer' : '';
}

// A press with a tool that hits neither a handle nor an item plays nothing
// (the tool would refuse handle -1) and says so.
function missedPress() {
  state.overlays.say('No handle there: press on one of the tool\'s handles (it lights up under the pointer)', 'error');
}

// Frames every item in the view: the aim at their middle, the zoom so
// that they fill it with a margin.
function frameAll() {
  const items = state.scene.items;
  const v = state.views[state.view];
  if (!items.length) {
    Object.assign(v, defaultViews()[state.view]);
    refresh();
    return;
  }
  const lo = [0, 1, 2].map((k) => Math.min(...items.map((i) => i.at[k])));
  const hi = [0, 1, 2].map((k) => Math.max(...items.map((i) => i.at[k])));
  v.aim = lo.map((l, k) => (l + hi[k]) / 2);
  // The zoom scales the view about its aim; a few rounds settle a
  // perspective view, whose scale varies with depth.
  for (let round = 0; round < 4; ++round) {
    applyView();
    let extent = 0;
    for (const item of items) {
      const at = project(state.frame, item.at);
      if (at) extent = Math.max(extent, Math.abs(at[0] - Width / 2) / (Width / 2), Math.abs(at[1] - Height / 2) / (Height / 2));
    }
    if (!(extent > 1e-6)) break;
    v.zoom = Math.min(1e6, Math.max(1e-6, v.zoom * 0.8 / extent));
  }
  refresh();
}

function showFirstHint() {
  try {
    if (localStorage.getItem(HintKey)) return;
  } catch (e) { /* no storage (a file page in some browsers): show it */ }
  state.overlays.showHint('Pick a tool below the view (cRotate, cMove ...), select items by clicking their dots, then drag '
    + 'one of the tool\'s handles: it lights up under the pointer. Shift constrains; right drag orbits, wheel zooms.',
  () => { try { localStorage.setItem(HintKey, '1'); } catch (e) { /* kept for this visit only */ } });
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
  state.overlays = new Overlays($('view'));
  state.itemList = new ItemList($('items'), (item) => select(item, true));
  state.examples = examples();
  const chooser = $('example');
  for (const e of state.examples) {
    const option = document.createElement('option');
    option.value = e.name;
    option.textContent = e.scene ? `${e.name} (scene)` : e.name;
    chooser.appendChild(option);
  }
  chooser.addEventListener('change', () => chooseExample(chooser.value));
  // A scene the script door's script loaded is named so.
  if (state.host.sceneFile()) {
    showSceneName();
    showChooser(null);
  }
  buildButtons();
  viewsFromScene();
  const canvas = state.viewport.canvas;
  canvas.addEventListener('pointerdown', onPointerDown);
  canvas.addEventListener('pointermove', onPointerMove);
  canvas.addEventListener('pointerup', onPointerUp);
  canvas.addEventListener('pointercancel', onPointerUp);
  canvas.addEventListener('lostpointercapture', onPointerUp);
  canvas.addEventListener('pointerleave', () => hover(null));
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
    const before = state.host.sceneFile();
    runOnScene($('statement').value);
    if (state.host.sceneFile() !== before) sceneOpened();
    refresh();
  });
  $('show-log').addEventListener('change', (e) => state.log.setHidden(!e.target.checked));
  $('download-log').addEventListener('click', downloadLog);
  $('reset').addEventListener('click', () => {
    state.host.reset();
    state.log.clear();
    $('panel').textContent = '';
    showSceneName();
    showChooser('');
    viewsFromScene();
    refresh();
  });
  $('frame-all').addEventListener('click', frameAll);
  refresh();
  showFirstHint();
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
