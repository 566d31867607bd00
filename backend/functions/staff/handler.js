// The back office: staff, their record of actions, releases, usage figures and feedback.
// Every action but "me" checks on the server that the caller is staff (the page only
// hides the menu entry), and every change is written to the record of staff actions in
// the same transaction as the change itself.
import { asService } from '../_shared/db.js';
import { fail, serve } from '../_shared/http.js';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const VERSION = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?$/;
const DECISIONS = new Set(['approved', 'rejected', 'withdrawn']);
// Weeks start on Monday in this zone unless the server is told another.
export const DEFAULT_USAGE_TIMEZONE = 'Asia/Tashkent';
const USAGE_WEEKS = 8;

function text(body, key, max = 320) {
  const value = body[key];
  if (typeof value !== 'string' || value.trim() === '') throw fail(400, `${key} is required.`);
  if (value.length > max) throw fail(400, `${key} is too long.`);
  return value.trim();
}

function uuid(body, key) {
  const value = body[key];
  if (typeof value !== 'string' || !UUID.test(value)) throw fail(400, `${key} must be an id.`);
  return value;
}

async function audit(q, actor, action, { target = null, result = null, reason = null, ...details } = {}) {
  await q(
    `insert into app.staff_audit (actor_email, action, target_email, details, reason) values ($1, $2, $3, $4, $5)`,
    [actor, action, target, JSON.stringify(result === null ? details : { ...details, result }), reason],
  );
}

const staffList = (q) =>
  q(`select s.user_id, coalesce(app.account_email(s.user_id), '') as email, coalesce(s.added_by, '') as added_by, s.created_at
     from app.staff_members s order by s.created_at, email`);

const releasesList = (q) =>
  q(`select version, case when published then 'published' else 'draft' end as status, required, store_live, notes,
            published_at, created_at
     from public.releases order by created_at desc, version desc`);

const excludedList = (q) =>
  q(`select x.user_id, coalesce(app.account_email(x.user_id), '') as email from app.usage_excluded x order by email`);

const feedbackList = (q) =>
  q(`select f.id, app.account_email(f.user_id) as email, o.name as org_name,
            nullif(concat_ws(' → ', nullif(l.pickup_location, ''), nullif(l.delivery_location, '')), '') as lane,
            f.source, f.app_version, f.created_at, f.reviewed_at, f.worked, f.failed, f.change,
            case when t.id is null then null else jsonb_build_object(
              'id', t.id, 'status', t.status, 'quote', t.quote, 'attribution', t.attribution,
              'display_name', t.display_name, 'company_name', t.company_name, 'logo_permission', t.logo_permission,
              'consent_text', t.consent_text, 'consented_at', t.consented_at, 'decided_at', t.decided_at,
              'decided_by_email', t.decided_by_email, 'decision_note', t.decision_note) end as testimonial
     from app.feedback f
     left join public.organizations o on o.id = f.org_id
     left join public.loads l on l.id = f.load_id
     left join app.testimonials t on t.feedback_id = f.id
     order by f.created_at desc limit 500`);

