// The row rules as data: (caller, action, target) → allowed or refused. Each probe is one
// SQL statement run as the caller; it is allowed when it runs and reaches at least one
// row, refused when the database refuses it or it reaches none. Every probe is rolled
// back, so the probes do not depend on each other.
import { ORGS, ROWS, USERS } from './fixture.js';

const ok = 'allowed';
const no = 'refused';

const readLoad = (row) => `select id from public.loads where id = '${row}'`;
const setLoad = (row, set) => `update public.loads set ${set} where id = '${row}' returning id`;
const dropLoad = (row) => `delete from public.loads where id = '${row}' returning id`;
const addLoad = (columns) => {
  const names = Object.keys(columns).join(', ');
  const values = Object.values(columns)
    .map((v) => (v === null ? 'null' : `'${v}'`))
    .join(', ');
  return `insert into public.loads (${names}) values (${values}) returning id`;
};
const readMember = (row) => `select id from public.organization_members where id = '${row}'`;
const setMember = (row, set) => `update public.organization_members set ${set} where id = '${row}' returning id`;
const dropMember = (row) => `delete from public.organization_members where id = '${row}' returning id`;
const readOrg = (org) => `select id from public.organizations where id = '${org}'`;
const call = (sql) => `select ${sql} as result`;
const setRole = (row, role) => call(`public.set_member_role('${row}', '${role}')`);
const resetTarget = (row) => `select user_id from app.member_reset_target('${row}')`;

