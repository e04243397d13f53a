// Opens the playground's benchmark page (web/bench.html) and the
// interactive page (index.html, bench/web/interactive.mjs) in one headless
// chromium, at each size N, and prints their figures beside the native
// build's RotateDragStep at N (Google Benchmark's JSON), as one JSON object
// with an entry a size.
// usage: node run-bench.mjs PLAYGROUND NATIVE_JSON N...
import fs from 'node:fs';
import os from 'node:os';
import { openBrowser } from '../../tests/web/browser.mjs';
import { interactiveStep } from './interactive.mjs';

const [playground, nativeFile, ...sizes] = process.argv.slice(2);
const native = JSON.parse(fs.readFileSync(nativeFile, 'utf8')).benchmarks;
const { browser, base, close } = await openBrowser(playground);
const runs = [];
try {
  for (const items of sizes.map(Number)) {
    const page = await browser.newPage();
    await page.goto(`${base}/bench.html?items=${items}&steps=200`);
    await page.waitForSelector('body[data-qx-bench]', { timeout: 300000 });
    const web = JSON.parse(await page.$eval('body', (b) => b.dataset.qxBench));
    await page.close();
    // Sizes the native benchmark does not run get no native figure.
    const step = native.find((b) => b.name === `RotateDragStep/items:${items}/chained:0`);
    const nativeMs = step ? step.real_time * { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[step.time_unit] : NaN;
    const interactive = await interactiveStep(browser, base, items, 100);
    runs.push({
      items,
      bench: { ...web, nativeStepMs: step ? +nativeMs.toFixed(3) : null,
        moduleOverNative: step ? +(web.moduleMedianMs / nativeMs).toFixed(2) : null },
      interactive: { ...interactive, overBenchFrame: +(interactive.pageStepMedianMs / web.frameMedianMs).toFixed(2) },
    });
  }
  console.log(JSON.stringify({ runs, load: os.loadavg().map((v) => +v.toFixed(1)), processors: os.cpus().length }, null, 1));
} finally {
  await close();
}
