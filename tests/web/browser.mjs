// Headless chromium (Debian's, through puppeteer-core) on a folder that
// this process serves from 127.0.0.1 on a free port, both stopped by
// close(). QX_NPM names the folder whose node_modules hold puppeteer-core;
// QX_CHROMIUM the browser (default /usr/bin/chromium).
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const Types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.json': 'application/json', '.lws': 'text/plain', '.qxs': 'text/plain' };

function serve(root) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const file = path.join(root, decodeURIComponent(url.pathname));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': Types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export async function openBrowser(root) {
  const require = createRequire(path.resolve(process.env.QX_NPM || '.', 'package.json'));
  const puppeteer = require('puppeteer-core');
  const server = await serve(path.resolve(root));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qx-chromium-'));
  // WebGL through SwiftShader: headless, no GPU.
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', ...(process.env.QX_JSFLAGS ? [`--js-flags=${process.env.QX_JSFLAGS}`] : []), `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: process.env.QX_CHROMIUM || '/usr/bin/chromium', args,
    headless: true, protocolTimeout: 120000 });
  return {
    browser,
    base: `http://127.0.0.1:${server.address().port}`,
    close: async () => {
      await browser.close();
      server.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}
