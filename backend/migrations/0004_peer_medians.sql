-- The peers' median figures behind My stats' verdict: the median call score and the median
-- booking rate of the caller's colleagues.
--
-- Peers are the other active members of the caller's organisation, counted over the loads
-- they saved into it (personal loads stay private). A peer counts once they have at least
-- 10 scored calls and a booked or lost load, as the page's own verdict requires. The
-- medians are answered only when at least 4 such peers besides the caller exist: with
-- fewer, a median is too close to one person's figures (with one or two peers it is their
-- figures; with three it is exactly one of them). They come rounded (whole score points,
-- whole percent), so small changes in one peer's calls do not show. Below the threshold
-- the answer is one row of nulls with a peer count of 0, which the page reads as "no one
-- to compare against yet".
--
-- security definer: the caller may not read colleagues' loads; only these aggregates leave.

create function public.peer_medians()
returns table (median_process_score double precision, median_booking_rate double precision, peer_count integer)
language sql stable security definer set search_path = '' as $$
  with orgs as (
    select app.member_org_ids() as org_id
  ),
  peers as (
    select distinct m.user_id
    from public.organization_members m
    where m.status = 'active' and m.user_id is not null and m.user_id <> auth.uid()
      and m.org_id in (select org_id from orgs)
  ),
  figures as (
    select
      l.user_id,
      -- Finite scores only: NaN sorts above Infinity in PostgreSQL, so both stay out.
      avg(l.call_score) filter (where l.call_score > '-Infinity' and l.call_score < 'Infinity') as process_score,
      count(*) filter (where l.call_score > '-Infinity' and l.call_score < 'Infinity') as scored,
      count(*) filter (where l.outcome = 'booked') as booked,
      count(*) filter (where l.outcome in ('booked', 'lost')) as resolved
    from public.loads l
    join peers p on p.user_id = l.user_id
    where l.org_id in (select org_id from orgs)
    group by l.user_id
  ),
  qualified as (
    select process_score, booked::double precision / resolved as booking_rate
    from figures
    where scored >= 10 and resolved > 0
  ),
  summary as (
    select
      count(*)::integer as peers,
      percentile_cont(0.5) within group (order by process_score) as score,
      percentile_cont(0.5) within group (order by booking_rate) as rate
    from qualified
  )
  select
    case when peers >= 4 then round(score::numeric)::double precision end,
    case when peers >= 4 then round(rate::numeric, 2)::double precision end,
    case when peers >= 4 then peers else 0 end
  from summary
$$;

revoke all on function public.peer_medians() from public, anon;
grant execute on function public.peer_medians() to authenticated;
