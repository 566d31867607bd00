// Scores finished calls and records the score (and, for a lost load, the loss reason).
// "score": one load of the caller's own. "backlog": one batch of the finished calls of the
// caller's organisation that were never reviewed, for its owners and admins; it answers
// how many of the batch it scored, how many were too short to score (reviewed, never
// counted as scored) and how many finished calls were never reviewed at all. Loads are
// found as the caller, so the row rules decide what
// each may reach; the scoring columns are written with the server's rights, as clients
// may not write them.
import { asCaller, asService } from '../_shared/db.js';
import { fail, serve } from '../_shared/http.js';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
export const BACKLOG_BATCH = 10;

async function scoreLoad(env, userId, load) {
  const score = await env.adapters.score({ userId, loadId: load.id, outcome: load.outcome, transcript: load.transcript });
  const skipped = score.call_score === null;
  await asService(env.db, (q) =>
    q(
      `update public.loads set call_score = $2, call_checks = $3::jsonb, call_score_skipped = $4, call_scored_at = now(),
         loss_reason = $5, loss_reason_quote = $6, loss_reason_source = $7
       where id = $1`,
      [
        load.id,
        score.call_score,
        score.call_checks === null || score.call_checks === undefined ? null : JSON.stringify(score.call_checks),
        skipped,
        score.loss_reason ?? null,
        score.loss_reason_quote ?? null,
        score.loss_reason_source ?? null,
      ],
    ),
  );
  return { skipped, call_score: score.call_score };
}

async function scoreOne({ env, caller, userId, body }) {
  if (typeof body.load_id !== 'string' || body.load_id === '') throw fail(400, 'Which load? load_id is missing.');
  if (!UUID.test(body.load_id)) throw fail(404, 'That load was not found.');
  const [load] = await asCaller(env.db, caller, (q) =>
    q('select id, outcome, transcript from public.loads where id = $1 and user_id = auth.uid()', [body.load_id]),
  );
  if (!load) throw fail(404, 'That load was not found.');
  const score = await scoreLoad(env, userId, load);
  return score.skipped ? { scored: false, skipped: true } : { scored: true, call_score: score.call_score };
}

async function backlog({ env, caller, userId }) {
  const batch = await asCaller(env.db, caller, async (q) => {
    const [{ admin }] = await q('select exists (select app.admin_org_ids()) as admin');
    if (!admin) throw fail(403, 'Only owners and admins can review the team\'s calls.');
    return q(
      `select id, outcome, transcript from public.loads
       where org_id in (select app.admin_org_ids()) and outcome <> 'pending' and call_scored_at is null
       order by created_at desc limit $1`,
      [BACKLOG_BATCH],
    );
  });
  let tooShort = 0;
  for (const load of batch) if ((await scoreLoad(env, userId, load)).skipped) tooShort += 1;
  // A call judged too short has been reviewed: it is not waiting any more.
  const [{ remaining }] = await asCaller(env.db, caller, (q) =>
    q(
      `select count(*)::integer as remaining from public.loads
       where org_id in (select app.admin_org_ids()) and outcome <> 'pending' and call_scored_at is null`,
    ),
  );
  return { reviewed: batch.length - tooShort, too_short: tooShort, remaining };
}

export default serve(async (request) => {
  if (request.body.action === 'score') return scoreOne(request);
  if (request.body.action === 'backlog') return backlog(request);
  throw fail(400, 'Unknown action.');
});
