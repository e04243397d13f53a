// Opens the playground's benchmark page (web/bench.html) in headless
// chromium over N items and prints its figures beside the native build's
// RotateDragStep at N (Google Benchmark's JSON), as one JSON object.
// usage: node run-bench.mjs PLAYGROUND N NATIVE_JSON
import fs from 'node:fs';
import os from 'node:os';
import { openBrowser } from '../../tests/web/browser.mjs';

const [playground, items, nativeFile] = process.argv.slice(2);
const { browser, base, close } = await openBrowser(playground);
try {
  const page = await browser.newPage();
  await page.goto(`${base}/bench.html?items=${items}&steps=200`);
  await page.waitForSelector('body[data-qx-bench]', { timeout: 300000 });
  const web = JSON.parse(await page.$eval('body', (b) => b.dataset.qxBench));
  const native = JSON.parse(fs.readFileSync(nativeFile, 'utf8')).benchmarks[0];
  const nativeMs = native.real_time * { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[native.time_unit];
  console.log(JSON.stringify({
    ...web,
    nativeStepMs: +nativeMs.toFixed(3),
    moduleOverNative: +(web.moduleMedianMs / nativeMs).toFixed(2),
    load: os.loadavg().map((v) => +v.toFixed(1)),
    processors: os.cpus().length,
  }, null, 1));
} finally {
  await close();
}
