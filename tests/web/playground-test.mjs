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
import { openBrowser } from './browser.mjs';
import { compareOutputs } from './compare.mjs';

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
    log: document.getElementById('qx-log').textContent,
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
  return page.$eval('#qx-log', (e) => e.textContent);
}

// The pixel of the canvas where handle `h` of the active tool projects.
async function handlePixel(page, h) {
  return page.evaluate((h) => {
    const tool = window.qx.host.tool(0);
    return window.qx.project(window.qx.frame, tool.handles[h]);
  }, h);
}

// A handle of the ring [first, last) that lies farthest from every other
// handle on the picture, so the mouse finds it and no other.
async function clearHandle(page, first, last) {
  return page.evaluate((first, last) => {
    const tool = window.qx.host.tool(0);
    const at = tool.handles.map((p) => p && window.qx.project(window.qx.frame, p));
    let best = null;
    for (let h = first; h < last; ++h) {
      if (!at[h]) continue;
      let nearest = Infinity;
      at.forEach((q, k) => { if (q && (k < first || k >= last)) nearest = Math.min(nearest, Math.hypot(q[0] - at[h][0], q[1] - at[h][1])); });
      if (at[h][0] > 20 && at[h][0] < 620 && at[h][1] > 20 && at[h][1] < 460 && (!best || nearest > best.nearest))
        best = { h, nearest };
    }
    return best.h;
  }, first, last);
}

async function canvasOrigin(page) {
  return page.$eval('#qx-canvas', (c) => { const r = c.getBoundingClientRect(); return [r.left, r.top]; });
}

