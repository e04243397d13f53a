// The interactive page's drag step: index.html with N nulls made and keyed
// as the benchmark page's rig makes them (all selected, the log on, the
// page's defaults otherwise), the rotate tool pressed on ring 1 and dragged
// a pixel to the right at a time with the real mouse. Each step is timed
// in the page (window.qx.stepTimes: from the mouse event's handler to the
// frame rendered and finished, as the benchmark page times its step with
// its redraw: the module's step, its log lines, the items moved, the
// tool's drawing) and from here (the mouse event sent to the page having
// handled it, beside the same round trip without a step).
import { performance } from 'node:perf_hooks';

const median = (v) => { const s = [...v].sort((a, b) => a - b); return s.length ? s[Math.floor(s.length / 2)] : null; };
const round = (v) => (v === null ? null : +v.toFixed(3));

// The rig's items from `first` up to `last` as statements: the nulls and
// the values bench/ToolRig.h keys.
function rigItems(first, last) {
  const lines = [];
  const channels = ['position.x', 'position.y', 'position.z', 'rotation.h', 'rotation.p', 'rotation.b'];
  for (let i = first; i < last; ++i) {
    const values = [i % 97 * 0.1, i % 13 * 0.2, i % 7 * 0.3, i % 11 * 0.05, i % 5 * 0.04, i % 3 * 0.03];
    lines.push(`null N${i}`);
    channels.forEach((c, k) => lines.push(`key N${i} ${c} 0 ${values[k]}`));
  }
  return `${lines.join('\n')}\n`;
}

const selectAll = (items) => `select ${Array.from({ length: items }, (_, i) => `N${i}`).join(' ')}\n`;

// The rig's scene, all selected, as one script.
export function rigScript(items) { return rigItems(0, items) + selectAll(items); }

export async function interactiveStep(browser, base, items, steps) {
  const page = await browser.newPage();
  try {
    await page.setViewport({ width: 1280, height: 900 });
    await page.goto(`${base}/index.html`);
    await page.waitForSelector('body[data-qx-ready]', { timeout: 60000 });
    // In parts of 1,000 items, as a page before its texts went through the heap could take them.
    const parts = [];
    for (let first = 0; first < items; first += 1000) parts.push(rigItems(first, Math.min(items, first + 1000)));
    for (const text of [...parts, selectAll(items)]) {
      const setup = await page.evaluate((t) => window.qx.host.run(t).status, text);
      if (setup !== 0) throw new Error(`the rig's statements failed (status ${setup})`);
    }
    // The page reads the scene back as after any statement.
    await page.$eval('#statement', (input) => { input.value = 'frame 0'; });
    await page.click('#statements button');
    await page.click('#tools button[data-server="QX_cRotate"]');
    // A handle of ring 1 (40-79), well inside the view.
    const at = await page.evaluate(() => {
      const tool = window.qx.host.tool(0);
      for (let h = 40; h < 80; ++h) {
        const p = tool.handles[h] && window.qx.project(window.qx.frame, tool.handles[h]);
        if (p && p[0] > 40 && p[0] < 500 && p[1] > 40 && p[1] < 440) return { h, p };
      }
      return null;
    });
    if (!at) throw new Error('no handle of ring 1 in the view');
    const origin = await page.$eval('#qx-canvas', (c) => { const r = c.getBoundingClientRect(); return [r.left, r.top]; });
    const x = origin[0] + Math.round(at.p[0]), y = origin[1] + Math.round(at.p[1]);
    await page.mouse.move(x, y);
    await page.mouse.down();
    // The page's own figures wait for the frame to be finished, as the bench page's.
    await page.evaluate(() => { window.qx.timing = true; });
    const warm = 3;
    const times = [];
    for (let i = 1; i <= steps + warm; ++i) {
      const t0 = performance.now();
      await page.mouse.move(x + i, y);
      // A round trip after the move: the page has handled it.
      await page.evaluate(() => 0);
      if (i > warm) times.push(performance.now() - t0);
    }
    const inPage = await page.evaluate(() => window.qx.stepTimes || []);
    const inPageRun = await page.evaluate(() => window.qx.stepRunTimes || []);
    const played = await page.evaluate(() => ({ steps: window.qx.drag ? window.qx.drag.steps : null }));
    await page.mouse.up();
    // The same round trips with the mouse moving over the page's header:
    // what the browser and the protocol take without a step.
    const header = await page.$eval('header', (h) => { const r = h.getBoundingClientRect(); return [r.left + 200, r.top + 10]; });
    const idle = [];
    for (let i = 0; i < 30; ++i) {
      const t0 = performance.now();
      await page.mouse.move(header[0] + (i % 2), header[1]);
      await page.evaluate(() => 0);
      idle.push(performance.now() - t0);
    }
    const logLines = await page.evaluate(() => (window.qx.log ? window.qx.log.lines() : null));
    return {
      items,
      steps,
      handle: at.h,
      playedSteps: played.steps,
      stepMedianMs: round(median(times)),
      stepMaxMs: round(Math.max(...times)),
      firstStepsMs: times.slice(0, 3).map(round),
      lastStepsMs: times.slice(-3).map(round),
      roundTripMedianMs: round(median(idle)),
      pageStepMedianMs: round(median(inPage.slice(warm))),
      pageRunMedianMs: round(median(inPageRun.slice(warm))),
      logLines,
    };
  } finally {
    await page.close();
  }
}
