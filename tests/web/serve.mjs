// A small static server for the web build, on 127.0.0.1 only.
//
//   import { startServer } from './serve.mjs';
//   const server = await startServer('build/web/app');   // an ephemeral port
//   server.url; server.served; await server.close();
//
//   node tests/web/serve.mjs build/web/app [port]         // by hand: open the printed address
//
// It answers GET and HEAD for files under the folder (never above it), with the types the
// browser needs for WebAssembly, gzip-compressed for a browser that accepts it (as a static
// server in front of a game would be), and with an ETag of the file's contents under
// `cache-control: no-cache`: the browser keeps a copy but asks again every time, so a reload
// still fetches a new build (a 304 when nothing changed). `served` lists every answer with the
// body bytes it put on the wire.
import { createHash } from 'node:crypto';
import { promises as fs } from 'node:fs';
import { createServer } from 'node:http';
import { gzipSync } from 'node:zlib';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.webmanifest': 'application/manifest+json',
};

// `answers`: path -> JSON body, answered before the files (a stand-in for another host that a
// page's requests are pointed at).
export async function startServer(root, port = 0, { answers = {} } = {}) {
  const base = path.resolve(root);
  const served = [];  // { path, status, bytes }
  const compressed = new Map();  // etag:file -> gzip bytes
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let rel = decodeURIComponent(url.pathname);
    if (Object.prototype.hasOwnProperty.call(answers, url.pathname)) {
      const text = JSON.stringify(answers[url.pathname]);
      served.push({ path: url.pathname, status: 200, bytes: text.length, answer: true });
      res.writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-store' });
      res.end(text);
      return;
    }
    if (rel.endsWith('/')) rel += 'nailgame.html';
    const file = path.resolve(base, '.' + rel);
    const inside = file === base || file.startsWith(base + path.sep);
    let stat = null;
    if (inside && (req.method === 'GET' || req.method === 'HEAD')) {
      try { stat = await fs.stat(file); } catch { stat = null; }
    }
    if (!stat || !stat.isFile()) {
      served.push({ path: rel, status: 404, bytes: 0 });
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('not found\n');
      return;
    }
    const body = await fs.readFile(file);
    const etag = `"${createHash('sha256').update(body).digest('hex').slice(0, 32)}"`;
    const headers = {
      'content-type': TYPES[path.extname(file)] || 'application/octet-stream',
      'cache-control': 'no-cache',
      etag,
      vary: 'accept-encoding',
    };
    if (req.headers['if-none-match'] === etag) {
      served.push({ path: rel, status: 304, bytes: 0 });
      res.writeHead(304, headers);
      res.end();
      return;
    }
    let sent = body;
    if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      const key = `${etag}:${file}`;
      if (!compressed.has(key)) compressed.set(key, gzipSync(body, { level: 9 }));
      sent = compressed.get(key);
      headers['content-encoding'] = 'gzip';
    }
    headers['content-length'] = sent.length;
    served.push({ path: rel, status: 200, bytes: req.method === 'HEAD' ? 0 : sent.length });
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : sent);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const { port: bound } = server.address();
  return {
    url: `http://127.0.0.1:${bound}/`,
    served,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = process.argv[2] || 'build/web/app';
  const server = await startServer(root, Number(process.argv[3] || 0));
  console.log(`serving ${path.resolve(root)} at ${server.url}nailgame.html`);
}
