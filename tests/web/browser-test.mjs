// The web build in a real browser: headless Chromium (Debian's) driven by playwright-core.
//
//   node tests/web/browser-test.mjs [build/web/app]        (scripts/test-web builds and runs it)
//
// It serves a copy of the build on 127.0.0.1 (a secure context, so the service worker runs),
// opens it as a phone (390x844 CSS pixels at a pixel ratio of 2, touch, mobile), and answers
// the publisher's configuration requests itself (the page is handed settings naming a test
// host). It checks that:
//   - the manifest is valid (names, portrait, standalone, colours, start URL and scope) and its
//     icons, the apple-touch icon and the favicon are reachable PNGs of the sizes they claim;
//   - the page shows its loading state while the configuration requests are out, and the game
//     is built only after they are answered, first-time request before every-time;
//   - the first frame comes with a drawing buffer of the CSS size times the pixel ratio, the
//     WebGL context (made by the page before the game starts) has the attributes the game asks
//     for, and the service worker takes control with exactly this build's cache;
//   - with localStorage.setItem throwing, holding touches still plays the first level to its
//     end screen (the music loop playing since the first touch) and the sale still pays: stars and money live in memory, storage keeps the old
//     save, nothing reports an error; once storage works again the next save stores them all;
//   - a turned phone (landscape viewport) shows a portrait canvas, centred, that takes a press;
//   - offline (the context's offline mode) the page reloads from the worker's cache with the
//     progress kept and plays a level;
//   - a second build deployed over the first (a copy with a changed version text, script and
//     module, so a changed cache name) takes over at one reload: the old build's game never
//     starts, every file then comes from the new one, the old cache is gone, and a request for
//     an old build's file is refused rather than answered with the new one;
//   - served by `python3 -m http.server` under a name that is not a secure context, the page
//     plays with no service worker and no error;
//   - nothing reports an error: no page error, no console error, no failed request.
//   - a first visit through the gzip server sends each file once: the page's downloads and the
//     worker's install together come to at most 1.1 times the gzip bundle;
// It prints the web bundle's size (gzip of every file the worker caches, and the worker; it must
// stay under 1 MiB), the bytes a first visit sends against it, and the time to the first
// interactive frame on a first visit (also at 12 Mbps and 40 ms latency) and from the cache; no
// time is asserted. Exit status 0 when every check held.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';

import { startServer } from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.argv[2] || path.join(here, '../../build/web/app'));
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const shotDir = process.env.NAILGAME_SHOTS || '';  // a folder for pictures of each stage, when set

const CONFIG_HOST = 'config.test';
const SETTINGS = {
  androidAppID: 'com.nailgame.web', iOSAppID: '', attributionKey: '', debugEnabled: false,
  configHost: CONFIG_HOST, configCaFile: '', adAppKey: '', socialAppId: '',
};
const TOUCH = { x: 195, y: 520 };  // over the model, below the HUD, above the banner

const problems = [];
const note = (text) => console.log(`browser-test: ${text}`);

// The build's files as its worker lists them (name -> SHA-256).
function workerFiles(dir) {
  const text = readFileSync(path.join(dir, 'sw.js'), 'utf8');
  const files = {};
  for (const m of text.matchAll(/'([^']+)': '([0-9a-f]{64})'/g)) files[m[1]] = m[2];
  return { build: /const BUILD = '([^']+)'/.exec(text)[1], files };
}

