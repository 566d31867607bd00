// A signed-in handle made from one stored login. Loaded on first use with the vendor's client.
import type { SDK } from '@ringcentral/sdk';
import type { RcCredentials } from './credentials';
import type { StoredJwtAuth } from './connection';
import { createRingCentralSdk } from './ringCentralSdk';

export const NO_OWNER_TEXT = 'RingCentral did not say whose account this is';

export function createStoredJwtAuth(
  credentials: RcCredentials,
  makeClient: (c: RcCredentials) => SDK = createRingCentralSdk,
): StoredJwtAuth {
  let client: SDK | null = null;
  const auth: StoredJwtAuth = {
    ownerId: null,
    async getSdk() {
      if (!client) client = makeClient(credentials);
      const sdk = client;
      const platform = sdk.platform();
      // A session that can no longer be refreshed counts as not signed in.
      if (!(await platform.loggedIn())) await platform.login({ jwt: credentials.jwt.trim() });
      const data = (await platform.auth().data()) as { owner_id?: unknown };
      const ownerId = data.owner_id == null ? '' : String(data.owner_id);
      if (!ownerId) throw new Error(NO_OWNER_TEXT);
      auth.ownerId = ownerId;
      return sdk;
    },
    async logout() {
      const sdk = client;
      client = null;
      auth.ownerId = null;
      if (sdk) await sdk.platform().logout();
    },
  };
  return auth;
}
