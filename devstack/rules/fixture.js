// The people, organisations and rows the row-rule table speaks of, written with the
// server's own rights. Ids are fixed so the table can name its targets.

const id = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

export const USERS = Object.freeze({
  owner: { id: id(1), email: 'owner@a.test' },
  admin: { id: id(2), email: 'admin@a.test' },
  dispatcher: { id: id(3), email: 'dispatcher@a.test' },
  colleague: { id: id(4), email: 'colleague@a.test' },
  outsider: { id: id(5), email: 'outsider@x.test' },
  invitee: { id: id(6), email: 'invitee@x.test' },
  bOwner: { id: id(7), email: 'owner@b.test' },
  former: { id: id(8), email: 'former@a.test' },
  // A token whose account was deleted: no row in auth.users.
  deleted: { id: id(9), email: 'gone@a.test' },
  bDispatcher: { id: id(10), email: 'dispatcher@b.test' },
  // Signed up with the invitee's address but never confirmed it.
  unconfirmed: { id: id(11), email: 'someone@else.test' },
  // Logins B's console made: one whose holder never confirmed the address, one who did.
  teamMade: { id: id(12), email: 'made@b.test' },
  teamMadeConfirmed: { id: id(13), email: 'made-confirmed@b.test' },
});

export const ORGS = Object.freeze({ a: id(101), b: id(102) });

export const ROWS = Object.freeze({
  memberOwner: id(201),
  memberAdmin: id(202),
  memberDispatcher: id(203),
  memberColleague: id(204),
  inviteInvitee: id(205),
  inviteOther: id(206),
  memberBOwner: id(207),
  memberFormer: id(208),
  memberBDispatcher: id(209),
  memberTeamMade: id(210),
  inviteTeamMadeFromA: id(211),
  inviteTeamMadeFromB: id(212),
  inviteTeamMadeConfirmedFromA: id(213),
  loadPersonal: id(301),
  loadOrg: id(302),
  loadColleague: id(303),
  loadOutsider: id(304),
  loadB: id(305),
  loadOrphan: id(306),
  loadAdminPersonal: id(307),
  loadFormerOrg: id(308),
  loadFormerPersonal: id(309),
});

const session = (n) => id(400 + n);

/** The caller for a name: anon, or a signed-in user with the claims the auth service issues. */
export function callerFor(name) {
  if (name === 'anon') return { role: 'anon', claims: null };
  const user = USERS[name];
  const n = Object.keys(USERS).indexOf(name);
  return {
    role: 'authenticated',
    claims: { sub: user.id, email: user.email, role: 'authenticated', aud: 'authenticated', session_id: session(n) },
  };
}

export async function writeFixture(db) {
  await db.transaction(async (q) => {
    const entries = Object.entries(USERS).filter(([name]) => name !== 'deleted');
    for (const [name, user] of entries) {
      await q('insert into auth.users (id, email, email_confirmed_at) values ($1, $2, case when $3 then now() end)', [
        user.id, user.email, name !== 'unconfirmed',
      ]);
      await q('insert into auth.sessions (id, user_id) values ($1, $2)', [session(Object.keys(USERS).indexOf(name)), user.id]);
    }
    await q(`insert into public.organizations (id, name, owner_user_id) values ($1, 'A Freight', $2), ($3, 'B Haulage', $4)`, [
      ORGS.a, USERS.owner.id, ORGS.b, USERS.bOwner.id,
    ]);
    // provisioned: the console made the member's login (its password can be reset there).
    const member = (row, org, user, role, status = 'active', provisioned = false) =>
      q(
        `insert into public.organization_members (id, org_id, user_id, invited_email, role, status, accepted_at, provisioned_at)
         values ($1, $2, $3, $4, $5, $6, case when $6 = 'active' then now() end, case when $7 then now() end)`,
        [row, org, user?.id ?? null, user?.email ?? null, role, status, provisioned],
      );
    await member(ROWS.memberOwner, ORGS.a, USERS.owner, 'owner');
    await member(ROWS.memberAdmin, ORGS.a, USERS.admin, 'admin');
    await member(ROWS.memberDispatcher, ORGS.a, USERS.dispatcher, 'dispatcher', 'active', true);
    await member(ROWS.memberColleague, ORGS.a, USERS.colleague, 'dispatcher');
    await member(ROWS.memberBOwner, ORGS.b, USERS.bOwner, 'owner');
    await member(ROWS.memberFormer, ORGS.a, USERS.former, 'dispatcher', 'removed', true);
    await member(ROWS.memberBDispatcher, ORGS.b, USERS.bDispatcher, 'dispatcher', 'active', true);
    await q(
      `insert into public.organization_members (id, org_id, invited_email, role, status)
       values ($1, $2, $3, 'dispatcher', 'invited'), ($4, $2, 'someone@else.test', 'dispatcher', 'invited')`,
      [ROWS.inviteInvitee, ORGS.a, USERS.invitee.email, ROWS.inviteOther],
    );
    // B's console made two logins; the first left B. A invites both addresses, and B invites
    // the first back.
    await member(ROWS.memberTeamMade, ORGS.b, USERS.teamMade, 'dispatcher', 'removed', true);
    await q(
      `insert into app.team_made_logins (user_id, org_id, holder_confirmed_at)
       values ($1, $3, null), ($2, $3, now())`,
      [USERS.teamMade.id, USERS.teamMadeConfirmed.id, ORGS.b],
    );
    await q(
      `insert into public.organization_members (id, org_id, invited_email, role, status)
       values ($1, $2, $3, 'admin', 'invited'), ($4, $5, $3, 'dispatcher', 'invited'), ($6, $2, $7, 'dispatcher', 'invited')`,
      [ROWS.inviteTeamMadeFromA, ORGS.a, USERS.teamMade.email, ROWS.inviteTeamMadeFromB, ORGS.b, ROWS.inviteTeamMadeConfirmedFromA, USERS.teamMadeConfirmed.email],
    );
    const load = (row, user, org) =>
      q(`insert into public.loads (id, user_id, org_id, captured_by_email, transcript) values ($1, $2, $3, $4, 'call')`, [
        row, user?.id ?? null, org, user?.email ?? 'gone@a.test',
      ]);
    await load(ROWS.loadPersonal, USERS.dispatcher, null);
    await load(ROWS.loadOrg, USERS.dispatcher, ORGS.a);
    await load(ROWS.loadColleague, USERS.colleague, ORGS.a);
    await load(ROWS.loadOutsider, USERS.outsider, null);
    await load(ROWS.loadB, USERS.bOwner, ORGS.b);
    // A load of a member whose account was deleted: the organisation keeps it.
    await load(ROWS.loadOrphan, null, ORGS.a);
    await load(ROWS.loadAdminPersonal, USERS.admin, null);
    // Saved by the removed member while still on the team, and one of their own.
    await load(ROWS.loadFormerOrg, USERS.former, ORGS.a);
    await load(ROWS.loadFormerPersonal, USERS.former, null);
    await q(
      `insert into public.releases (version, notes, published, package_object, package_signature)
       values ('9.9.9', 'notes', true, '9.9.9.tar.gz', 'sig')`,
    );
  });
}
