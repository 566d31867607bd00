// Deletes the caller's account (app.delete_account holds the rules): the login, its
// sessions, memberships and personal loads, and an organisation it owns alone. An owner
// whose organisation still has other people is refused with 409.
import { asService } from '../_shared/db.js';
import { fail, serve } from '../_shared/http.js';

export default serve(async ({ env, userId, body }) => {
  if (body.confirm !== 'DELETE') throw fail(400, 'Type DELETE to confirm.');
  const [{ outcome }] = await asService(env.db, (q) => q('select app.delete_account($1::uuid) as outcome', [userId]));
  if (outcome === 'org_has_members') {
    throw fail(409, 'Your organization still has other members. Remove them first, then delete your account.');
  }
  return { outcome: 'deleted' };
});