const ACTIONS = {
  async alerts(q) {
    return {
      audit: await q(
        `select id, created_at, actor_email, action, target_email, details, reason from app.staff_audit
         order by created_at desc, id desc limit 200`,
      ),
    };
  },

  async staff_list(q) {
    return { staff: await staffList(q) };
  },

  async staff_add(q, actor, body) {
    const email = text(body, 'email').toLowerCase();
    const [found] = await q('select app.account_by_email($1) as id', [email]);
    if (!found?.id) throw fail(404, 'No account uses that email. They must sign up first.');
    const [added] = await q(
      `insert into app.staff_members (user_id, added_by) values ($1, $2) on conflict (user_id) do nothing returning user_id`,
      [found.id, actor],
    );
    await audit(q, actor, 'staff_add', { target: email, result: added ? 'added' : 'already staff' });
    return { staff: await staffList(q) };
  },

  async staff_remove(q, actor, body) {
    const userId = uuid(body, 'user_id');
    // Locks the list so that two removals at once cannot leave nobody.
    const members = await q('select user_id from app.staff_members for update');
    if (!members.some((m) => m.user_id === userId)) throw fail(404, 'That account is not on the staff.');
    if (members.length <= 1) throw fail(409, 'The last staff member cannot be removed.');
    const [{ email }] = await q('select app.account_email($1) as email', [userId]);
    await q('delete from app.staff_members where user_id = $1', [userId]);
    await audit(q, actor, 'staff_remove', { target: email, result: 'removed' });
    return { staff: await staffList(q) };
  },

  async releases_list(q) {
    return { releases: await releasesList(q) };
  },

  async release_update(q, actor, body) {
    const version = text(body, 'version', 64);
    if (!VERSION.test(version)) throw fail(400, 'version must be a version such as 1.2.3.');
    const given = ['status', 'required', 'store_live'].filter((key) => body[key] !== undefined);
    if (given.length !== 1) throw fail(400, 'Change exactly one of status, required or store_live.');
    const [field] = given;
    const value = body[field];
    let sql;
    if (field === 'status') {
      if (value !== 'published' && value !== 'draft') throw fail(400, 'status must be "published" or "draft".');
      sql = `update public.releases set published = $2, published_at = case when $2 then now() end where version = $1 returning version`;
    } else {
      if (typeof value !== 'boolean') throw fail(400, `${field} must be true or false.`);
      sql = `update public.releases set ${field === 'required' ? 'required' : 'store_live'} = $2 where version = $1 returning version`;
    }
    const [hasPackage] = await q('select package_object is not null and package_signature is not null as ready from public.releases where version = $1', [version]);
    if (!hasPackage) throw fail(404, 'No such release.');
    if (field === 'status' && value === 'published' && !hasPackage.ready) {
      throw fail(409, 'This release has no signed package yet, so it cannot be published.');
    }
    await q(sql, [version, field === 'status' ? value === 'published' : value]);
    await audit(q, actor, 'release_update', { target: null, result: `v${version} ${field} = ${JSON.stringify(value)}`, version, field });
    return { releases: await releasesList(q) };
  },

  async usage_dashboard(q, _actor, _body, env) {
    const timezone = env.usageTimezone ?? DEFAULT_USAGE_TIMEZONE;
    const [{ weeks }] = await q('select app.usage_weeks($1, $2) as weeks', [timezone, USAGE_WEEKS]);
    return { weeks, excluded: await excludedList(q), timezone };
  },

  async usage_exclude(q, actor, body) {
    const email = text(body, 'email').toLowerCase();
    const [found] = await q('select app.account_by_email($1) as id', [email]);
    if (!found?.id) throw fail(404, 'No account uses that email.');
    await q('insert into app.usage_excluded (user_id) values ($1) on conflict (user_id) do nothing', [found.id]);
    await audit(q, actor, 'usage_exclude', { target: email });
    return { excluded: await excludedList(q) };
  },

  async usage_include(q, actor, body) {
    const userId = uuid(body, 'user_id');
    const [{ email }] = await q('select app.account_email($1) as email', [userId]);
    const gone = await q('delete from app.usage_excluded where user_id = $1 returning user_id', [userId]);
    if (!gone.length) throw fail(404, 'That account is not left out.');
    await audit(q, actor, 'usage_include', { target: email });
    return { excluded: await excludedList(q) };
  },

  async feedback_list(q) {
    return { feedback: await feedbackList(q) };
  },

  async feedback_reviewed(q, actor, body) {
    const id = uuid(body, 'feedback_id');
    const rows = await q(
      `update app.feedback set reviewed_at = coalesce(reviewed_at, now()) where id = $1 returning app.account_email(user_id) as email`,
      [id],
    );
    if (!rows.length) throw fail(404, 'No such feedback.');
    await audit(q, actor, 'feedback_reviewed', { target: rows[0].email });
    return { feedback: await feedbackList(q) };
  },

  async testimonial_decide(q, actor, body) {
    const id = uuid(body, 'consent_id');
    const decision = body.decision;
    if (!DECISIONS.has(decision)) throw fail(400, 'decision must be "approved", "rejected" or "withdrawn".');
    const reason = body.reason;
    if (reason !== undefined && reason !== null && (typeof reason !== 'string' || reason.length > 2000)) {
      throw fail(400, 'reason must be a text of at most 2000 characters.');
    }
    const note = decision === 'approved' ? null : (reason ?? null);
    const rows = await q(
      `update app.testimonials t set status = $2, decided_at = now(), decided_by_email = $3, decision_note = $4
       from app.feedback f
       where t.id = $1 and f.id = t.feedback_id
         -- Approving and rejecting decide a waiting quote; a withdrawn one stays withdrawn.
         and (case when $2 = 'withdrawn' then t.status <> 'withdrawn' else t.status = 'pending' end)
       returning app.account_email(f.user_id) as email`,
      [id, decision, actor, note],
    );
    if (!rows.length) throw fail(409, 'That quote is not waiting for this decision (it may be decided or withdrawn already).');
    await audit(q, actor, 'testimonial_decide', { target: rows[0].email, result: decision, reason: note });
    return { feedback: await feedbackList(q) };
  },
};

export default serve(async ({ env, userId, body }) => {
  const action = body.action;
  return asService(env.db, async (q) => {
    const [me] = await q('select app.account_email(user_id) as email from app.staff_members where user_id = $1', [userId]);
    if (action === 'me') return { staff: Boolean(me) };
    if (typeof action !== 'string' || !Object.hasOwn(ACTIONS, action)) {
      throw me ? fail(400, 'Unknown back-office action.') : fail(403, 'Only staff can do that.');
    }
    if (!me) throw fail(403, 'Only staff can do that.');
    return ACTIONS[action](q, me.email ?? userId, body, env);
  });
});
