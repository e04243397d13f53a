// The playground in headless chromium (puppeteer-core), against the native
// build of qxhost:
//   - every script of tests/ and examples/ that the page can run goes
//     through its script door (?script=TEXT) and must give the native
//     build's exit status, event log and standard error, numbers within
//     the allowance the Windows stage makes for their last bits;
//   - a real mouse drag on the rotate tool's ring, eighteen steps with
//     Shift, keys what the native script with the same handle keys;
//   - each panel command's form, filled and confirmed, logs what the
//     native script with the same panel statements logs;
//   - a screenshot of each tool during a drag (OUT/tool-NAME.png);
//   - a scene file chosen in the page, edited and downloaded, is the file
//     the native build saves;
//   - 600 items dragged: the whole log's key lines the native script's, the
//     log view its last lines (or hidden), the item list to its last item,
//     a text of megabytes run;
//   - the page opened from the disk (file://) runs;
//   - an orbit and a zoom draw what a full read of the scene draws;
//   - the benchmark page runs (its figures come from scripts/bench --web);
//   - a scene of 100,000 items runs through the script door as natively.
// The page is served from 127.0.0.1 by this process, on a free port, for
// the length of the run.
//
// usage: node playground-test.mjs PLAYGROUND NATIVE_BUILD SOURCE OUT
// (QX_NPM: the folder whose node_modules hold puppeteer-core)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { openBrowser } from './browser.mjs';
import { compareOutputs } from './compare.mjs';
import { rigScript } from '../../bench/web/interactive.mjs';

const [playground, nativeBuild, source, out] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!out) {
  console.error('usage: node playground-test.mjs PLAYGROUND NATIVE_BUILD SOURCE OUT');
  process.exit(2);
}
fs.mkdirSync(out, { recursive: true });

let failures = 0;
const fail = (what) => {
  failures += 1;
  console.error(`FAIL ${what}`);
};

// --- the scripts ----------------------------------------------------------
function header(text, key) {
  const line = text.split(/\r?\n/).find((l) => l.startsWith(`# ${key}: `));
  return line ? line.slice(key.length + 4) : '';
}

function scripts() {
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory() && entry.name !== 'fuzz') walk(full);
      else if (entry.isFile() && entry.name.endsWith('.qxs')) found.push(full);
    }
  };
  walk(path.join(source, 'tests'));
  walk(path.join(source, 'examples'));
  return found;
}

// How the page runs a script, from its "# args:" line: {module, build}, or
// {skip: why} for what a page cannot do (other module files, --quiet).
function pageRun(args) {
  const words = args.split(/\s+/).filter(Boolean);
  const run = { module: true, build: 4095 };
  for (let i = 0; i < words.length; ++i) {
    const w = words[i];
    if (w === '--no-module') run.module = false;
    else if (w === '--module' && words[i + 1] === '@BUILD@/QX_cRotate.p') ++i;
    else if (w === '--build') run.build = Number(words[++i]);
    else return { skip: `runs with ${args}` };
  }
  return run;
}

// The native build's run of `text` as script.qxs, in a folder where
// examples/ is the project's.
function nativeRun(text, run, work) {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  fs.symlinkSync(path.join(source, 'examples'), path.join(work, 'examples'));
  fs.writeFileSync(path.join(work, 'script.qxs'), text);
  const args = run.module ? ['--module', path.join(nativeBuild, 'QX_cRotate.p')] : ['--no-module'];
  args.push('--build', String(run.build), 'script.qxs');
  const result = spawnSync(path.join(nativeBuild, 'qxhost'), args, { cwd: work, encoding: 'latin1', timeout: 120000 });
  return { status: result.status, log: result.stdout, error: result.stderr };
}

async function doorRun(page, base, text, run) {
  let url = `${base}/index.html?script=${encodeURIComponent(text)}`;
  if (!run.module) url += '&module=none';
  if (run.build !== 4095) url += `&build=${run.build}`;
  await page.goto(url);
  await page.waitForSelector('body[data-qx-status]', { timeout: 60000 });
  return page.evaluate(() => ({
    status: Number(document.body.dataset.qxStatus),
    log: window.qx.logText(),
    error: document.getElementById('qx-error').textContent,
  }));
}

async function goldenScripts(browser, base) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => fail(`page error: ${e.message}`));
  let ran = 0;
  for (const file of scripts()) {
    const name = path.relative(source, file);
    let text = fs.readFileSync(file, 'latin1');
    const run = pageRun(header(text, 'args'));
    if (run.skip) {
      console.log(`skip ${name}: ${run.skip}`);
      continue;
    }
    // An example with a scene of its name starts from it, as scripts/demo runs it.
    const scene = file.replace(/\.qxs$/, '.lws');
    if (name.startsWith('examples/') && fs.existsSync(scene)) text = `load "examples/${path.basename(scene)}"\n${text}`;
    const native = nativeRun(text, run, path.join(out, 'native', name.replace(/[^A-Za-z0-9]/g, '_')));
    const web = await doorRun(page, base, text, run);
    const problems = [];
    if (web.status !== native.status) problems.push(`status ${web.status}, native ${native.status}`);
    const log = compareOutputs(native.log, web.log);
    if (log) problems.push(`event log: ${log}`);
    const error = compareOutputs(native.error, web.error);
    if (error) problems.push(`standard error: ${error}`);
    if (problems.length) fail(`${name}: ${problems.join('; ')}`);
    else console.log(`ok ${name} (${native.log.split('\n').length - 1} log lines, status ${native.status})`);
    ran += 1;
  }
  if (ran < 20) fail(`only ${ran} scripts ran through the script door`);
  await page.close();
}

// --- the interactive page ---------------------------------------------------
async function openPage(browser, base) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => fail(`page error: ${e.message}`));
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(`${base}/index.html`);
  await page.waitForSelector('body[data-qx-ready]', { timeout: 60000 });
  return page;
}

// Types statements into the page's statement box and runs them, one a line.
async function typeStatements(page, lines) {
  for (const line of lines) {
    await page.$eval('#statement', (input, value) => { input.value = value; }, line);
    await page.click('#statements button');
  }
}

async function pageLog(page) {
  return page.evaluate(() => window.qx.logText());
}

// The pixel of the canvas where handle `h` of the active tool projects.
async function handlePixel(page, h) {
  return page.evaluate((h) => window.qx.handlePixel(h), h);
}

// A handle of the range [first, last) that lies farthest from every other
// handle on the picture, so the pointer finds it and no other.
async function clearHandle(page, first, last) {
  return page.evaluate((first, last) => {
    const tool = window.qx.host.tool(0);
    const at = tool.handles.map((p, h) => p && window.qx.handlePixel(h));
    let best = null;
    for (let h = first; h < last; ++h) {
      if (!at[h]) continue;
      let nearest = Infinity;
      at.forEach((q, k) => { if (q && k !== h) nearest = Math.min(nearest, Math.hypot(q[0] - at[h][0], q[1] - at[h][1])); });
      if (at[h][0] > 60 && at[h][0] < 580 && at[h][1] > 60 && at[h][1] < 420 && (!best || nearest > best.nearest))
        best = { h, nearest };
    }
    return best.h;
  }, first, last);
}