function bundleSize(dir) {
  let raw = 0, gz = 0;
  for (const name of [...Object.keys(workerFiles(dir).files), 'sw.js']) {
    const bytes = readFileSync(path.join(dir, name));
    raw += bytes.length;
    gz += gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, gz };
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// A second build made from the first without compiling: a changed version text in the page, a
// changed script and module (a comment, a custom section), so a new worker with a new cache.
function deploySecondBuild(dir) {
  const { build, files } = workerFiles(dir);
  const next = `${build.slice(0, 12)}beef`;
  const write = (name, bytes) => { writeFileSync(path.join(dir, name), bytes); files[name] = sha256(bytes); };
  write('nailgame.html', readFileSync(path.join(dir, 'nailgame.html'), 'utf8')
    .replace(`<meta name="nailgame-build" content="${build}">`, `<meta name="nailgame-build" content="${next}">`));
  write('nailgame.js', readFileSync(path.join(dir, 'nailgame.js'), 'utf8') + `\n// build ${next}\n`);
  const name = Buffer.from('nailgame-build');
  const section = Buffer.concat([Buffer.from([0, name.length + 1 + next.length, name.length]), name, Buffer.from(next)]);
  write('nailgame.wasm', Buffer.concat([readFileSync(path.join(dir, 'nailgame.wasm')), section]));
  let worker = readFileSync(path.join(dir, 'sw.js'), 'utf8').replace(`const BUILD = '${build}'`, `const BUILD = '${next}'`);
  for (const [file, digest] of Object.entries(files)) worker = worker.replace(new RegExp(`'${file.replace('.', '\\.')}': '[0-9a-f]{64}'`), `'${file}': '${digest}'`);
  writeFileSync(path.join(dir, 'sw.js'), worker);  // last, as a deploy would
  return { build: next, files };
}

function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString(), 'PNG', 'an icon is a PNG');
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

// python3 -m http.server on an ephemeral port (null where there is no python3).
async function startPythonServer(dir) {
  const child = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0'], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  const port = await new Promise((resolve) => {
    let text = '';
    child.on('error', () => resolve(null));
    child.stdout.on('data', (d) => {
      text += d;
      const m = /port (\d+)/.exec(text);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', () => resolve(null));
  });
  if (!port) return null;
  child.stderr.resume();
  return { port, close: () => child.kill() };
}

async function state(page) {
  return page.evaluate(() => (window.nailgameState ? window.nailgameState() : null));
}

