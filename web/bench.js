// The drag step benchmark: the rotate tool over ?items=N nulls (as
// bench/ToolRig.h builds them, log off), ?steps=K drag steps, each timed
// alone (the module's share: the step through the host's services) and
// with its redraw (the items moved in the view, the tool's drawing read
// from its draw callback, the frame rendered and finished). The medians
// go into the body's data-qx-bench as JSON.
import { loadHost } from './host.js';
import { Viewport } from './viewport.js';

const params = new URLSearchParams(location.search);
const items = Number(params.get('items') || 10000);
const steps = Number(params.get('steps') || 100);
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

async function main() {
  const host = await loadHost();
  const viewport = new Viewport(document.getElementById('view'), { antialias: params.get('antialias') !== '0' });
  if (host.benchSetup(items) !== 0) throw new Error('the rig did not start');
  host.setView(0, 7, 0, 0, 0, 35, 25, 0.5);
  viewport.setFrame(host.view(0));
  viewport.drawScene(host.scene(0));
  const gl = viewport.renderer.getContext();
  const module = [], frame = [], parts = { geometry: [], tool: [], render: [], finish: [] };
  for (let i = 0; i < steps + 5; ++i) {
    const t0 = performance.now();
    host.benchStep();
    const t1 = performance.now();
    viewport.updateGeometry(host.geometry());
    const t2 = performance.now();
    viewport.drawTool(host.toolDraw(0));
    const t3 = performance.now();
    viewport.render();
    const t4 = performance.now();
    gl.finish();
    const t5 = performance.now();
    if (i >= 5) {  // the first steps warm up
      module.push(t1 - t0);
      frame.push(t5 - t0);
      parts.geometry.push(t2 - t1);
      parts.tool.push(t3 - t2);
      parts.render.push(t4 - t3);
      parts.finish.push(t5 - t4);
    }
  }
  const result = { items, steps, moduleMedianMs: +median(module).toFixed(3), frameMedianMs: +median(frame).toFixed(3),
    frameMaxMs: +Math.max(...frame).toFixed(3), frameBudgetMs: 1000 / 60 };
  for (const [name, values] of Object.entries(parts)) result[`${name}MedianMs`] = +median(values).toFixed(3);
  document.getElementById('qx-bench-result').textContent = JSON.stringify(result, null, 1);
  document.body.dataset.qxBench = JSON.stringify(result);
}

main().catch((error) => { document.body.dataset.qxBench = JSON.stringify({ error: String(error) }); });