async function canvasOrigin(page) {
  return page.$eval('#qx-canvas', (c) => { const r = c.getBoundingClientRect(); return [r.left, r.top]; });
}

// Drags from handle `h` by `steps` moves of (dx, dy) pixels; the wheel
// turned after step `wheel` when given; a screenshot at the end while the
// button is still down when `shot` names a file.
async function drag(page, h, steps, dx, dy, { shift = false, shot = null, wheel = null } = {}) {
  const [ox, oy] = await canvasOrigin(page);
  const [x, y] = (await handlePixel(page, h)).map(Math.round);
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.move(ox + x, oy + y);
  await page.mouse.down();
  for (let i = 1; i <= steps; ++i) {
    await page.mouse.move(ox + x + i * dx, oy + y + i * dy);
    if (i === wheel) await page.mouse.wheel({ deltaY: -100 });
  }
  if (shot) {
    await new Promise((r) => setTimeout(r, 100));
    await page.screenshot({ path: shot, clip: { x: ox, y: oy, width: 640, height: 480 } });
  }
  await page.mouse.up();
  if (shift) await page.keyboard.up('Shift');
  return page.evaluate(() => window.qx.lastDrag);
}

function keyedLines(log) {
  return log.split('\n').filter((l) => l.startsWith('keyed ')).join('\n') + '\n';
}

// The statement a native script plays for step `i` of a drag by (dx, dy)
// pixels a step: the rotate tool takes the drag position counted from the
// press, the move and scale tools the world displacement along the view's
// right and up: a pixel's size, in a perspective view at the handle `at`'s
// depth.
function nativeStep(tool, h, frame, i, dx, dy, at = null) {
  if (tool === 'QX_cRotate') return `adjust ${h} at ${i * dx} ${i * dy}`;
  const size = frame.perspective ? Math.hypot(...[0, 1, 2].map((k) => at[k] - frame.eye[k])) / frame.focal : frame.pixel;
  const d = [0, 1, 2].map((k) => (i * dx * frame.right[k] - i * dy * frame.up[k]) * size);
  return `adjust ${h} by ${d.map((v) => +v.toPrecision(12)).join(' ')}`;
}

// Every tool dragged in every direction in the top view, one with Shift:
// the keys are the native script's for the same drags, first step
// included (a first step that went one way whatever the pointer did would
// show here). One drag turns the wheel halfway: the pixel keeps the size it
// had at the press, as in the native script.
const DragTools = ['QX_cRotate', 'QX_cMove', 'QX_vMove', 'QX_sMove'];
const DragMoves = [
  { dx: 3, dy: 0 }, { dx: -3, dy: 0, shift: true }, { dx: 0, dy: -2 }, { dx: 0, dy: 2 }, { dx: -2, dy: 1 },
  { dx: 2, dy: 1, wheel: 2 },
];

async function toolDrags(browser, base) {
  const setup = ['null A', 'position A 1 0 0.5', 'null Middle', 'position Middle 0.2 0 0', 'null C parent A',
    'position C 0.3 0 0', 'select Middle A C'];
  // The move tool once more in the perspective view, where a pixel's size
  // depends on the handle's depth.
  for (const [tool, view] of [...DragTools.map((t) => [t, 'top']), ['QX_cMove', 'perspective']]) {
    const page = await openPage(browser, base);
    await typeStatements(page, setup);
    await page.click(`#views button[data-view="${view}"]`);
    await page.click(`#tools button[data-server="${tool}"]`);
    const count = await page.evaluate(() => window.qx.host.tool(0).count);
    // The rotate tool's ring 1 (handles 40-79) turns about Y, which the top view sees whole.
    const [first, last] = tool === 'QX_cRotate' ? [40, 80] : [0, count];
    const native = [...setup, `tool ${tool}`];
    const problems = [];
    for (const move of DragMoves) {
      const h = await clearHandle(page, first, last);
      const frame = await page.evaluate(() => window.qx.frame);
      const at = await page.evaluate((h) => window.qx.host.tool(0).handles[h], h);
      const steps = 4;
      const played = await drag(page, h, steps, move.dx, move.dy, { shift: move.shift, wheel: move.wheel });
      if (!played || played.handle !== h || played.steps !== steps || played.constrain !== Boolean(move.shift))
        problems.push(`a drag by ${move.dx},${move.dy} played ${JSON.stringify(played)}, not ${steps} steps on handle ${h}`);
      native.push(move.shift ? 'down constrain' : 'down');
      for (let i = 1; i <= steps; ++i) native.push(nativeStep(tool, h, frame, i, move.dx, move.dy, at));
      native.push('drop', `tool ${tool}`);
    }
    const printKeys = ['print keys A', 'print keys Middle', 'print keys C'];
    await typeStatements(page, printKeys);
    const web = keyedLines(await page.evaluate(() => window.qx.logText()));
    const run = nativeRun([...native, ...printKeys, ''].join('\n'), { module: true, build: 4095 },
      path.join(out, 'native', `drag-${tool}-${view}`));
    const difference = compareOutputs(keyedLines(run.log), web);
    if (difference) problems.push(`the keys differ from the native script's: ${difference}`);
    if (web.split('\n').length < 4) problems.push('the drags keyed nothing');
    if (problems.length) fail(`${tool} drags in the ${view} view: ${problems.join('; ')}`);
    else console.log(`ok ${tool}: ${DragMoves.length} drags in every direction in the ${view} view, keys as the native script's`);
    await page.close();
  }
}

// A finger drags as the mouse does (pointer events, touch alike): the move
// tool pushed by touch keys what the native drag to the same place keys.
// Touch moves may come together, so only the last place is compared.
async function touchDrag(browser, base) {
  const page = await openPage(browser, base);
  await page.setViewport({ width: 1280, height: 900, hasTouch: true });
  const setup = ['null A', 'position A 1 0 0.5', 'select A'];
  await typeStatements(page, setup);
  await page.click('#views button[data-view="top"]');
  await page.click('#tools button[data-server="QX_cMove"]');
  const h = await clearHandle(page, 0, await page.evaluate(() => window.qx.host.tool(0).count));
  const frame = await page.evaluate(() => window.qx.frame);
  const [ox, oy] = await canvasOrigin(page);
  const [x, y] = (await handlePixel(page, h)).map(Math.round);
  await page.touchscreen.touchStart(ox + x, oy + y);
  for (let i = 1; i <= 4; ++i) await page.touchscreen.touchMove(ox + x - 3 * i, oy + y + 2 * i);
  await page.touchscreen.touchEnd();
  const played = await page.evaluate(() => window.qx.lastDrag);
  await typeStatements(page, ['print keys A']);
  const web = keyedLines(await page.evaluate(() => window.qx.logText()));
  const native = nativeRun([...setup, 'tool QX_cMove', 'down', nativeStep('QX_cMove', h, frame, 4, -3, 2), 'drop', 'print keys A', '']
    .join('\n'), { module: true, build: 4095 }, path.join(out, 'native', 'touch'));
  const difference = compareOutputs(keyedLines(native.log), web);
  if (!played || played.handle !== h || !(played.steps >= 1) || difference)
    fail(`touch drag: played ${JSON.stringify(played)}; ${difference}`);
  else console.log(`ok a touch drag on handle ${h} keys as the native drag (${played.steps} steps)`);
  await page.close();
}

