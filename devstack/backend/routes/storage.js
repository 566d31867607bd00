// Public object storage: GET /storage/v1/object/public/<bucket>/<object path>
// serves the file <storageDir>/<bucket>/<object path>.
import { readFile } from 'node:fs/promises';
import { extname, resolve, sep } from 'node:path';
import { sendJson, sendText } from '../../lib/http.js';

const CONTENT_TYPES = {
  '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.html': 'text/html; charset=utf-8',
  '.png': 'image/png',
};

async function getPublicObject({ res, params, storageDir }) {
  const objectPath = params['*'];
  const root = resolve(storageDir);
  const file = resolve(root, objectPath);
  // Only files inside the storage folder; ".." and absolute paths stay out.
  if (!objectPath || objectPath.split('/').includes('..') || !file.startsWith(root + sep)) {
    return sendJson(res, 400, { message: 'Invalid object path' });
  }
  let bytes;
  try {
    bytes = await readFile(file);
  } catch (err) {
    if (err.code === 'ENOENT' || err.code === 'EISDIR' || err.code === 'ENOTDIR') {
      return sendJson(res, 404, { message: 'Object not found' });
    }
    throw err;
  }
  const type = CONTENT_TYPES[extname(file).toLowerCase()] ?? 'application/octet-stream';
  if (type.startsWith('text/')) return sendText(res, 200, bytes.toString('utf8'), type);
  res.writeHead(200, { 'Content-Type': type, 'Content-Length': bytes.length });
  res.end(bytes);
}

export const routes = [{ method: 'GET', path: '/storage/v1/object/public/*', handler: getPublicObject }];
