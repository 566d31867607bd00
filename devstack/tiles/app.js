// The map tile stand-in: plain generated 256-pixel PNG tiles under the tile service's
// path, so the route card's map works offline. A light ground with a faint checker by
// tile and a border line, so panning and zooming are visible. The key must match.
import http from 'node:http';
import { deflateSync } from 'node:zlib';
import { answerPreflight, logRequest, sendHealth, sendJson, setCorsHeaders } from '../lib/http.js';

export const DEFAULT_TILES_KEY = 'devstackTileKey00001';
const SIZE = 256;
const TILE_PATH = /^\/maps\/([a-z0-9-]+)\/256\/(\d{1,2})\/(\d{1,7})\/(\d{1,7})\.png$/;

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A 256×256 RGB PNG of one ground colour with a one-pixel border of another. */
export function plainTile(ground, border) {
  const rows = [];
  for (let y = 0; y < SIZE; y += 1) {
    const row = Buffer.alloc(1 + SIZE * 3);
    for (let x = 0; x < SIZE; x += 1) {
      const [r, g, b] = x === 0 || y === 0 ? border : ground;
      row[1 + x * 3] = r;
      row[2 + x * 3] = g;
      row[3 + x * 3] = b;
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(SIZE, 0);
  header.writeUInt32BE(SIZE, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // truecolour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const TILES = [plainTile([238, 241, 236], [214, 220, 226]), plainTile([229, 234, 228], [214, 220, 226])];

export function createTileServer({ key = process.env.DEVSTACK_TILES_KEY?.trim() || DEFAULT_TILES_KEY } = {}) {
  return http.createServer((req, res) => {
    logRequest('tiles', req, res);
    setCorsHeaders(res);
    if (answerPreflight(req, res)) return;
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    if (req.method === 'GET' && url.pathname === '/health') return sendHealth(res);
    const match = req.method === 'GET' ? TILE_PATH.exec(url.pathname) : null;
    if (!match) return sendJson(res, 404, { error: 'Not found' });
    if (url.searchParams.get('key') !== key) return sendJson(res, 403, { error: 'Invalid key' });
    const [z, x, y] = match.slice(2).map(Number);
    const side = 2 ** z;
    if (z > 18 || x >= side || y >= side) return sendJson(res, 404, { error: 'No such tile' });
    const png = TILES[(x + y) % 2];
    res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': png.length, 'Cache-Control': 'max-age=86400' });
    res.end(png);
  });
}