// Each panel command: its form filled and confirmed gives the native log
// of the same statements with the panel actions queued. `set` types into
// fields, `choose` picks a choice's item by its text, `press` presses
// buttons, `shows` is what fields show after that; `refuse` is typed first
// and must be refused with the form kept, before `set` mends it.
const RotateSetup = ['null PathNo', 'key PathNo position.x 0 1', 'key PathNo position.x 1 1', 'select PathNo'];
const PanelCases = [
  { server: 'QX_TargetPos', setup: ['null Eye', 'select Eye'], set: { Z: '5' } },
  { server: 'QX_RotatePos', setup: RotateSetup, set: { Frame: '0', '-': '10', H: '90' }, choose: { padKey: 'All', '': 'World' },
    press: ['Key'], shows: { padKey: '1', '': '1' }, choices: { padKey: ['No', 'All', 'StEd'], '': ['Parent', 'World'] } },
  // A button's callback fills the fields: the form shows it before OK.
  { server: 'QX_TargetPos', setup: ['null Source', 'position Source 7 8 9', 'select Source', 'run QX_vCopy_MemVec', 'null Eye',
    'select Eye'], set: {}, press: ['vec'], shows: { X: '7', Y: '8', Z: '9' } },
  { server: 'QX_AlignPos', setup: ['null First', 'position First 6 0 0', 'null Middle', 'position Middle 1 2 3', 'null Last',
    'select First Middle Last'], choose: { mode: '2:Equal' }, choices: { mode: ['1:Near', '2:Equal', '3:Step'] } },
  { server: 'QX_RotatePos', setup: RotateSetup, refuse: { H: 'abc', X: '2' }, set: { H: '90' } },
  // Numbers past what a double holds, which the host refuses as it reads them.
  { server: 'QX_RotatePos', setup: RotateSetup, refuse: { H: '1e400' }, set: { H: '90' } },
  { server: 'QX_RotatePos', setup: RotateSetup, refuse: { B: '-1e-400' }, set: { B: '5' } },
];

// An int field takes what the host's `panel set` takes: whole numbers up
// to 2147483647 either way. No panel of the module has one, so the form's
// rule is checked alone, from the page's own module.
async function intFields() {
  const { refusal } = await import(pathToFileURL(path.join(playground, 'panels.js')).href);
  const cases = [['2147483647', true], ['-2147483647', true], ['+12', true], ['2147483648', false], ['-2147483648', false],
    ['99999999999999999999', false], ['1.5', false]];
  const wrong = typeof refusal !== 'function' ? ['(no rule)']
    : cases.filter(([value, taken]) => (refusal('IntControl', value) === '') !== taken).map(([value]) => value);
  if (wrong.length) fail(`an int field takes or refuses, unlike the host: ${wrong.join(', ')}`);
  else console.log('ok an int field refuses what the host refuses, past 2147483647 included');
}

// The `panel control` lines of a log: [{kind, label}], labels unquoted.
function panelControls(log) {
  const unquote = (t) => t.replace(/\\x([0-9A-Fa-f]{2})|\\(.)/g, (_, hex, ch) => (hex ? String.fromCharCode(parseInt(hex, 16)) : ch));
  return [...log.matchAll(/^panel control (\w+) "((?:[^"\\]|\\.)*)"/gm)].map((m) => ({ kind: m[1], label: unquote(m[2]) }));
}

// The form's controls: data-label, value, options, box and aria-invalid of each.
async function formControls(page) {
  return page.evaluate(() => [...document.querySelectorAll('form.panel-form .control')].map((row) => {
    const e = row.querySelector('[data-label]');
    const r = row.getBoundingClientRect();
    return {
      kind: row.classList[1], label: e ? e.dataset.label : null, value: e && 'value' in e ? e.value : null,
      options: e && e.tagName === 'SELECT' ? [...e.options].map((o) => o.textContent) : null,
      invalid: e ? e.getAttribute('aria-invalid') : null, box: [r.left, r.top, r.width, r.height],
    };
  }));
}

async function typeInto(page, label, value) {
  const input = await page.evaluateHandle((label) =>
    [...document.querySelectorAll('form.panel-form input')].find((i) => i.dataset.label === label), label);
  await input.click({ clickCount: 3 });
  await input.type(value);
  await page.evaluate((i) => i.dispatchEvent(new Event('change')), input);
}

// Two controls of a form whose boxes overlap, or '' (a border is a line
// across and may pass under others).
function overlap(controls) {
  const boxes = controls.filter((c) => c.kind !== 'BorderControl' && c.box[2] > 0);
  for (let i = 0; i < boxes.length; ++i)
    for (let j = i + 1; j < boxes.length; ++j) {
      const [a, b] = [boxes[i].box, boxes[j].box];
      if (a[0] + 1 < b[0] + b[2] && b[0] + 1 < a[0] + a[2] && a[1] + 1 < b[1] + b[3] && b[1] + 1 < a[1] + a[3])
        return `"${boxes[i].label}" and "${boxes[j].label}"`;
    }
  return '';
}

