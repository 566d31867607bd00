// Verifies an HS256 access token with Web Crypto (present in Node 20 and in the hosted
// function runtime): the signature, the algorithm (only HS256) and the expiry.
const encoder = new TextEncoder();

function base64urlToBytes(text) {
  const base64 = text.replace(/-/g, '+').replace(/_/g, '/').padEnd(Math.ceil(text.length / 4) * 4, '=');
  const binary = atob(base64);
  return Uint8Array.from(binary, (ch) => ch.charCodeAt(0));
}

/** The token's claims, or null when it is not a valid, unexpired HS256 token signed with `secret`. */
export async function verifyHs256(token, secret, nowSeconds = Math.floor(Date.now() / 1000)) {
  try {
    const [header, payload, signature] = String(token).split('.');
    if (!header || !payload || !signature) return null;
    const head = JSON.parse(new TextDecoder().decode(base64urlToBytes(header)));
    if (head?.alg !== 'HS256') return null;
    const key = await crypto.subtle.importKey('raw', encoder.encode(secret), { name: 'HMAC', hash: 'SHA-256' }, false, ['verify']);
    const ok = await crypto.subtle.verify('HMAC', key, base64urlToBytes(signature), encoder.encode(`${header}.${payload}`));
    if (!ok) return null;
    const claims = JSON.parse(new TextDecoder().decode(base64urlToBytes(payload)));
    if (typeof claims !== 'object' || claims === null || typeof claims.exp !== 'number' || claims.exp <= nowSeconds) return null;
    return claims;
  } catch {
    return null;
  }
}