export const RULES = [
  // Loads: one's own, and every load of an organisation one runs.
  ['dispatcher', 'read', 'own personal load', readLoad(ROWS.loadPersonal), ok],
  ['dispatcher', 'read', 'own organisation load', readLoad(ROWS.loadOrg), ok],
  ['dispatcher', 'read', "a colleague's load", readLoad(ROWS.loadColleague), no],
  ['owner', 'read', "a member's organisation load", readLoad(ROWS.loadOrg), ok],
  ['admin', 'read', "a member's organisation load", readLoad(ROWS.loadColleague), ok],
  ['owner', 'read', "a member's personal load", readLoad(ROWS.loadPersonal), no],
  ['dispatcher', 'read', "the admin's personal load", readLoad(ROWS.loadAdminPersonal), no],
  ['outsider', 'read', "a dispatcher's load", readLoad(ROWS.loadPersonal), no],
  ['bOwner', 'read', "another organisation's load", readLoad(ROWS.loadOrg), no],
  ['anon', 'read', 'any load', readLoad(ROWS.loadPersonal), no],
  ['former', 'read', 'the organisation that removed them', readLoad(ROWS.loadColleague), no],
  ['owner', 'read', "a deleted member's load", readLoad(ROWS.loadOrphan), ok],
  ['deleted', 'read', 'the load it left behind', `select id from public.loads where org_id = '${ORGS.a}'`, no],

  ['dispatcher', 'change', 'own load', setLoad(ROWS.loadOrg, "rate = '$1,900', outcome = 'booked'"), ok],
  ['owner', 'change', "a member's organisation load", setLoad(ROWS.loadOrg, "rate = '$1'"), no],
  ['outsider', 'change', "a dispatcher's load", setLoad(ROWS.loadPersonal, "rate = '$1'"), no],
  ['former', 'change', 'a load they saved into the organisation that removed them', setLoad(ROWS.loadFormerOrg, "outcome = 'lost'"), no],
  ['former', 'change', 'a personal load of their own', setLoad(ROWS.loadFormerPersonal, "outcome = 'lost'"), ok],
  ['dispatcher', 'write the score of', 'own load', setLoad(ROWS.loadOrg, 'call_score = 99'), no],
  ['dispatcher', 'write the checks of', 'own load', setLoad(ROWS.loadOrg, `call_checks = '{}'`), no],
  ['dispatcher', 'write the loss reason of', 'own load', setLoad(ROWS.loadOrg, "loss_reason = 'broker'"), no],
  ['dispatcher', 'write the capturer of', 'own load', setLoad(ROWS.loadOrg, "captured_by_email = 'x@y.z'"), no],
  ['dispatcher', 'hand over', 'own load', setLoad(ROWS.loadPersonal, `user_id = '${USERS.outsider.id}'`), no],
  ['dispatcher', 'move', 'own load to another organisation', setLoad(ROWS.loadOrg, `org_id = '${ORGS.b}'`), no],
  ['dispatcher', 'backdate', 'own load', setLoad(ROWS.loadOrg, "created_at = '2020-01-01'"), no],
  ['dispatcher', 'write a confidence above 1 into', 'own load', setLoad(ROWS.loadOrg, `confidence = '{"rate": 2}'`), no],

  ['dispatcher', 'save', 'a load of their own', addLoad({ user_id: USERS.dispatcher.id }), ok],
  ['dispatcher', 'save', 'a load into their organisation', addLoad({ user_id: USERS.dispatcher.id, org_id: ORGS.a }), ok],
  ['dispatcher', 'save', 'a load in the name of another', addLoad({ user_id: USERS.outsider.id }), no],
  ['dispatcher', 'save', "a load into another organisation", addLoad({ user_id: USERS.dispatcher.id, org_id: ORGS.b }), no],
  ['former', 'save', 'a load into the organisation that removed them', addLoad({ user_id: USERS.former.id, org_id: ORGS.a }), no],
  ['invitee', 'save', 'a load into the organisation that invited them', addLoad({ user_id: USERS.invitee.id, org_id: ORGS.a }), no],
  ['dispatcher', 'save with a score', 'a load', addLoad({ user_id: USERS.dispatcher.id, call_score: 90 }), no],
  ['dispatcher', 'save with a loss reason', 'a load', addLoad({ user_id: USERS.dispatcher.id, loss_reason: 'rate' }), no],
  ['dispatcher', 'save with an id of their choice', 'a load', addLoad({ id: ROWS.loadB.replace('305', '399'), user_id: USERS.dispatcher.id }), no],
  ['dispatcher', 'save with a creation time', 'a load', addLoad({ user_id: USERS.dispatcher.id, created_at: '2020-01-01' }), no],
  ['dispatcher', 'save with a capturer', 'a load', addLoad({ user_id: USERS.dispatcher.id, captured_by_email: 'x@y.z' }), no],
  ['anon', 'save', 'a load', addLoad({ user_id: USERS.dispatcher.id }), no],
  ['deleted', 'save', 'a load as itself', addLoad({ user_id: USERS.deleted.id }), no],

  ['dispatcher', 'delete', 'own load', dropLoad(ROWS.loadPersonal), ok],
  ['owner', 'delete', "a member's organisation load", dropLoad(ROWS.loadOrg), no],
  ['outsider', 'delete', "a dispatcher's load", dropLoad(ROWS.loadPersonal), no],
  ['former', 'delete', 'a load they saved into the organisation that removed them', dropLoad(ROWS.loadFormerOrg), no],
  ['former', 'delete', 'a personal load of their own', dropLoad(ROWS.loadFormerPersonal), ok],
  ['former', 'read', 'the loads they saved, also into the organisation that removed them', readLoad(ROWS.loadFormerOrg), ok],

  // Members: one's own rows, invitations to one's address, the roster for owners and admins.
  ['dispatcher', 'read', 'own membership', readMember(ROWS.memberDispatcher), ok],
  ['dispatcher', 'read', "a colleague's membership", readMember(ROWS.memberColleague), no],
  ['admin', 'read', 'the roster', readMember(ROWS.memberColleague), ok],
  ['admin', 'read', 'an open invitation', readMember(ROWS.inviteOther), ok],
  ['invitee', 'read', 'own invitation', readMember(ROWS.inviteInvitee), ok],
  ['unconfirmed', 'read', 'an invitation to an address they never confirmed', readMember(ROWS.inviteOther), no],
  ['unconfirmed', 'read', 'the organisation inviting an address they never confirmed', readOrg(ORGS.a), no],
  // A login another organisation's console made counts as confirmed for that organisation
  // only, until its holder confirms the address with a mailed code.
  ['teamMade', 'read', "another organisation's invitation to its address", readMember(ROWS.inviteTeamMadeFromA), no],
  ['teamMade', 'read', 'the other organisation inviting its address', readOrg(ORGS.a), no],
  ['teamMade', 'decline', "another organisation's invitation to its address", dropMember(ROWS.inviteTeamMadeFromA), no],
  ['teamMade', 'accept', "another organisation's invitation to its address", call(`public.accept_invite('${ROWS.inviteTeamMadeFromA}')`), no],
  ['teamMade', 'read', 'an invitation of the organisation that made it', readMember(ROWS.inviteTeamMadeFromB), ok],
  ['teamMade', 'accept', 'an invitation of the organisation that made it', call(`public.accept_invite('${ROWS.inviteTeamMadeFromB}')`), ok],
  ['teamMade', 'record', 'its holder\'s confirmation from a password session', call('public.confirm_login_holder()'), no],
  ['teamMade', 'learn', 'that its address needs confirming', 'select 1 from public.login_needs_confirmation() as needed where needed', ok],
  ['teamMadeConfirmed', 'read', "another organisation's invitation, its holder having confirmed the address", readMember(ROWS.inviteTeamMadeConfirmedFromA), ok],
  ['teamMadeConfirmed', 'accept', "another organisation's invitation, its holder having confirmed the address", call(`public.accept_invite('${ROWS.inviteTeamMadeConfirmedFromA}')`), ok],
  ['teamMadeConfirmed', 'learn', 'that its address needs confirming', 'select 1 from public.login_needs_confirmation() as needed where needed', no],
  ['invitee', 'learn', 'that its address needs confirming', 'select 1 from public.login_needs_confirmation() as needed where needed', no],
  ['dispatcher', 'read', 'the team-made logins', 'select user_id from app.team_made_logins', no],
  ['admin', 'mark', 'a login as confirmed by its holder', `update app.team_made_logins set holder_confirmed_at = now() returning user_id`, no],
  ['dispatcher', 'read', "another organisation's roster", readMember(ROWS.memberBDispatcher), no],
  ['invitee', 'read', "someone else's invitation", readMember(ROWS.inviteOther), no],
  ['outsider', 'read', "the invitee's invitation", readMember(ROWS.inviteInvitee), no],
  ['bOwner', 'read', "another organisation's roster", readMember(ROWS.memberDispatcher), no],
  ['anon', 'read', 'any membership', readMember(ROWS.memberOwner), no],

  // Roles change only through set_member_role: never to owner, never one's own raise.
  ['admin', 'change the role column of', 'a dispatcher directly', setMember(ROWS.memberDispatcher, "role = 'admin'"), no],
  ['owner', 'change the role column of', 'an admin directly', setMember(ROWS.memberAdmin, "role = 'dispatcher'"), no],
  ['dispatcher', 'promote', 'themselves to admin', setRole(ROWS.memberDispatcher, 'admin'), no],
  ['dispatcher', 'promote', 'themselves to owner', setRole(ROWS.memberDispatcher, 'owner'), no],
  ['dispatcher', 'promote', 'a colleague to admin', setRole(ROWS.memberColleague, 'admin'), no],
  ['admin', 'promote', 'themselves to owner', setRole(ROWS.memberAdmin, 'owner'), no],
  ['admin', 'grant', 'owner to a dispatcher', setRole(ROWS.memberDispatcher, 'owner'), no],
  ['owner', 'grant', 'owner to an admin', setRole(ROWS.memberAdmin, 'owner'), no],
  ['admin', 'promote', 'a dispatcher to admin', setRole(ROWS.memberDispatcher, 'admin'), ok],
  ['admin', 'change the role of', 'an invitation', setRole(ROWS.inviteOther, 'admin'), ok],
  ['owner', 'demote', 'an admin to dispatcher', setRole(ROWS.memberAdmin, 'dispatcher'), ok],
  ['admin', 'demote', 'themselves to dispatcher', setRole(ROWS.memberAdmin, 'dispatcher'), ok],
  ['admin', 'demote', 'the owner', setRole(ROWS.memberOwner, 'dispatcher'), no],
  ['owner', 'demote', 'themselves', setRole(ROWS.memberOwner, 'dispatcher'), no],
  ['admin', 'give a role to', 'a removed member', setRole(ROWS.memberFormer, 'admin'), no],
  ['bOwner', 'promote', 'a member of another organisation', setRole(ROWS.memberDispatcher, 'admin'), no],
  ['admin', 'give', 'a role that does not exist', setRole(ROWS.memberDispatcher, 'boss'), no],
  ['anon', 'promote', 'anyone', setRole(ROWS.memberDispatcher, 'admin'), no],
  ['admin', 'remove', 'the owner', setMember(ROWS.memberOwner, "status = 'removed'"), no],
  ['admin', 'remove', 'a dispatcher', setMember(ROWS.memberDispatcher, "status = 'removed'"), ok],
  ['owner', 'revoke', 'an invitation', setMember(ROWS.inviteOther, "status = 'removed'"), ok],
  ['dispatcher', 'remove', 'a colleague', setMember(ROWS.memberColleague, "status = 'removed'"), no],
  ['bOwner', 'remove', 'a member of another organisation', setMember(ROWS.memberDispatcher, "status = 'removed'"), no],
  ['admin', 'activate', 'an invitation', setMember(ROWS.inviteOther, "status = 'active'"), no],
  ['admin', 'bring back', 'a removed member', setMember(ROWS.memberFormer, "status = 'active'"), no],
  ['admin', 'move', 'a member to another organisation', setMember(ROWS.memberDispatcher, `org_id = '${ORGS.b}'`), no],
  ['admin', 'hand', 'a membership to another person', setMember(ROWS.memberDispatcher, `user_id = '${USERS.outsider.id}'`), no],
  ['owner', 'add', 'a member directly', `insert into public.organization_members (org_id, user_id, role, status) values ('${ORGS.a}', '${USERS.outsider.id}', 'dispatcher', 'active') returning id`, no],
  ['outsider', 'join', 'an organisation directly', `insert into public.organization_members (org_id, user_id, role, status) values ('${ORGS.a}', '${USERS.outsider.id}', 'owner', 'active') returning id`, no],

  ['invitee', 'decline', 'own invitation', dropMember(ROWS.inviteInvitee), ok],
  ['admin', 'withdraw', 'an invitation', dropMember(ROWS.inviteOther), ok],
  ['outsider', 'delete', "the invitee's invitation", dropMember(ROWS.inviteInvitee), no],
  ['admin', 'delete', "a member's row", dropMember(ROWS.memberDispatcher), no],
  ['dispatcher', 'delete', 'own membership', dropMember(ROWS.memberDispatcher), no],

  // Organisations: members and invited addresses see them; owners and admins rename them.
  ['dispatcher', 'read', 'own organisation', readOrg(ORGS.a), ok],
  ['invitee', 'read', 'the organisation that invited them', readOrg(ORGS.a), ok],
  ['outsider', 'read', 'an organisation', readOrg(ORGS.a), no],
  ['former', 'read', 'the organisation that removed them', readOrg(ORGS.a), no],
  ['admin', 'rename', 'own organisation', `update public.organizations set name = 'A Freight Co' where id = '${ORGS.a}' returning id`, ok],
  ['owner', 'rename', 'own organisation', `update public.organizations set name = 'A Freight Co' where id = '${ORGS.a}' returning id`, ok],
  ['bOwner', 'rename', 'another organisation', `update public.organizations set name = 'Mine' where id = '${ORGS.a}' returning id`, no],
  ['dispatcher', 'rename', 'own organisation', `update public.organizations set name = 'Mine' where id = '${ORGS.a}' returning id`, no],
  ['owner', 'hand over', 'own organisation', `update public.organizations set owner_user_id = '${USERS.admin.id}' where id = '${ORGS.a}' returning id`, no],
  ['admin', 'blank the name of', 'own organisation', `update public.organizations set name = '  ' where id = '${ORGS.a}' returning id`, no],
  ['outsider', 'create', 'an organisation directly', `insert into public.organizations (name) values ('X') returning id`, no],
  ['owner', 'delete', 'own organisation', `delete from public.organizations where id = '${ORGS.a}' returning id`, no],

  // Procedures and their checks.
  ['dispatcher', 'ask', 'the session status', call('public.session_status()'), ok],
  ['anon', 'ask', 'the session status', call('public.session_status()'), no],
  ['outsider', 'create', 'an organisation', call(`public.create_organization('  Outsider Inc ')`), ok],
  ['outsider', 'create', 'an organisation without a name', call(`public.create_organization('   ')`), no],
  ['dispatcher', 'create', 'a second organisation while a member', call(`public.create_organization('Side')`), no],
  ['anon', 'create', 'an organisation', call(`public.create_organization('Nobody')`), no],
  ['invitee', 'accept', 'own invitation', call(`public.accept_invite('${ROWS.inviteInvitee}')`), ok],
  ['outsider', 'accept', "the invitee's invitation", call(`public.accept_invite('${ROWS.inviteInvitee}')`), no],
  ['invitee', 'accept', 'an invitation that is not an id', call(`public.accept_invite('nonsense')`), no],
  ['unconfirmed', 'accept', 'an invitation to an address they never confirmed', call(`public.accept_invite('${ROWS.inviteOther}')`), no],
  ['dispatcher', 'leave', 'own organisation', call('public.leave_organization()'), ok],
  ['owner', 'leave', 'own organisation', call('public.leave_organization()'), no],
  ['outsider', 'leave', 'an organisation they are not in', call('public.leave_organization()'), no],
  ['dispatcher', 'delete', 'an account through the server-side procedure', call(`app.delete_account('${USERS.outsider.id}')`), no],
  ['dispatcher', 'ask', 'the peer medians', 'select * from public.peer_medians()', ok],
  ['anon', 'ask', 'the peer medians', 'select * from public.peer_medians()', no],
  // The fixture's organisation has three peers without scored calls: too few to answer.
  ['dispatcher', 'learn', "the medians of too few peers", 'select 1 from public.peer_medians() where peer_count > 0 or median_process_score is not null', no],
  ['dispatcher', 'read', 'the auth tables', `select id from auth.users`, no],
  ['dispatcher', 'read', 'the replaced sessions', `select session_id from app.replaced_sessions`, no],

  // The checks of the member-accounts function, asked as the caller.
  ['owner', 'add', 'a dispatcher login to the team', call(`app.member_account_org('dispatcher')`), ok],
  ['admin', 'add', 'an admin login to the team', call(`app.member_account_org('admin')`), ok],
  ['admin', 'add', 'an owner login to the team', call(`app.member_account_org('owner')`), no],
  ['dispatcher', 'add', 'a login to the team', call(`app.member_account_org('dispatcher')`), no],
  ['outsider', 'add', 'a login to a team', call(`app.member_account_org('dispatcher')`), no],
  ['former', 'add', 'a login to the team that removed them', call(`app.member_account_org('dispatcher')`), no],
  ['admin', 'reset the password of', 'a provisioned dispatcher', resetTarget(ROWS.memberDispatcher), ok],
  ['owner', 'reset the password of', 'a provisioned dispatcher', resetTarget(ROWS.memberDispatcher), ok],
  ['admin', 'reset the password of', 'the owner', resetTarget(ROWS.memberOwner), no],
  ['admin', 'reset the password of', 'a member who signed up themself', resetTarget(ROWS.memberColleague), no],
  ['admin', 'reset the password of', 'an invitation', resetTarget(ROWS.inviteOther), no],
  ['admin', 'reset the password of', 'a removed member', resetTarget(ROWS.memberFormer), no],
  ['admin', 'reset the password of', 'a member of another organisation', resetTarget(ROWS.memberBDispatcher), no],
  ['bOwner', 'reset the password of', 'a member of another organisation', resetTarget(ROWS.memberDispatcher), no],
  ['dispatcher', 'reset the password of', 'a colleague', resetTarget(ROWS.memberDispatcher), no],
  ['anon', 'reset the password of', 'anyone', resetTarget(ROWS.memberDispatcher), no],
  ['dispatcher', 'learn whether', 'an address has an account', call(`app.account_by_email('${USERS.outsider.email}')`), no],

  // Releases: only the server (the update function, the back office) reads or edits them.
  ['anon', 'read', 'the releases', `select version from public.releases`, no],
  ['dispatcher', 'read', 'the releases', `select version from public.releases`, no],
  ['owner', 'publish', 'a release', `insert into public.releases (version) values ('10.0.0') returning version`, no],
  ['admin', 'mark required', 'a release', `update public.releases set required = true returning version`, no],
  ['anon', 'withdraw', 'a release', `delete from public.releases returning version`, no],

  // Feedback: only through the procedure, only about one's own loads.
  ['dispatcher', 'send', 'feedback from the menu', call(`public.submit_feedback(p_worked => 'Fields fill fast', p_source => 'menu')`), ok],
  ['dispatcher', 'send', 'feedback after their own load', call(`public.submit_feedback(p_failed => ' x ', p_source => 'after_load', p_load_id => '${ROWS.loadPersonal}')`), ok],
  ['dispatcher', 'send', "feedback naming a colleague's load", call(`public.submit_feedback(p_worked => 'x', p_source => 'after_load', p_load_id => '${ROWS.loadColleague}')`), no],
  ['owner', 'send', "feedback naming a member's organisation load", call(`public.submit_feedback(p_worked => 'x', p_source => 'after_load', p_load_id => '${ROWS.loadOrg}')`), no],
  ['dispatcher', 'send', 'feedback with only blank answers', call(`public.submit_feedback(p_worked => '   ', p_change => '', p_source => 'menu')`), no],
  ['dispatcher', 'send', 'feedback from an unknown source', call(`public.submit_feedback(p_worked => 'x', p_source => 'web')`), no],
  ['dispatcher', 'send', 'a quote of nine characters', call(`public.submit_feedback(p_worked => 'x', p_testimonial => '{"quote": "123456789", "attribution": "anonymous", "consent_text": "ok"}')`), no],
  ['dispatcher', 'send', 'a quote credited to a name without one', call(`public.submit_feedback(p_worked => 'x', p_testimonial => '{"quote": "Saves me an hour a day", "attribution": "name", "consent_text": "ok"}')`), no],
  ['dispatcher', 'send', 'a quote without the consent wording', call(`public.submit_feedback(p_worked => 'x', p_testimonial => '{"quote": "Saves me an hour a day", "attribution": "anonymous"}')`), no],
  ['dispatcher', 'send', 'an anonymous quote', call(`public.submit_feedback(p_worked => 'x', p_testimonial => '{"quote": "Saves me an hour a day", "attribution": "anonymous", "consent_text": "ok"}')`), ok],
  ['anon', 'send', 'feedback', call(`public.submit_feedback(p_worked => 'x', p_source => 'menu')`), no],
  ['dispatcher', 'read', 'the feedback', `select id from app.feedback`, no],
  ['dispatcher', 'write', 'feedback directly', `insert into app.feedback (source, worked) values ('menu', 'x') returning id`, no],

  // The back office and the Telegram link: only the server's functions touch them.
  ['dispatcher', 'make', 'themselves staff', `insert into app.staff_members (user_id) values ('${USERS.dispatcher.id}') returning user_id`, no],
  ['dispatcher', 'read', 'the staff list', `select user_id from app.staff_members`, no],
  ['dispatcher', 'read', 'the record of staff actions', `select id from app.staff_audit`, no],
  ['dispatcher', 'ask', 'the usage figures', call(`app.usage_weeks('UTC', 8)`), no],
  ['dispatcher', 'look up', 'an account by e-mail', call(`app.account_by_email('owner@a.test')`), no],
  ['dispatcher', 'link', 'a chat directly', `insert into app.telegram_links (user_id, chat_id) values ('${USERS.dispatcher.id}', 1) returning user_id`, no],
  ['dispatcher', 'read', 'the start payloads', `select user_id from app.telegram_start_tokens`, no],
];