async function panels(browser, base) {
  for (const c of PanelCases) {
    const page = await openPage(browser, base);
    const problems = [];
    await typeStatements(page, c.setup);
    await page.click(`#commands button[data-server="${c.server}"]`);
    await page.waitForSelector(`form.panel-form[data-server="${c.server}"]`, { timeout: 10000 });
    // The form's controls are the panel's, labelled as the module labels them.
    const opened = nativeRun([...c.setup, 'panel cancel', `run ${c.server}`, ''].join('\n'), { module: true, build: 4095 },
      path.join(out, 'native', `${c.server}-open`));
    const expected = panelControls(opened.log);
    const shown = await formControls(page);
    if (JSON.stringify(shown.map((s) => [s.kind, s.label])) !== JSON.stringify(expected.map((e) => [e.kind, e.label])))
      problems.push(`the form's controls ${JSON.stringify(shown.map((s) => [s.kind, s.label]))} are not the panel's ${JSON.stringify(expected)}`);
    const clash = overlap(shown);
    if (clash) problems.push(`the controls ${clash} overlap`);
    for (const [label, items] of Object.entries(c.choices || {})) {
      const control = shown.find((s) => s.label === label && s.options);
      if (!control || JSON.stringify(control.options) !== JSON.stringify(items))
        problems.push(`the choice "${label}" offers ${JSON.stringify(control && control.options)}, not ${JSON.stringify(items)}`);
    }
    // The form sets what was edited in the order first edited, before the first press.
    const edits = new Map();
    if (c.refuse) {
      for (const [label, value] of Object.entries(c.refuse)) await typeInto(page, label, value);
      await page.click('#qx-panel-confirm');
      const after = await formControls(page);
      const message = await page.$eval('form.panel-form .panel-problem', (e) => e.textContent).catch(() => null);
      const bad = Object.keys(c.refuse)[0];
      if (message === null) problems.push('a refused value closed the form');
      else {
        if (after.find((a) => a.label === bad).invalid !== 'true') problems.push(`the refused field ${bad} is not marked`);
        if (!message.startsWith(`${bad}:`)) problems.push(`the message "${message}" does not name ${bad}`);
        for (const [label, value] of Object.entries(c.refuse))
          if (after.find((a) => a.label === label).value !== value) problems.push(`the typed ${label} was not kept`);
      }
      if ((await pageLog(page)).includes('panel ')) problems.push('a refused form played its panel');
      for (const [label, value] of Object.entries(c.refuse)) edits.set(label, value);
      if (message === null) {
        fail(`${c.server} form: ${problems.join('; ')}`);
        await page.close();
        continue;
      }
    }
    for (const [label, value] of Object.entries(c.set || {})) {
      await typeInto(page, label, value);
      edits.set(label, value);
    }
    for (const [label, text] of Object.entries(c.choose || {})) {
      const index = await page.evaluate((label, text) => {
        const select = [...document.querySelectorAll('form.panel-form select')].find((e) => e.dataset.label === label);
        return [...select.options].findIndex((o) => o.textContent === text);
      }, label, text);
      await page.select(`form.panel-form select[data-label="${label}"]`, String(index));
      edits.set(label, String(index));
    }
    await (await page.$('form.panel-form')).screenshot({ path: path.join(out, `panel-${c.server}.png`) });
    // A label two controls share (RotatePos's border and space choice) names
    // the first; the native script names the edited one by number.
    const name = (label) => {
      if (expected.filter((e) => e.label === label).length === 1) return `"${label}"`;
      return `#${shown.findIndex((s) => s.label === label && s.value !== null) + 1}`;
    };
    const actions = [...edits].map(([label, value]) => `panel set ${name(label)} ${value}`);
    for (const label of c.press || []) {
      const button = await page.evaluateHandle((label) =>
        [...document.querySelectorAll('form.panel-form button')].find((b) => b.dataset.label === label), label);
      await button.click();
      actions.push(`panel press ${name(label)}`);
    }
    const pressed = await formControls(page);
    for (const [label, value] of Object.entries(c.shows || {})) {
      const field = pressed.find((p) => p.label === label && p.value !== null);
      if (!field || field.value !== value) problems.push(`after ${c.press.join(', ')} the field "${label}" shows ${field && field.value}, not ${value}`);
    }
    await page.click('#qx-panel-confirm');
    const web = await pageLog(page);
    const native = nativeRun([...c.setup, ...actions, 'panel confirm', `run ${c.server}`, ''].join('\n'),
      { module: true, build: 4095 }, path.join(out, 'native', c.server));
    const difference = compareOutputs(native.log, web);
    if (difference || !web.includes('panel closed confirm')) problems.push(difference || 'not confirmed');
    if (problems.length) fail(`${c.server} form: ${problems.join('; ')}`);
    else console.log(`ok ${c.server}: the form as the panel, confirmed, the log as the native script's`);
    await page.close();
  }
}

// An open form belongs to the scene it was opened on: a scene emptied or
// loaded in its place closes it, as its OK would run the command on
// another scene.
async function panelGoesWithItsScene(browser, base) {
  const page = await openPage(browser, base);
  const open = async () => {
    await typeStatements(page, ['null Eye', 'select Eye']);
    await page.click('#commands button[data-server="QX_TargetPos"]');
    await page.waitForSelector('form.panel-form', { timeout: 10000 });
  };
  const left = [];
  await open();
  await page.click('#reset');
  if (await page.$('form.panel-form')) left.push('"Empty scene"');
  await open();
  await (await page.$('#scene-file')).uploadFile(path.join(source, 'examples', 'fence.lws'));
  await page.waitForFunction(() => document.getElementById('scene-name').textContent === 'fence.lws', { timeout: 10000 });
  if (await page.$('form.panel-form')) left.push('a scene file loaded');
  await open();
  await typeStatements(page, ['load "examples/pose.lws"']);
  if (await page.$('form.panel-form')) left.push('a typed load');
  if (left.length) fail(`a panel form stays open after ${left.join(' and ')}`);
  else console.log('ok a panel form closes when its scene goes');
  await page.close();
}

// A screenshot of each tool during a drag.
async function toolShots(browser, base) {
  const cases = [
    { server: 'QX_cRotate', ring: [40, 80], dx: 2, dy: 0 },
    { server: 'QX_cMove', ring: null, dx: 3, dy: -2 },
    { server: 'QX_vMove', ring: null, dx: 3, dy: 1 },
    { server: 'QX_sMove', ring: null, dx: 3, dy: 0 },
  ];
  for (const c of cases) {
    const page = await openPage(browser, base);
    await typeStatements(page, ['null A', 'position A 1 0 0.5', 'null B', 'position B -0.5 0.3 0', 'null C parent A',
      'position C 0.3 0 0', 'select A B C']);
    await page.click(`#tools button[data-server="${c.server}"]`);
    const count = await page.evaluate(() => window.qx.host.tool(0).count);
    const h = c.ring ? await clearHandle(page, ...c.ring) : await clearHandle(page, 0, count);
    const shot = path.join(out, `tool-${c.server}.png`);
    await drag(page, h, 10, c.dx, c.dy, { shot });
    const size = fs.statSync(shot).size;
    // A blank 640 x 480 picture of one colour compresses to about 2 KB.
    if (size < 5000) fail(`${c.server}: the screenshot ${shot} looks blank (${size} bytes)`);
    else console.log(`ok ${c.server}: screenshot during a drag, ${shot}`);
    await page.close();
  }
}

// A new folder that the page's downloads go to.
async function downloadFolder(page, prefix) {
  const folder = fs.mkdtempSync(path.join(out, prefix));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  return folder;
}

// "Download scene" pressed: the path where the file `name` comes (within
// ten seconds), whether it came or not.
async function download(page, folder, name) {
  await page.click('#download');
  const file = path.join(folder, name);
  for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 100));
  return file;
}