// Drags from handle `h` by `steps` moves of (dx, dy) pixels; a screenshot
// at the end while the mouse is still down when `shot` names a file.
async function drag(page, h, steps, dx, dy, { shift = false, shot = null } = {}) {
  const [ox, oy] = await canvasOrigin(page);
  const [x, y] = (await handlePixel(page, h)).map(Math.round);
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.move(ox + x, oy + y);
  await page.mouse.down();
  for (let i = 1; i <= steps; ++i) await page.mouse.move(ox + x + i * dx, oy + y + i * dy);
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

async function rotateDrag(browser, base) {
  const page = await openPage(browser, base);
  const setup = ['null A', 'position A 1 0 0', 'null Middle', 'select Middle A'];
  await typeStatements(page, setup);
  await page.click('#tools button[data-server="QX_cRotate"]');
  // Ring 1 (handles 40-79) turns about Y.
  const h = await clearHandle(page, 40, 80);
  const played = await drag(page, h, 18, 1, 0, { shift: true });
  if (!played || played.handle !== h || played.steps !== 18 || !played.constrain)
    fail(`rotate drag: the page played ${JSON.stringify(played)}, not 18 constrained steps on handle ${h}`);
  await typeStatements(page, ['print keys A', 'print keys Middle']);
  const web = keyedLines(await pageLog(page));
  const steps = Array.from({ length: 18 }, (_, i) => `adjust ${h} at ${i + 1} 0`);
  const native = nativeRun([...setup, 'tool QX_cRotate', 'down constrain', ...steps, 'print keys A', 'print keys Middle', ''].join('\n'),
    { module: true, build: 4095 }, path.join(out, 'native', 'rotate-drag'));
  const difference = compareOutputs(keyedLines(native.log), web);
  if (difference || !web.includes('rotation.h')) fail(`rotate drag: the keys differ from the native script's: ${difference}`);
  else console.log(`ok rotate drag: handle ${h}, 18 steps with Shift, keys as the native script's`);
  await page.close();
}

// Each panel command: its form filled and confirmed gives the native log
// of the same statements with the panel actions queued.
const PanelCases = [
  { server: 'QX_TargetPos', setup: ['null Eye', 'select Eye'], set: { Z: '5' } },
  { server: 'QX_RotatePos', setup: ['null PathNo', 'key PathNo position.x 0 1', 'key PathNo position.x 1 1', 'select PathNo'],
    set: { Frame: '0', '-': '10', H: '90' }, press: ['Key'] },
  // A button's callback fills the fields: the form shows it before OK.
  { server: 'QX_TargetPos', setup: ['null Source', 'position Source 7 8 9', 'select Source', 'run QX_vCopy_MemVec', 'null Eye',
    'select Eye'], set: {}, press: ['vec'], shows: { X: '7', Y: '8', Z: '9' } },
  { server: 'QX_AlignPos', setup: ['null First', 'position First 6 0 0', 'null Middle', 'position Middle 1 2 3', 'null Last',
    'select First Middle Last'], set: { mode: '2' } },
];

async function panels(browser, base) {
  for (const c of PanelCases) {
    const page = await openPage(browser, base);
    await typeStatements(page, c.setup);
    await page.click(`#commands button[data-server="${c.server}"]`);
    await page.waitForSelector(`form.panel-form[data-server="${c.server}"]`, { timeout: 10000 });
    const actions = [];
    for (const [label, value] of Object.entries(c.set)) {
      const input = await page.evaluateHandle((label) =>
        [...document.querySelectorAll('form.panel-form input')].find((i) => i.dataset.label === label), label);
      await input.click({ clickCount: 3 });
      await input.type(value);
      await page.evaluate((i) => i.dispatchEvent(new Event('change')), input);
      actions.push(`panel set "${label}" ${value}`);
    }
    for (const label of c.press || []) {
      const button = await page.evaluateHandle((label) =>
        [...document.querySelectorAll('form.panel-form button')].find((b) => b.dataset.label === label), label);
      await button.click();
      actions.push(`panel press "${label}"`);
    }
    for (const [label, value] of Object.entries(c.shows || {})) {
      const shown = await page.evaluate((label) =>
        [...document.querySelectorAll('form.panel-form input')].find((i) => i.dataset.label === label).value, label);
      if (shown !== value) fail(`${c.server} form: after ${c.press.join(', ')} the field ${label} shows ${shown}, not ${value}`);
    }
    await page.click('#qx-panel-confirm');
    const web = await pageLog(page);
    const native = nativeRun([...c.setup, ...actions, 'panel confirm', `run ${c.server}`, ''].join('\n'),
      { module: true, build: 4095 }, path.join(out, 'native', c.server));
    const difference = compareOutputs(native.log, web);
    if (difference || !web.includes('panel closed confirm')) fail(`${c.server} form: ${difference || 'not confirmed'}`);
    else console.log(`ok ${c.server}: the form confirmed, the log as the native script's`);
    await page.close();
  }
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

// A scene file chosen in the page loads; "Download scene" gives the file
// the native build saves after the same statements.
async function sceneInAndOut(browser, base) {
  const page = await openPage(browser, base);
  const downloads = fs.mkdtempSync(path.join(out, 'downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  const scene = path.join(source, 'examples', 'fence.lws');
  const input = await page.$('#scene-file');
  await input.uploadFile(scene);
  await page.waitForFunction(() => document.querySelectorAll('#items label').length > 0, { timeout: 10000 });
  const edits = ['select Post1', 'position Post1 0.5 0 0.25'];
  await typeStatements(page, edits);
  await page.click('#download');
  const file = path.join(downloads, 'scene.lws');
  for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 100));
  const native = path.join(out, 'native', 'download');
  const run = nativeRun([`load "examples/fence.lws"`, ...edits, 'save "out.lws"', ''].join('\n'), { module: true, build: 4095 }, native);
  if (run.status !== 0) fail(`scene file: the native run failed: ${run.error}`);
  else if (!fs.existsSync(file)) fail('scene file: no download came');
  else if (!fs.readFileSync(file).equals(fs.readFileSync(path.join(native, 'out.lws')))) fail(`scene file: ${file} is not what the native build saves`);
  else console.log('ok scene file: chosen, loaded, edited and downloaded as the native build saves it');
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
  const web = await doorRun(page, base, text, run);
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
  if (!only || only === 'drag') await rotateDrag(browser, base);
  if (!only || only === 'panels') await panels(browser, base);
  if (!only || only === 'shots') await toolShots(browser, base);
  if (!only || only === 'scene') await sceneInAndOut(browser, base);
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