async function waitFor(page, what, pred, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const s = await state(page);
    if (s && pred(s)) return s;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last state ${JSON.stringify(s)}`);
    await page.waitForTimeout(20);
  }
}

async function shot(page, name) {
  if (shotDir) await page.screenshot({ path: path.join(shotDir, `${name}.png`) });
}

// Loads the page and waits for its first interactive frame; answers the time it took.
async function load(page, requests, reload, url = `${server.url}nailgame.html`) {
  requests.length = 0;
  const started = Date.now();
  if (reload) await page.reload(); else await page.goto(url);
  await page.waitForFunction(() => window.nailgameReady === true, null, { timeout: 30000 });
  const { readyAt, startedAt } = await page.evaluate(() => ({ readyAt: window.nailgameReadyAt, startedAt: window.nailgameStartedAt }));
  const hidden = await page.evaluate(() => document.getElementById('overlay').classList.contains('hidden'));
  assert.ok(hidden, 'the loading state is gone once the game shows');
  return { readyAt, startedAt, wall: Date.now() - started };
}

// Holds a touch for every mark until the level's end screen shows.
async function playLevel(page, touch) {
  const start = await state(page);
  let presses = 0;
  const deadline = Date.now() + 180000;
  for (;;) {
    assert.ok(Date.now() < deadline, 'the first level ends within three minutes');
    const s = await state(page);
    if (s.screen === 'end') return { presses, end: s, start };
    if (!s.pressOpen) { await page.waitForTimeout(20); continue; }
    const obstacle = s.obstacle;
    await touch('touchStart');
    presses += 1;
    // Lift the finger after the impact that drives the obstacle home (or when the game moved on).
    const pressed = Date.now();
    const lifted = pressed + 15000;
    for (;;) {
      const h = await state(page);
      if (h.obstacle !== obstacle || h.hitsLeft <= 0 || h.screen !== 'game') break;
      // Not taken (the tool was still on its way back) or ended by the game: lift and try again.
      if (!h.fingerDown && Date.now() - pressed > 150) break;
      if (Date.now() > lifted) throw new Error(`a press did not drive the obstacle: ${JSON.stringify(h)}`);
      await page.waitForTimeout(5);
    }
    await touch('touchEnd');
    await waitFor(page, 'the press to end', (h) => (!h.fingerDown && !h.toolMoving) || h.screen !== 'game', 15000);
  }
}

// The served folder: a copy of the build, so a second build can be deployed over it.
const stage = mkdtempSync(path.join(os.tmpdir(), 'nailgame-web-'));
const firstBuild = workerFiles(buildDir);
for (const name of [...Object.keys(firstBuild.files), 'sw.js']) cpSync(path.join(buildDir, name), path.join(stage, name));
const size = bundleSize(stage);
const server = await startServer(stage, 0, {
  answers: { '/config/olappfirsttime': { res: { s_id: '12' } }, '/config/olappeverytime': { res: { s_id: '34' } } },
});
const INSECURE_HOST = 'nailgame.test';  // resolves to 127.0.0.1; not a secure context
const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  // WebGL2 without a GPU: ANGLE over the SwiftShader software renderer.
  args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
         `--host-resolver-rules=MAP ${INSECURE_HOST} 127.0.0.1`],
});
let failed = false;
let python = null;

// Offline, the configuration requests fail and the game says so in its log: that is expected.
let offline = false;
const refused = new Set();  // requests the worker must refuse
function watchProblems(page) {
  const expectedOffline = (text) => offline && (text.includes(CONFIG_HOST) || /dynamic config|configuration/i.test(text));
  const add = (text) => { if (!expectedOffline(text)) problems.push(text); };
  page.on('pageerror', (e) => add(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    if (/^Failed to load resource/.test(m.text()) && refused.has(m.location().url)) return;
    add(`console error: ${m.text()} (${m.location().url})`);
  });
  page.on('requestfailed', (r) => { if (!refused.has(r.url())) add(`request failed: ${r.url()} ${r.failure()?.errorText}`); });
  page.on('response', (r) => { if (r.status() >= 400) add(`HTTP ${r.status()}: ${r.url()}`); });
}

async function newPhone(viewport = { width: 390, height: 844 }) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
  await context.addInitScript((settings) => { window.nailgameSettings = settings; }, SETTINGS);
  const requests = [];
  // The configuration server: answers after looking at the page, which must still be loading.
  await context.route(`https://${CONFIG_HOST}/**`, async (route) => {
    const url = new URL(route.request().url());
    const seen = await route.request().frame().page().evaluate(() => ({
      state: window.nailgameState ? window.nailgameState() : null,
      overlay: !document.getElementById('overlay').classList.contains('hidden'),
      text: document.getElementById('status').textContent,
    })).catch(() => null);
    requests.push({ path: url.pathname, query: Object.fromEntries(url.searchParams), seen });
    const body = url.pathname === '/olappfirsttime' ? { res: { s_id: '12' } } : { res: { s_id: '34' } };
    await route.fulfill({
      status: 200, contentType: 'application/json',
      headers: { 'access-control-allow-origin': '*' }, body: JSON.stringify(body),
    });
  });
  const page = await context.newPage();
  watchProblems(page);
  const client = await context.newCDPSession(page);
  const touch = (type, at = TOUCH) => client.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x: at.x, y: at.y, id: 1 }],
  });
  return { context, page, requests, touch };
}

// Polls the page across its own reloads (an evaluation during a navigation just tries again).
async function until(page, what, fn, arg, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await page.evaluate(fn, arg).catch(() => undefined);
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await page.waitForTimeout(50);
  }
}

// A point of the drawing buffer (the game's pointer pixels) in the page's CSS pixels.
async function cssPoint(page, s, x, y) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height };
  });
  return { x: r.left + (x * r.width) / s.drawable[0], y: r.top + (y * r.height) / s.drawable[1], rect: r };
}

// The progress document in localStorage (its text is escaped to printable ASCII).
async function storedSave(page) {
  const text = await page.evaluate(() => window.localStorage.getItem('nailgame:save'));
  if (!text) return null;
  return JSON.parse(text.slice(2).replace(/%([0-9A-F]{2})/g, (m, h) => String.fromCharCode(parseInt(h, 16))));
}