// A scene file chosen in the page loads; "Download scene" gives, under the
// file's own name, the file the native build saves after the same
// statements (its view lines as the file had them). A file that does not
// load leaves the open scene and its name, and the message names the file
// as the person chose it.
async function sceneInAndOut(browser, base) {
  const page = await openPage(browser, base);
  const problems = [];
  const downloads = await downloadFolder(page, 'downloads-');
  const input = await page.$('#scene-file');
  await input.uploadFile(path.join(source, 'examples', 'fence.lws'));
  await page.waitForFunction(() => document.getElementById('scene-name').textContent === 'fence.lws', { timeout: 10000 });
  // Looking about moves the page's view, which the file does not keep.
  await page.click('#views button[data-view="top"]');
  await page.click('#frame-all');
  // "Frame all" brings every item into the view and spreads them over it.
  const framed = await page.evaluate(() => {
    const at = window.qx.scene.items.map((i) => window.qx.project(window.qx.frame, i.at));
    const inside = at.every((p) => p && p[0] >= 0 && p[0] <= 640 && p[1] >= 0 && p[1] <= 480);
    const xs = at.map((p) => p[0]), ys = at.map((p) => p[1]);
    return { inside, spread: Math.max((Math.max(...xs) - Math.min(...xs)) / 640, (Math.max(...ys) - Math.min(...ys)) / 480) };
  });
  if (!framed.inside || framed.spread < 0.5) problems.push(`"Frame all" left ${JSON.stringify(framed)}`);
  const broken = path.join(downloads, 'broken fence.lws');
  fs.writeFileSync(broken, 'LWSC\n3\n\nLoadObjectLayer\n');
  await input.uploadFile(broken);
  await page.waitForFunction(() => document.getElementById('qx-error').textContent !== '', { timeout: 10000 });
  const error = await page.$eval('#qx-error', (e) => e.textContent);
  if (!error.includes('broken fence.lws') || /page:|\/scenes\//.test(error)) problems.push(`the failed load says "${error}"`);
  const name = await page.$eval('#scene-name', (e) => e.textContent);
  if (name !== 'fence.lws') problems.push(`after a failed load the page names the scene ${name}`);
  fs.rmSync(broken);
  const edits = ['select Post1', 'position Post1 0.5 0 0.25'];
  await typeStatements(page, edits);
  const file = await download(page, downloads, 'fence.lws');
  const native = path.join(out, 'native', 'download');
  const run = nativeRun([`load "examples/fence.lws"`, ...edits, 'save "out.lws"', ''].join('\n'), { module: true, build: 4095 }, native);
  if (run.status !== 0) problems.push(`the native run failed: ${run.error}`);
  else if (!fs.existsSync(file)) problems.push(`no download named fence.lws came (${fs.readdirSync(downloads).join(', ')})`);
  else if (!fs.readFileSync(file).equals(fs.readFileSync(path.join(native, 'out.lws')))) problems.push(`${file} is not what the native build saves`);
  if (problems.length) fail(`scene file: ${problems.join('; ')}`);
  else console.log('ok scene file: loaded, a broken one refused, edited and downloaded under its name as the native build saves it');
  fs.rmSync(downloads, { recursive: true, force: true });
  await page.close();
}

// The example chooser names the example only while its scene is open: once
// a scene file, a typed `load` or the empty scene takes its place, picking
// the example again loads it (a select fires no change for the option it
// shows). A typed `load` names the page's scene, and so its download.
async function sceneChooser(browser, base) {
  const page = await openPage(browser, base);
  const problems = [];
  const downloads = await downloadFolder(page, 'chooser-');
  const shown = () => page.evaluate(() => ({ example: document.getElementById('example').value,
    name: document.getElementById('scene-name').textContent, items: window.qx.scene.items.length }));
  const opened = [
    ['a scene file', async () => {
      await (await page.$('#scene-file')).uploadFile(path.join(source, 'examples', 'paths.lws'));
      await page.waitForFunction(() => document.getElementById('scene-name').textContent === 'paths.lws', { timeout: 10000 });
    }, 'paths.lws'],
    ['a typed load', () => typeStatements(page, ['load "examples/pose.lws"']), 'pose.lws'],
    ['"Empty scene"', () => page.click('#reset'), 'scene.lws'],
  ];
  for (const [what, open, name] of opened) {
    await page.select('#example', 'fence');
    const example = await shown();
    await open();
    const after = await shown();
    if (after.example === 'fence') problems.push(`after ${what} the chooser still shows fence`);
    if (after.name !== name) problems.push(`after ${what} the page names the scene ${after.name}, not ${name}`);
    await page.select('#example', 'fence');
    const again = await shown();
    if (again.name !== 'fence.lws' || again.items !== example.items) problems.push(`fence picked after ${what}: ${JSON.stringify(again)}`);
  }
  // A download after a typed load is that scene under its name, as loaded.
  await typeStatements(page, ['load "examples/pose.lws"']);
  const file = await download(page, downloads, 'pose.lws');
  if (!fs.existsSync(file)) problems.push(`after a typed load the download is ${fs.readdirSync(downloads).join(', ')}`);
  else if (!fs.readFileSync(file).equals(fs.readFileSync(path.join(source, 'examples', 'pose.lws'))))
    problems.push('the download after a typed load is not the scene it loaded');
  // So does a scene the script door's script loaded.
  const door = await browser.newPage();
  await door.goto(`${base}/index.html#script=${encodeURIComponent('load "examples/pose.lws"\n')}`);
  await door.waitForSelector('body[data-qx-ready]', { timeout: 60000 });
  const doorName = await door.$eval('#scene-name', (e) => e.textContent);
  if (doorName !== 'pose.lws') problems.push(`after the script door loaded pose.lws the page names the scene ${doorName}`);
  await door.close();
  if (problems.length) fail(`the example chooser and the scene's name: ${problems.join('; ')}`);
  else console.log('ok the chooser lets go of an example whose scene is gone; a typed load names the scene and its download');
  fs.rmSync(downloads, { recursive: true, force: true });
  await page.close();
}

// A scene of 100,000 items through the script door, as natively: the
// tool's snapshot of all of them gives about 900,000 channels a handle,
// then a drag keys the last item and the first, whose keys must be found
// again at each step (32-bit key handles once held channel records only
// below 131,072).
async function largeScene(browser, base) {
  const items = 100000;
  const lines = [];
  for (let i = 0; i < items; ++i) lines.push(`null n${i}`);
  lines.push('select match "n*"', 'tool QX_cRotate', 'down', `select n${items - 1} n0`, 'tool QX_cRotate', 'down',
    'adjust 41 at 101 100', 'adjust 41 at 102 100', 'adjust 41 at 103 100', `print keys n${items - 1}`, 'count', '');
  const text = lines.join('\n');
  const run = { module: true, build: 4095 };
  const native = nativeRun(text, run, path.join(out, 'native', 'large-scene'));
  const page = await browser.newPage();
  page.on('pageerror', (e) => fail(`large scene: page error: ${e.message}`));
  // In the fragment: 1.6 MB is too long for a request line.
  await page.goto(`${base}/index.html#script=${encodeURIComponent(text)}`);
  await page.waitForSelector('body[data-qx-status]', { timeout: 120000 });
  const web = await page.evaluate(() => ({ status: Number(document.body.dataset.qxStatus), log: window.qx.logText() }));
  await page.close();
  const problems = [];
  if (native.status !== 0) problems.push(`the native run failed (${native.status}): ${native.error}`);
  if (web.status !== native.status) problems.push(`status ${web.status}, native ${native.status}`);
  const log = compareOutputs(native.log, web.log);
  if (log) problems.push(`event log: ${log}`);
  if (!/keyed "n99999" rotation\.h/.test(web.log)) problems.push('no keys of the last item');
  if (problems.length) fail(`large scene: ${problems.join('; ')}`);
  else console.log(`ok large scene: ${items} items through the script door, the log as the native build's`);
}

// A scene past the size whose paths follow a drag (600 nulls, all
// selected): a real drag on the rotate tool keys what the native script
// keys, line for line in the whole log, while the log view shows only the
// last lines and can be hidden; the item list reaches the last item; a
// text of megabytes runs.
async function bigScene(browser, base) {
  const page = await openPage(browser, base);
  const items = 600;
  const setup = rigScript(items);
  const status = await page.evaluate((text) => window.qx.host.run(text).status, setup);
  if (status !== 0) fail(`big scene: the setup failed with status ${status}`);
  await typeStatements(page, ['frame 0']);
  await page.click('#tools button[data-server="QX_cRotate"]');
  const h = await clearHandle(page, 40, 80);
  const played = await drag(page, h, 3, 1, 0);
  const steps = Array.from({ length: 3 }, (_, i) => `adjust ${h} at ${i + 1} 0`);
  const native = nativeRun(`${setup}tool QX_cRotate\ndown\n${steps.join('\n')}\n`, { module: true, build: 4095 },
    path.join(out, 'native', 'big-drag'));
  const keyLines = (log) => log.split('\n').filter((l) => l.startsWith('key ')).join('\n');
  const whole = await page.evaluate(() => window.qx.logText());
  const difference = compareOutputs(keyLines(native.log), keyLines(whole));
  if (played.steps !== 3 || difference || keyLines(whole).split('\n').length !== 3 * 6 * items)
    fail(`big scene: the drag's key lines differ from the native script's: ${difference || `${played.steps} steps`}`);
  else console.log(`ok big scene: ${items} items dragged, the whole log's ${3 * 6 * items} key lines as the native script's`);

  // The view shows the log's last lines; hidden, it shows nothing.
  await page.evaluate(() => new Promise(requestAnimationFrame));
  const view = await page.evaluate(() => ({ shown: document.getElementById('qx-log').textContent,
    note: document.getElementById('qx-log-note').textContent }));
  const lines = whole.split('\n').slice(0, -1);
  if (view.shown !== `${lines.slice(-200).join('\n')}\n` || !view.note.includes(`${lines.length.toLocaleString('en')} lines`))
    fail(`big scene: the log view does not show the last 200 of ${lines.length} lines (note: ${view.note})`);
  await page.click('#show-log');
  if (!(await page.$eval('#qx-log', (e) => e.hidden))) fail('big scene: the log does not hide');
  await page.click('#show-log');

  // The list's last row, scrolled to, toggles the last item.
  await page.$eval('#items', (list) => { list.scrollTop = list.scrollHeight; });
  const last = await page.waitForFunction((name) => [...document.querySelectorAll('#items label')]
    .find((l) => l.textContent.trim() === name), { timeout: 5000 }, `N${items - 1}`).catch(() => null);
  if (!last) fail(`big scene: the item list does not reach N${items - 1}`);
  else {
    await (await last.$('input')).click();
    const selected = await page.evaluate((name) => window.qx.scene.items.find((i) => i.name === name).selected, `N${items - 1}`);
    if (selected) fail('big scene: the last row of the item list does not toggle its item');
    else console.log(`ok big scene: the item list reaches N${items - 1} and toggles it`);
  }

  // A text far past the stack's size (a long pasted or loaded script).
  const long = `${'# a comment line that makes the text long\n'.repeat(50000)}null Long\n`;
  const ran = await page.evaluate((text) => window.qx.host.run(text).status, long);
  if (ran !== 0) fail(`big scene: a text of ${long.length} bytes ran with status ${ran}`);
  else console.log(`ok big scene: a text of ${(long.length / 1e6).toFixed(1)} MB runs`);
  await page.close();
}

// Before the press the handle under the pointer lights up; a press that
// misses every handle plays nothing and says so on the view, as the tool's
// own messages show there.
async function pointerHints(browser, base) {
  const page = await openPage(browser, base);
  const problems = [];
  await typeStatements(page, ['null A', 'position A 1 0 0', 'select A']);
  await page.click('#tools button[data-server="QX_cMove"]');
  const said = await page.$eval('#qx-view-message', (e) => e.textContent);
  if (!said.includes('World Coord Mode')) problems.push(`picking the tool shows "${said}" on the view, not its message`);
  const [ox, oy] = await canvasOrigin(page);
  const h = await clearHandle(page, 0, await page.evaluate(() => window.qx.host.tool(0).count));
  const [x, y] = await handlePixel(page, h);
  await page.mouse.move(ox + x, oy + y);
  const lit = await page.$eval('.hover-mark', (e) => !e.hidden);
  if (!lit) problems.push('the handle under the pointer is not lit');
  const before = await page.evaluate(() => window.qx.logText());
  await page.mouse.move(ox + 5, oy + 470);
  await page.mouse.down();
  await page.mouse.move(ox + 25, oy + 460);
  await page.mouse.up();
  const after = await page.evaluate(() => window.qx.logText());
  const message = await page.$eval('#qx-view-message', (e) => e.textContent);
  if (after !== before) problems.push(`a press beside every handle played: ${after.slice(before.length)}`);
  if (!/no handle/i.test(message)) problems.push(`a missed press says "${message}"`);
  if (problems.length) fail(`pointer hints: ${problems.join('; ')}`);
  else console.log('ok the handle under the pointer lights up; a missed press says so; the tool speaks on the view');
  await page.close();
}

// The first-run hint lies over the top of the view: a handle under it
// lights up and drags as anywhere else.
async function underTheHint(browser, base) {
  const page = await openPage(browser, base);
  await typeStatements(page, ['null A', 'position A 0 0 1.9', 'select A']);
  await page.click('#views button[data-view="top"]');
  await page.click('#tools button[data-server="QX_cMove"]');
  const [ox, oy] = await canvasOrigin(page);
  const hint = await page.$eval('.first-hint', (e) => (e.hidden ? null : e.getBoundingClientRect().bottom));
  const h = await page.evaluate(() => window.qx.host.tool(0).handles.findIndex((p, h) => p && window.qx.handlePixel(h)[1] > 10));
  const [x, y] = (await handlePixel(page, h)).map(Math.round);
  await page.mouse.move(ox + x, oy + y);
  const lit = await page.$eval('.hover-mark', (e) => !e.hidden);
  await page.mouse.down();
  for (let i = 1; i <= 3; ++i) await page.mouse.move(ox + x + 3 * i, oy + y);
  await page.mouse.up();
  const played = await page.evaluate(() => window.qx.lastDrag);
  if (hint === null || oy + y >= hint) fail(`the first-run hint test: the handle at ${y} is not under the hint (${hint})`);
  else if (!lit || !played || played.steps !== 3) fail(`a handle under the first-run hint: lit ${lit}, dragged ${JSON.stringify(played)}`);
  else console.log('ok a handle under the first-run hint lights up and drags');
  await page.close();
}

// Item labels stay on their side of the dot during a drag (items turning
// about each other would make them hop from side to side otherwise), and
// the labels, the keys' among them (four at frame 0, of one text), overlap
// none of each other by the page's own boxes.
async function labelsStayPut(browser, base) {
  const page = await openPage(browser, base);
  await typeStatements(page, ['null A', 'position A 0.3 0 0', 'null B', 'position B 0.35 0 0.05', 'null C',
    'position C 0.25 0 0.08', 'null D', 'position D 0.4 0 -0.05', 'select A B C D']);
  await page.click('#views button[data-view="top"]');
  await page.click('#tools button[data-server="QX_cRotate"]');
  const [ox, oy] = await canvasOrigin(page);
  const [x, y] = await handlePixel(page, 45);
  await page.mouse.move(ox + x, oy + y);
  await page.mouse.down();
  const sides = new Map();
  const hops = [];
  const overlaps = new Set();
  for (let i = 1; i <= 40; ++i) {
    await page.mouse.move(ox + x + 2 * i, oy + y);
    const boxes = await page.evaluate(() => [...document.querySelectorAll('#view .label:not(.tool-text)')].map((l) =>
      [l.textContent, parseFloat(l.style.left), parseFloat(l.style.top), 7 * l.textContent.length, 14]));
    boxes.forEach((a, j) => boxes.slice(j + 1).forEach((b) => {
      if (a[1] < b[1] + b[3] && b[1] < a[1] + a[3] && a[2] < b[2] + b[4] && b[2] < a[2] + a[4]) overlaps.add(`"${a[0]}" and "${b[0]}" at step ${i}`);
    }));
    const now = await page.evaluate(() => [...document.querySelectorAll('#view .label:not(.key):not(.tool-text)')].map((l) => {
      const item = window.qx.scene.items.find((it) => it.name === l.textContent.split(', ')[0]);
      const at = window.qx.project(window.qx.frame, item.at);
      return [l.textContent, Math.round(parseFloat(l.style.left) - at[0]), Math.round(parseFloat(l.style.top) - at[1])];
    }));
    for (const [text, dx, dy] of now) {
      const before = sides.get(text);
      if (before && (Math.abs(before[0] - dx) > 1 || Math.abs(before[1] - dy) > 1)) hops.push(`${text} at step ${i}`);
      sides.set(text, [dx, dy]);
    }
  }
  await page.mouse.up();
  if (hops.length || sides.size < 2 || overlaps.size)
    fail(`labels during a drag: ${sides.size} seen, moved sides: ${hops.join(', ')}; overlapping: ${[...overlaps].slice(0, 4).join(', ')}`);
  else console.log(`ok ${sides.size} labels kept their sides through a 40-step drag, and no label overlapped another`);
  await page.close();
}

// Clicks select in the order clicked (Shift adds the last), which the
// tools and commands read: the page names it so.
async function selectionOrder(browser, base) {
  const page = await openPage(browser, base);
  await typeStatements(page, ['null A', 'position A -1 0 0', 'null B', 'position B 0 0 1', 'null C', 'position C 1 0 0', 'select']);
  await page.click('#views button[data-view="top"]');
  const [ox, oy] = await canvasOrigin(page);
  const pixel = (name) => page.evaluate((name) =>
    window.qx.project(window.qx.frame, window.qx.scene.items.find((i) => i.name === name).at), name);
  const click = async (name, shift) => {
    const [x, y] = await pixel(name);
    if (shift) await page.keyboard.down('Shift');
    await page.mouse.click(ox + x, oy + y);
    if (shift) await page.keyboard.up('Shift');
  };
  await click('C', false);
  await click('A', true);
  await click('B', true);
  const shown = await page.$eval('#selection', (e) => e.textContent);
  const order = await page.evaluate(() => window.qx.scene.selection.map((id) => window.qx.scene.items.find((i) => i.id === id).name));
  if (order.join() !== 'C,A,B' || !shown.endsWith('C, A, B')) fail(`clicks on C, then A and B with Shift select ${order} ("${shown}")`);
  else console.log('ok the selection keeps the order of the clicks, and the page names it so');
  await page.close();
}

// A script too long for a server's request line runs from the fragment
// (#script=...), as natively.
async function fragmentScript(browser, base) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => fail(`page error: ${e.message}`));
  const text = `${Array.from({ length: 1000 }, (_, i) => `null Item${i}\nposition Item${i} ${i} 0 0`).join('\n')}\nprint world\n`;
  await page.goto(`${base}/index.html#script=${encodeURIComponent(text)}`);
  await page.waitForSelector('body[data-qx-status]', { timeout: 60000 });
  const web = await page.evaluate(() => ({ status: Number(document.body.dataset.qxStatus), log: window.qx.logText() }));
  const native = nativeRun(text, { module: true, build: 4095 }, path.join(out, 'native', 'fragment'));
  const difference = compareOutputs(native.log, web.log);
  if (web.status !== native.status || difference) fail(`a script in the fragment: status ${web.status}; ${difference}`);
  else console.log(`ok a ${text.length}-byte script runs from the fragment as natively`);
  // Another script in the fragment of the open page (a link edited in
  // place): the browser only moves within the page, which must run it.
  const next = 'null Next\nprint world Next\n';
  await page.goto(`${base}/index.html#script=${encodeURIComponent(next)}`);
  const ranNext = await page.waitForFunction(() => document.body.dataset.qxStatus && window.qx.logText().includes('"Next"'),
    { timeout: 20000 }).then(() => page.evaluate(() => window.qx.logText())).catch(() => null);
  const nextDifference = ranNext === null ? 'it did not run'
    : compareOutputs(nativeRun(next, { module: true, build: 4095 }, path.join(out, 'native', 'fragment-next')).log, ranNext);
  if (nextDifference) fail(`a second script in the fragment of the open page: ${nextDifference}`);
  else console.log('ok a second script in the fragment of the open page runs as natively');
  await page.close();
}

