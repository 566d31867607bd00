// Scores a finished call of one of the caller's loads and records the score (and, for a
// lost load, the loss reason). The caller may only ask about a load of their own; the
// scoring columns are written with the server's rights, as clients may not write them.
import { asCaller, asService } from '../_shared/db.js';
import { fail, serve } from '../_shared/http.js';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export default serve(async ({ env, caller, userId, body }) => {
  if (body.action !== 'score') throw fail(400, 'Unknown action.');
  if (typeof body.load_id !== 'string' || body.load_id === '') throw fail(400, 'Which load? load_id is missing.');
  if (!UUID.test(body.load_id)) throw fail(404, 'That load was not found.');
  const [load] = await asCaller(env.db, caller, (q) =>
    q('select id, outcome, transcript from public.loads where id = $1 and user_id = auth.uid()', [body.load_id]),
  );
  if (!load) throw fail(404, 'That load was not found.');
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
  return skipped ? { scored: false, skipped: true } : { scored: true, call_score: score.call_score };
});
