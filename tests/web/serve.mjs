// A small static server for the web build, on 127.0.0.1 only.
//
//   import { startServer } from './serve.mjs';
//   const server = await startServer('build/web/app');   // an ephemeral port
//   server.url; server.served; await server.close();
//
//   node tests/web/serve.mjs build/web/app [port]         // by hand: open the printed address
//
// It answers GET and HEAD for files under the folder (never above it), with the types the
// browser needs for WebAssembly, and no caching so a reload fetches the new build.
import { createReadStream, promises as fs } from 'node:fs';
import { createServer } from 'node:http';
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

export async function startServer(root, port = 0) {
  const base = path.resolve(root);
  const served = [];  // { path, status, bytes }
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let rel = decodeURIComponent(url.pathname);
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
    served.push({ path: rel, status: 200, bytes: stat.size });
    res.writeHead(200, {
      'content-type': TYPES[path.extname(file)] || 'application/octet-stream',
      'content-length': stat.size,
      'cache-control': 'no-store',
    });
    if (req.method === 'HEAD') { res.end(); return; }
    createReadStream(file).pipe(res);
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