// Names beyond ASCII come through whole: an item's in the item list and
// the selection, a scene file's as the page loads it and names it.
async function names(browser, base) {
  const page = await openPage(browser, base);
  const problems = [];
  await typeStatements(page, ['null "Café Ørsted"', 'select "Café Ørsted"']);
  const shown = await page.$eval('#selection', (e) => e.textContent);
  const items = await page.$eval('#items', (e) => e.textContent);
  if (!shown.includes('Café Ørsted') || !items.includes('Café Ørsted')) problems.push(`an item shows as "${shown}", "${items}"`);
  const folder = fs.mkdtempSync(path.join(out, 'names-'));
  const file = path.join(folder, 'clôture «1».lws');
  fs.copyFileSync(path.join(source, 'examples', 'fence.lws'), file);
  await (await page.$('#scene-file')).uploadFile(file);
  await page.waitForFunction(() => document.getElementById('scene-name').textContent !== 'scene.lws'
    || document.getElementById('qx-error').textContent !== '', { timeout: 10000 });
  const loaded = await page.evaluate(() => ({ name: document.getElementById('scene-name').textContent,
    error: document.getElementById('qx-error').textContent, items: window.qx.scene.items.length }));
  if (loaded.name !== 'clôture «1».lws' || loaded.error || loaded.items < 2) problems.push(`a scene file: ${JSON.stringify(loaded)}`);
  fs.rmSync(folder, { recursive: true, force: true });
  if (problems.length) fail(`names beyond ASCII: ${problems.join('; ')}`);
  else console.log('ok names beyond ASCII show whole: an item\'s, a scene file\'s');
  await page.close();
}

