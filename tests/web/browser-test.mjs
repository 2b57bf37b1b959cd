// The web build in a real browser: headless Chromium (Debian's) driven by playwright-core.
//
//   node tests/web/browser-test.mjs [build/web/app]        (scripts/test-web builds and runs it)
//
// It serves the build on 127.0.0.1, opens it as a phone (390x844 CSS pixels at a pixel ratio
// of 2, touch, mobile), and answers the publisher's configuration requests itself (the page is
// handed settings naming a test host). It checks that:
//   - the page shows its loading state while the configuration requests are out, and the game
//     is built only after they are answered, first-time request before every-time;
//   - the first frame comes with a drawing buffer of the CSS size times the pixel ratio;
//   - holding touches plays the first level to its end screen (each press held until the
//     obstacle under the tool has had its hits, as a player watching the nail would);
//   - after a reload the progress is still there (stars, level and money, from localStorage)
//     and only the every-time request goes out;
//   - nothing reports an error: no page error, no console error, no failed request.
// At the end it prints the initial download (gzip of html, js, wasm and data) and the time to
// the first interactive frame of both loads. Exit status 0 when every check held.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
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

function downloadSize() {
  let raw = 0, gz = 0;
  for (const ext of ['html', 'js', 'wasm', 'data']) {
    const bytes = readFileSync(path.join(buildDir, `nailgame.${ext}`));
    raw += bytes.length;
    gz += gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, gz };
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
async function load(page, requests, reload) {
  requests.length = 0;
  const started = Date.now();
  if (reload) await page.reload(); else await page.goto(`${server.url}nailgame.html`);
  await page.waitForFunction(() => window.nailgameReady === true, null, { timeout: 30000 });
  const readyAt = await page.evaluate(() => window.nailgameReadyAt);
  const hidden = await page.evaluate(() => document.getElementById('overlay').classList.contains('hidden'));
  assert.ok(hidden, 'the loading state is gone once the game shows');
  return { readyAt, wall: Date.now() - started };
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

const size = downloadSize();
const server = await startServer(buildDir);
const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  // WebGL2 without a GPU: ANGLE over the SwiftShader software renderer.
  args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
});
let failed = false;
try {
  const context = await browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
  });
  await context.addInitScript((settings) => { window.nailgameSettings = settings; }, SETTINGS);
  const page = await context.newPage();
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });

  // The configuration server: answers after looking at the page, which must still be loading.
  const requests = [];
  await context.route(`https://${CONFIG_HOST}/**`, async (route) => {
    const url = new URL(route.request().url());
    const seen = await page.evaluate(() => ({
      state: window.nailgameState ? window.nailgameState() : null,
      overlay: !document.getElementById('overlay').classList.contains('hidden'),
      text: document.getElementById('status').textContent,
    }));
    requests.push({ path: url.pathname, query: Object.fromEntries(url.searchParams), seen });
    const body = url.pathname === '/olappfirsttime' ? { res: { s_id: '12' } } : { res: { s_id: '34' } };
    await route.fulfill({
      status: 200, contentType: 'application/json',
      headers: { 'access-control-allow-origin': '*' }, body: JSON.stringify(body),
    });
  });

  const client = await context.newCDPSession(page);
  const touch = (type) => client.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x: TOUCH.x, y: TOUCH.y, id: 1 }],
  });

  // First visit.
  const first = await load(page, requests, false);
  assert.deepEqual(requests.map((r) => r.path), ['/olappfirsttime', '/olappeverytime'],
    'a first visit asks the first-time, then the every-time configuration');
  for (const r of requests) {
    assert.equal(r.query.ai, 'com.nailgame.web');
    assert.equal(r.seen.state?.phase, 'launching', `the game waits for ${r.path} before its first scene`);
    assert.ok(r.seen.overlay && /Loading/.test(r.seen.text), `the page shows its loading state during ${r.path}`);
  }
  const s0 = await state(page);
  assert.equal(s0.phase, 'running');
  assert.deepEqual(s0.drawable, [780, 1688], 'the drawing buffer is the CSS size times the pixel ratio');
  assert.equal(s0.screen, 'game');
  await shot(page, '1-first-frame');
  note(`first frame after ${first.readyAt.toFixed(0)} ms (level ${s0.level}, money ${s0.money})`);

  const played = await playLevel(page, touch);
  await shot(page, '2-end-screen');
  const level = played.start.level;
  const stars = played.end.stars[level];
  assert.ok(stars >= 0, `the level's stars are stored at its end (${JSON.stringify(played.end)})`);
  note(`level ${level} played with ${played.presses} presses: ${stars} stars, end screen shown`);
  // The end screen's sale has not happened yet: the kept progress is the stars and the money.
  const before = await state(page);
  const saved = await page.evaluate(() => window.localStorage.getItem('nailgame:save'));
  assert.ok(saved && saved.startsWith('s:'), 'the progress document is in localStorage');

  // Back again: the same progress, and only the every-time request.
  const second = await load(page, requests, true);
  assert.deepEqual(requests.map((r) => r.path), ['/olappeverytime'], 'a later visit asks only the every-time configuration');
  const after = await state(page);
  await shot(page, '3-after-reload');
  assert.equal(after.stars[level], stars, 'the stars survive the reload');
  assert.equal(after.money, before.money, 'the money survives the reload');
  assert.equal(after.level, before.level, 'the current level survives the reload');
  note(`after the reload: level ${after.level}, money ${after.money}, stars ${JSON.stringify(after.stars)}`);
  note(`second load: first frame after ${second.readyAt.toFixed(0)} ms`);

  await page.waitForTimeout(200);  // errors a frame late still count
  assert.deepEqual(problems, [], 'the page reports no error');
  note(`initial download ${(size.raw / 1048576).toFixed(2)} MiB, ${(size.gz / 1048576).toFixed(2)} MiB gzip ` +
       `(html+js+wasm+data); first interactive frame ${first.readyAt.toFixed(0)} ms (first visit), ` +
       `${second.readyAt.toFixed(0)} ms (reload)`);
  note('passed');
} catch (e) {
  failed = true;
  console.error(`browser-test: FAILED: ${e.stack || e}`);
  if (problems.length) console.error(`browser-test: page problems:\n  ${problems.join('\n  ')}`);
} finally {
  await browser.close();
  await server.close();
}
process.exit(failed ? 1 : 0);
