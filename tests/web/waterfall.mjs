// Where a first visit's time goes, at 12 Mbps and 40 ms latency through the gzip server (the
// browser test's throttled visit, measured in detail): when each file's request starts, its
// first byte and its last byte arrive, when the module is compiled and instantiated, when the
// game's main starts, the configuration requests, and the first interactive frame.
//
//   node tests/web/waterfall.mjs [build/web/app] [runs]
//
// A measurement by hand, not a test: it prints one table a run and asserts nothing.
import { cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { startServer } from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.argv[2] || path.join(here, '../../build/web/app'));
const runs = Number(process.argv[3] || 1);
const SETTINGS = {
  androidAppID: 'com.nailgame.web', iOSAppID: '', attributionKey: '', debugEnabled: false,
  configHost: 'config.test', configCaFile: '', adAppKey: '', socialAppId: '',
};

const stage = mkdtempSync(path.join(os.tmpdir(), 'nailgame-waterfall-'));
const sw = readFileSync(path.join(buildDir, 'sw.js'), 'utf8');
for (const m of [...sw.matchAll(/'([^']+)': '[0-9a-f]{64}'/g)].map((x) => x[1]).concat('sw.js'))
  cpSync(path.join(buildDir, m), path.join(stage, m));
const server = await startServer(stage, 0, {
  answers: { '/config/olappfirsttime': { res: { s_id: '12' } }, '/config/olappeverytime': { res: { s_id: '34' } } },
});
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
});

// Runs in the page before its own script: times the module's compile and instantiation, the
// game's log lines, and the page's hooks, all on the page's clock.
function probe({ settings, base, host }) {
  window.nailgameSettings = settings;
  const marks = [];
  window.waterfallMarks = marks;
  const mark = (what) => marks.push([performance.now(), what]);
  const open = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, url, ...rest) {
    const u = String(url), prefix = `https://${host}/`;
    if (u.startsWith(prefix)) {
      mark(`request ${u.slice(prefix.length).replace(/\?.*/, '')} sent`);
      this.addEventListener('loadend', () => mark(`request ${u.slice(prefix.length).replace(/\?.*/, '')} answered`));
    }
    return open.call(this, method, u.startsWith(prefix) ? `${base}config/${u.slice(prefix.length)}` : u, ...rest);
  };
  for (const name of ['instantiateStreaming', 'compileStreaming', 'instantiate', 'compile']) {
    const real = WebAssembly[name];
    WebAssembly[name] = function (...args) {
      mark(`wasm ${name} called`);
      return real.apply(this, args).then((r) => { mark(`wasm ${name} done`); return r; });
    };
  }
  for (const level of ['log', 'warn', 'error']) {
    const real = console[level];
    console[level] = function (...args) { mark(`log: ${String(args[0]).slice(0, 70)}`); return real.apply(this, args); };
  }
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => module,
    set: (m) => {
      // The game's script sets it again (to the same object): hooked once.
      if (m === module) return;
      module = m;
      const ready = m.nailgameOnReady;
      m.nailgameOnReady = function () { mark('first interactive frame'); return ready.apply(this, arguments); };
      (m.preRun = m.preRun || []).unshift(() => mark('preRun (module and data in)'));
      m.onRuntimeInitialized = () => mark('runtime initialized');
    },
  });
  document.addEventListener('DOMContentLoaded', () => mark('DOMContentLoaded'));
}

try {
  for (let run = 0; run < runs; ++run) {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
    await context.addInitScript(probe, { settings: SETTINGS, base: server.url, host: SETTINGS.configHost });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 40, downloadThroughput: 12e6 / 8, uploadThroughput: 12e6 / 8 });
    await page.goto(`${server.url}nailgame.html`);
    await page.waitForFunction(() => window.nailgameReady === true, null, { timeout: 60000 });
    const { marks, files, nav } = await page.evaluate(() => ({
      marks: window.waterfallMarks,
      nav: performance.getEntriesByType('navigation')[0].toJSON(),
      files: performance.getEntriesByType('resource').map((e) => e.toJSON()),
    }));
    const rows = [[0, `html requested; first byte ${nav.responseStart.toFixed(0)}, last ${nav.responseEnd.toFixed(0)}`]];
    for (const f of files) {
      const name = new URL(f.name).pathname.slice(1);
      rows.push([f.startTime, `${name} (${f.initiatorType}) requested; first byte ${f.responseStart.toFixed(0)}, ` +
        `last ${f.responseEnd.toFixed(0)}, ${f.transferSize} bytes`]);
    }
    rows.push(...marks);
    rows.sort((a, b) => a[0] - b[0]);
    console.log(`run ${run + 1}:`);
    for (const [t, what] of rows) console.log(`  ${t.toFixed(0).padStart(6)} ms  ${what}`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(stage, { recursive: true, force: true });
}