// The page opened from the disk, as a double click on index.html in the
// unzipped playground opens it: it starts, lists the examples and runs one.
async function fromDisk(browser) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => fail(`page from the disk: ${e.message}`));
  await page.goto(pathToFileURL(path.join(playground, 'index.html')).href);
  await page.waitForSelector('body[data-qx-ready]', { timeout: 60000 });
  await page.select('#example', 'fence');
  const shown = await page.evaluate(() => ({
    name: document.getElementById('scene-name').textContent,
    items: window.qx.scene.items.length,
    log: window.qx.logText().split('\n').length,
    hint: !document.querySelector('.first-hint').hidden,
  }));
  if (shown.name !== 'fence.lws' || shown.items === 0 || shown.log < 3 || !shown.hint)
    fail(`the page from the disk: ${JSON.stringify(shown)}`);
  else console.log(`ok the page opens from the disk (file://): the example fence loaded, ${shown.items} items, the first-run hint shown`);
  await page.close();
}

// Orbiting, panning and zooming draw the scene read last through the new
// view without asking the host again: what they show is what a full read
// shows through the same view, pixel for pixel, labels included.
async function viewChanges(browser, base) {
  const page = await openPage(browser, base);
  await typeStatements(page, ['null A', 'key A position.x 0 1', 'key A position.x 1 -1', 'null B parent A',
    'position B 0 1 0.5', 'null C', 'position C -1 0 2', 'select A C']);
  await page.click('#tools button[data-server="QX_cRotate"]');
  const [ox, oy] = await canvasOrigin(page);
  const shown = () => page.evaluate(() => ({
    canvas: document.getElementById('qx-canvas').toDataURL(),
    labels: [...document.querySelectorAll('#view .label')].map((l) => `${l.textContent}@${l.style.left},${l.style.top}`).sort().join('|'),
  }));
  const problems = [];
  for (const [what, move] of [['orbit', async () => {
    await page.mouse.move(ox + 300, oy + 300);
    await page.mouse.down({ button: 'right' });
    for (let i = 1; i <= 4; ++i) await page.mouse.move(ox + 300 + 7 * i, oy + 300 - 3 * i);
    await page.mouse.up({ button: 'right' });
  }], ['zoom', async () => {
    await page.mouse.move(ox + 320, oy + 240);
    await page.mouse.wheel({ deltaY: 100 });
  }]]) {
    const before = await shown();
    await move();
    const moved = await shown();
    if (moved.canvas === before.canvas) problems.push(`the ${what} changed nothing`);
    await typeStatements(page, ['frame 0']);
    const read = await shown();
    if (moved.canvas !== read.canvas) problems.push(`after the ${what} the view differs from a full read's`);
    if (moved.labels !== read.labels) problems.push(`after the ${what} the labels differ: ${moved.labels} / ${read.labels}`);
  }
  if (problems.length) fail(`view changes: ${problems.join('; ')}`);
  else console.log('ok an orbit and a zoom draw what a full read draws through the same view');
  await page.close();
}