try {
  // The manifest, its icons, the favicon and the page's links to them.
  const html = readFileSync(path.join(stage, 'nailgame.html'), 'utf8');
  for (const link of ['rel="manifest" href="manifest.webmanifest"', 'rel="apple-touch-icon" href="apple-touch-icon.png"',
                      'rel="icon" href="favicon.ico"'])
    assert.ok(html.includes(link), `the page links ${link}`);
  assert.match(html, /name="viewport" content="[^"]*user-scalable=no[^"]*viewport-fit=cover/, 'a phone viewport without zoom');
  const manifestReply = await fetch(`${server.url}manifest.webmanifest`);
  assert.equal(manifestReply.status, 200);
  const manifest = await manifestReply.json();
  assert.ok(manifest.name && manifest.short_name, 'the manifest names the game');
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.orientation, 'portrait');
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/i);
  assert.match(manifest.background_color, /^#[0-9a-f]{6}$/i);
  assert.equal(new URL(manifest.start_url, server.url).href, `${server.url}nailgame.html`);
  assert.equal(new URL(manifest.scope, server.url).href, server.url);
  const icons = manifest.icons.map((i) => ({ ...i, purpose: i.purpose || 'any' }));
  for (const want of [['192x192', 'any'], ['512x512', 'any'], ['512x512', 'maskable']])
    assert.ok(icons.some((i) => i.sizes === want[0] && i.purpose.split(' ').includes(want[1])), `an icon of ${want.join(', ')}`);
  for (const icon of [...icons, { src: 'apple-touch-icon.png', sizes: '180x180' }]) {
    const reply = await fetch(new URL(icon.src, server.url));
    assert.equal(reply.status, 200, `${icon.src} is reachable`);
    assert.equal(pngSize(Buffer.from(await reply.arrayBuffer())), icon.sizes, `${icon.src} is ${icon.sizes}`);
  }
  const favicon = Buffer.from(await (await fetch(`${server.url}favicon.ico`)).arrayBuffer());
  assert.deepEqual([...favicon.subarray(0, 4)], [0, 0, 1, 0], 'favicon.ico is an icon file');
  note(`manifest "${manifest.name}" with ${icons.length} icons, apple-touch icon and favicon reachable`);

  // A first visit on a phone's network (12 Mbps, 40 ms each way) through the gzip server: the
  // time to the first interactive frame (printed, not asserted), and the bytes the server sent
  // for the page and the worker's install together: each file once, so about the gzip bundle.
  let throttled;
  {
    // Its own phone: routing a request (newPhone answers the configuration host that way) turns
    // the browser's HTTP cache off, which is what this visit measures. The configuration
    // requests go to this server instead, on the same throttled network.
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
    await context.addInitScript(({ settings, base, host }) => {
      window.nailgameSettings = settings;
      const open = XMLHttpRequest.prototype.open;
      XMLHttpRequest.prototype.open = function (method, url, ...rest) {
        const u = String(url), prefix = `https://${host}/`;
        return open.call(this, method, u.startsWith(prefix) ? `${base}config/${u.slice(prefix.length)}` : u, ...rest);
      };
    }, { settings: SETTINGS, base: server.url, host: CONFIG_HOST });
    const phone = { context, page: await context.newPage(), requests: [] };
    watchProblems(phone.page);
    const cdp = await phone.context.newCDPSession(phone.page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions',
      { offline: false, latency: 40, downloadThroughput: 12e6 / 8, uploadThroughput: 12e6 / 8 });
    const from = server.served.length;
    const visit = await load(phone.page, phone.requests, false);
    await until(phone.page, 'the service worker to take control', () => !!navigator.serviceWorker.controller, null, 60000);
    const sent = server.served.slice(from).filter((r) => !r.answer);
    const bytes = sent.reduce((n, r) => n + r.bytes, 0);
    const twice = Object.entries(sent.reduce((m, r) => ({ ...m, [r.path]: (m[r.path] || 0) + (r.bytes > 0) }), {}))
      .filter(([, n]) => n > 1).map(([p]) => p);
    throttled = { readyAt: visit.readyAt, bytes, ratio: bytes / size.gz };
    note(`first visit at 12 Mbps and 40 ms: first interactive frame after ${visit.readyAt.toFixed(0)} ms (wanted under 1000); ` +
         `${(bytes / 1048576).toFixed(2)} MiB sent through the gzip server for the page and the worker's install, ` +
         `${throttled.ratio.toFixed(2)} times the ${(size.gz / 1048576).toFixed(2)} MiB gzip bundle` +
         (twice.length ? `; sent twice: ${twice.join(', ')}` : ''));
    assert.ok(throttled.ratio <= 1.1, `a first visit downloads each file once (${throttled.ratio.toFixed(2)} times the bundle)`);
    await phone.context.close();
  }

  let { context, page, requests, touch } = await newPhone();

  // First visit.
  const first = await load(page, requests, false);
  assert.deepEqual(requests.map((r) => r.path), ['/olappfirsttime', '/olappeverytime'],
    'a first visit asks the first-time, then the every-time configuration');
  for (const r of requests) {
    assert.equal(r.query.ai, 'com.nailgame.web');
    assert.equal(r.seen?.state?.phase, 'launching', `the game waits for ${r.path} before its first scene`);
    assert.ok(r.seen.overlay && /Loading/.test(r.seen.text), `the page shows its loading state during ${r.path}`);
  }
  const s0 = await state(page);
  assert.equal(s0.phase, 'running');
  assert.deepEqual(s0.drawable, [780, 1688], 'the drawing buffer is the CSS size times the pixel ratio');
  // The page makes the WebGL context before the game starts; the game's context is that one, so
  // it must have the attributes the game asks for (BrowserCanvas::Open).
  const asked = Object.fromEntries([...readFileSync(path.join(here, '../../src/platform/web/browser/BrowserCanvas.cpp'), 'utf8')
    .matchAll(/attrs\.(\w+) = (true|false);/g)].map((m) => [m[1], m[2] === 'true']));
  const given = await page.evaluate(() => document.getElementById('canvas').getContext('webgl2').getContextAttributes());
  assert.ok(Object.keys(asked).length >= 5, `the game's context attributes are found (${JSON.stringify(asked)})`);
  for (const [name, value] of Object.entries(asked))
    if (name in given) assert.equal(given[name], value, `the game's WebGL context has ${name} ${value}`);
  assert.equal(s0.screen, 'game');
  assert.equal(await page.evaluate(() => window.nailgameBuild), firstBuild.build, 'the page is of this build');
  await shot(page, '1-first-frame');
  note(`first frame after ${first.readyAt.toFixed(0)} ms (level ${s0.level}, money ${s0.money})`);

  // The worker takes control, with one cache: this build's.
  await until(page, 'the service worker to take control', () => !!navigator.serviceWorker.controller, null, 60000);
  assert.deepEqual(await page.evaluate(() => caches.keys()), [`nailgame-${firstBuild.build}`]);
  const persisted = await page.evaluate(() => window.nailgameStoragePersisted);
  assert.ok(persisted !== undefined, 'the store asked for persistent storage');
  note(`service worker in control, cache nailgame-${firstBuild.build}; persistent storage: ${persisted}`);

  // Storage refuses every write: the level still ends and pays, the progress lives in memory.
  const savedBefore = await page.evaluate(() => window.localStorage.getItem('nailgame:save'));
  await page.evaluate(() => {
    window.realSetItem = Storage.prototype.setItem;
    window.savedBefore = window.localStorage.getItem('nailgame:save');
    Storage.prototype.setItem = function () { throw new DOMException('the quota is reached', 'QuotaExceededError'); };
  });
  const played = await playLevel(page, touch);
  // The music started before the first touch, its samples made after the first frame: the
  // touch started the sound, and the loop plays.
  assert.ok(await page.evaluate(() => [...(Module.ngAudio?.voices?.values() || [])].some((v) => v.src.loop)),
    'the music loop plays once a touch started the sound');
  const fullscreen = await page.evaluate(() => window.nailgameFullscreen);
  assert.ok(['entered', 'refused', 'unavailable'].includes(fullscreen), `the first tap asked for full screen (${fullscreen})`);
  await shot(page, '2-end-screen');
  const level = played.start.level;
  const stars = played.end.stars[level];
  assert.ok(stars >= 0, `the level's stars are kept at its end (${JSON.stringify(played.end)})`);
  note(`level ${level} played with ${played.presses} presses while storage refuses writes: ${stars} stars; full screen: ${fullscreen}`);
  assert.equal(await page.evaluate(() => window.localStorage.getItem('nailgame:save')), savedBefore,
    'storage still holds the save from before the level');
  note(`money ${played.end.money} and the stars in memory, storage unchanged`);
  assert.deepEqual(problems, [], 'a refused write is no page error');

  // Storage works again: the next save (the page going hidden) stores everything kept in memory.
  await page.evaluate(() => { Storage.prototype.setItem = window.realSetItem; });
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { value: h, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  const stored = await until(page, 'a later save to store the progress', () => {
    const text = window.localStorage.getItem('nailgame:save');
    return text && text !== window.savedBefore ? window.nailgameState() : null;
  }, null, 30000);
  const doc = await storedSave(page);
  assert.equal(doc.Money, stored.money, 'the money reached storage');
  assert.equal(doc.levelsInfo[level].Stars, stars, 'the stars reached storage');
  note(`a later save stored money ${doc.Money} and ${stars} stars for level ${level}`);
  await setHidden(false);
  await page.evaluate(() => { delete document.hidden; delete document.visibilityState; });

  // Offline: the page comes from the worker's cache, with the progress kept, and plays.
  const before = await state(page);
  offline = true;
  await context.setOffline(true);
  const cached = await load(page, requests, true);
  const after = await state(page);
  await shot(page, '4-offline');
  assert.equal(after.stars[level], stars, 'the stars survive the reload');
  assert.equal(after.money, before.money, 'the money survives the reload');
  assert.equal(after.level, before.level, 'the current level survives the reload');
  // A turned phone: a portrait canvas in the middle, which takes a press.
  const ready = await waitFor(page, 'the level to take a press', (s) => s.screen === 'game' && s.pressOpen, 60000);
  await page.setViewportSize({ width: 844, height: 390 });
  const turned = await waitFor(page, 'the turned layout', (s) => s.drawable[0] !== 780, 10000);
  assert.ok(turned.drawable[1] > turned.drawable[0], `the game stays portrait when turned (${turned.drawable})`);
  const p = await cssPoint(page, turned, turned.drawable[0] * TOUCH.x / 390, turned.drawable[1] * TOUCH.y / 844);
  assert.ok(Math.abs(p.rect.left + p.rect.width / 2 - 422) <= 1 && p.rect.height >= 389, `centred, full height (${JSON.stringify(p.rect)})`);
  await touch('touchStart', p);
  await waitFor(page, 'the turned game to take the press', (s) => s.fingerDown || s.obstacle !== ready.obstacle || s.hitsLeft < ready.hitsLeft, 10000);
  await touch('touchEnd', p);
  await shot(page, '3-turned');
  await page.setViewportSize({ width: 390, height: 844 });
  await waitFor(page, 'the upright layout', (s) => s.drawable[0] === 780 && !s.fingerDown && !s.toolMoving, 15000);
  note(`turned: a ${turned.drawable[0]}x${turned.drawable[1]} canvas centred in 844x390 took a press`);

  const offlinePlay = await playLevel(page, touch);
  assert.ok(offlinePlay.end.stars[offlinePlay.start.level] >= 0, 'a level played offline ends with its stars');
  note(`offline reload: level ${after.level}, money ${after.money}; level ${offlinePlay.start.level} played offline: ` +
       `${offlinePlay.end.stars[offlinePlay.start.level]} stars`);
  await context.setOffline(false);
  offline = false;

  // A second build deployed: after a reload every file comes from it, and the old cache is gone.
  const second = deploySecondBuild(stage);
  // One reload: the old page finds the new worker before it starts its game, waits for it to
  // take over and loads itself again from it; the old build's game never starts.
  const gameRequests = [];
  const seeRequest = (r) => { if (/nailgame\.(js|wasm|data)/.test(r.url())) gameRequests.push(r.url()); };
  page.on('request', seeRequest);
  await page.reload();
  const settled = await until(page, 'the reload to settle', () => window.nailgameReady &&
    { build: window.nailgameBuild, update: window.nailgameUpdate }, null, 60000);
  page.off('request', seeRequest);
  assert.equal(settled.build, second.build, `the new build shows after one reload (${JSON.stringify(settled)})`);
  const served = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name)
    .filter((n) => /nailgame\.(js|wasm|data)/.test(n)));
  assert.equal(served.length, 3, `the page loaded its script, module and data (${served})`);
  for (const url of [...served, ...gameRequests])
    assert.ok(url.endsWith(`?v=${second.build}`), `no file of the old build was asked for: ${url}`);
  assert.deepEqual(await page.evaluate(() => caches.keys()), [`nailgame-${second.build}`], 'only the new build is cached');
  for (const [name, digest] of Object.entries(second.files)) {
    const got = await page.evaluate(async (n) => {
      const bytes = await (await fetch(n)).arrayBuffer();
      return Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)), (b) => b.toString(16).padStart(2, '0')).join('');
    }, name);
    assert.equal(got, digest, `${name} comes from the new build`);
  }
  // A page of the old build still loading gets none of the new build's files.
  for (const name of ['nailgame.js', 'nailgame.wasm', 'nailgame.data']) {
    const url = `${server.url}${name}?v=${firstBuild.build}`;
    refused.add(url);
    const answer = await page.evaluate((u) => fetch(u).then((r) => `HTTP ${r.status}`, () => 'refused'), url);
    assert.equal(answer, 'refused', `${name} of the old build is refused, not answered with the new one`);
  }
  const upgraded = await state(page);
  assert.equal(upgraded.money, before.money + (offlinePlay.end.money - offlinePlay.start.money), 'the progress survives the new build');
  note(`build ${second.build} took over from ${firstBuild.build} at one reload: ${Object.keys(second.files).length} files from it, one cache`);
  await context.close();

  // Any static server, and a page that is not a secure context: no worker, no error.
  python = await startPythonServer(stage);
  if (python) {
    const plain = await newPhone();
    const url = `http://${INSECURE_HOST}:${python.port}/nailgame.html`;
    const insecure = await load(plain.page, plain.requests, false, url);
    const seen = await plain.page.evaluate(() => ({
      secure: window.isSecureContext, workers: !!navigator.serviceWorker, update: window.nailgameUpdate,
    }));
    assert.deepEqual(seen, { secure: false, workers: false, update: 'no service worker' });
    assert.equal((await state(plain.page)).screen, 'game');
    note(`python3 -m http.server at ${INSECURE_HOST} (not secure): playing without a worker after ${insecure.readyAt.toFixed(0)} ms`);
    await plain.context.close();
  } else {
    note('no python3: the plain-server check is skipped');
  }

  await new Promise((resolve) => setTimeout(resolve, 200));  // errors a frame late still count
  assert.deepEqual(problems, [], 'the page reports no error');
  assert.ok(size.gz < 1048576, `the web bundle is under 1 MiB gzip (${size.gz} bytes)`);
  note(`web bundle ${(size.raw / 1048576).toFixed(2)} MiB, ${(size.gz / 1048576).toFixed(2)} MiB gzip ` +
       `(html, js, wasm, data, manifest, icons, worker); first interactive frame ${first.readyAt.toFixed(0)} ms ` +
       `(first visit), ${cached.readyAt.toFixed(0)} ms (from the cache, offline); the game's script started at ` +
       `${first.startedAt.toFixed(0)} and ${cached.startedAt.toFixed(0)} ms; at 12 Mbps and 40 ms the first frame after ` +
       `${throttled.readyAt.toFixed(0)} ms with ${throttled.ratio.toFixed(2)} times the gzip bundle sent`);
  note('passed');
} catch (e) {
  failed = true;
  console.error(`browser-test: FAILED: ${e.stack || e}`);
  if (problems.length) console.error(`browser-test: page problems:\n  ${problems.join('\n  ')}`);
} finally {
  await browser.close();
  await server.close();
  if (python) python.close();
  rmSync(stage, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