async function benchPage(browser, base) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => fail(`bench page error: ${e.message}`));
  await page.goto(`${base}/bench.html?items=200&steps=10`);
  await page.waitForSelector('body[data-qx-bench]', { timeout: 60000 });
  const result = JSON.parse(await page.$eval('body', (b) => b.dataset.qxBench));
  if (result.error || !(result.steps > 0)) fail(`bench page: ${JSON.stringify(result)}`);
  else console.log(`ok bench page runs (200 items: step ${result.moduleMedianMs} ms, with its redraw ${result.frameMedianMs} ms)`);
  await page.close();
}

// --- the run ---------------------------------------------------------------
const { browser, base, close } = await openBrowser(playground);
try {
  const only = process.env.QX_WEB_ONLY;
  if (!only || only === 'golden') await goldenScripts(browser, base);
  if (!only || only === 'drag') await toolDrags(browser, base);
  if (!only || only === 'touch') await touchDrag(browser, base);
  if (!only || only === 'panels') await intFields();
  if (!only || only === 'panels') await panels(browser, base);
  if (!only || only === 'panels') await panelGoesWithItsScene(browser, base);
  if (!only || only === 'shots') await toolShots(browser, base);
  if (!only || only === 'scene') await sceneInAndOut(browser, base);
  if (!only || only === 'scene') await sceneChooser(browser, base);
  if (!only || only === 'names') await names(browser, base);
  if (!only || only === 'pointer') await pointerHints(browser, base);
  if (!only || only === 'pointer') await underTheHint(browser, base);
  if (!only || only === 'selection') await selectionOrder(browser, base);
  if (!only || only === 'labels') await labelsStayPut(browser, base);
  if (!only || only === 'fragment') await fragmentScript(browser, base);
  if (!only || only === 'big') await bigScene(browser, base);
  if (!only || only === 'view') await viewChanges(browser, base);
  if (!only || only === 'disk') await fromDisk(browser);
  if (!only || only === 'bench') await benchPage(browser, base);
  if (!only || only === 'large') await largeScene(browser, base);
} catch (error) {
  fail(error.stack || String(error));
} finally {
  await close();
}
if (failures) {
  console.error(`playground tests: ${failures} failed`);
  process.exit(1);
}
console.log('playground tests passed');
