-- The back office (staff, their record of actions, accounts left out of the usage
-- figures), feedback with its website quotes, and the Telegram link of an account.
-- Clients never touch these tables: the staff and telegram-link functions work on them
-- with the server's rights after their own checks, and feedback arrives only through
-- public.submit_feedback.

-- Staff are the makers' own accounts. A member added by another names the adder by
-- e-mail; the founding members have none.
create table app.staff_members (
  user_id uuid primary key references auth.users (id) on delete cascade,
  added_by text,
  created_at timestamptz not null default now()
);

-- Every change made through the back office, newest read first.
create table app.staff_audit (
  id bigint generated always as identity primary key,
  created_at timestamptz not null default now(),
  actor_email text not null,
  action text not null,
  target_email text,
  details jsonb not null default '{}' check (jsonb_typeof(details) = 'object'),
  reason text check (length(reason) <= 2000)
);

-- Tester and demo accounts that the usage figures leave out (staff always are).
create table app.usage_excluded (
  user_id uuid primary key references auth.users (id) on delete cascade,
  created_at timestamptz not null default now()
);

-- When a release was last published, for the back office's list.
alter table public.releases add column published_at timestamptz;

create table app.feedback (
  id uuid primary key default gen_random_uuid(),
  -- Feedback stays when its account is deleted; it then has no author.
  user_id uuid references auth.users (id) on delete set null,
  org_id uuid references public.organizations (id) on delete set null,
  load_id uuid references public.loads (id) on delete set null,
  source text not null check (source in ('menu', 'after_load')),
  app_version text check (length(app_version) between 1 and 40),
  worked text not null default '' check (length(worked) <= 2000),
  failed text not null default '' check (length(failed) <= 2000),
  change text not null default '' check (length(change) <= 2000),
  created_at timestamptz not null default now(),
  reviewed_at timestamptz,
  check (btrim(worked) <> '' or btrim(failed) <> '' or btrim(change) <> '')
);

-- A quote the author allowed on the website, with the consent wording they agreed to.
create table app.testimonials (
  id uuid primary key default gen_random_uuid(),
  feedback_id uuid not null unique references app.feedback (id) on delete cascade,
  status text not null default 'pending' check (status in ('pending', 'approved', 'rejected', 'withdrawn')),
  quote text not null check (length(quote) between 10 and 600 and quote = btrim(quote)),
  attribution text not null check (attribution in ('anonymous', 'name', 'name_company')),
  display_name text check (length(display_name) between 1 and 80),
  company_name text check (length(company_name) between 1 and 120),
  logo_permission boolean not null default false,
  consent_text text not null check (length(btrim(consent_text)) between 1 and 2000),
  consented_at timestamptz not null default now(),
  decided_at timestamptz,
  decided_by_email text,
  decision_note text check (length(decision_note) <= 2000),
  check (attribution = 'anonymous' or display_name is not null),
  check ((attribution = 'name_company') = (company_name is not null)),
  check (not logo_permission or attribution = 'name_company')
);

-- Records one piece of feedback from the signed-in user. The load, when given, must be
-- one the caller saved; the organisation is the caller's active one. Answers its id.
create function public.submit_feedback(
  p_worked text default '',
  p_failed text default '',
  p_change text default '',
  p_source text default 'menu',
  p_load_id uuid default null,
  p_app_version text default null,
  p_testimonial jsonb default null
) returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := auth.uid();
  made uuid;
  attribution text;
  display_name text;
  company_name text;
begin
  if me is null then
    raise exception 'Please sign in again.' using errcode = '42501';
  end if;
  if btrim(coalesce(p_worked, '')) = '' and btrim(coalesce(p_failed, '')) = '' and btrim(coalesce(p_change, '')) = '' then
    raise exception 'Answer any one question to send.' using errcode = '22023';
  end if;
  if length(coalesce(p_worked, '')) > 2000 or length(coalesce(p_failed, '')) > 2000 or length(coalesce(p_change, '')) > 2000 then
    raise exception 'Each answer can be at most 2000 characters.' using errcode = '22023';
  end if;
  if p_source is null or p_source not in ('menu', 'after_load') then
    raise exception 'Unknown feedback source.' using errcode = '22023';
  end if;
  if p_load_id is not null and not exists (select 1 from public.loads l where l.id = p_load_id and l.user_id = me) then
    raise exception 'That load is not one of yours.' using errcode = '42501';
  end if;
  if p_app_version is not null and (length(p_app_version) not between 1 and 40) then
    raise exception 'The app version is not valid.' using errcode = '22023';
  end if;

  insert into app.feedback (user_id, org_id, load_id, source, app_version, worked, failed, change)
  values (
    me,
    (select m.org_id from public.organization_members m where m.user_id = me and m.status = 'active' limit 1),
    p_load_id, p_source, p_app_version, coalesce(p_worked, ''), coalesce(p_failed, ''), coalesce(p_change, '')
  )
  returning id into made;

  if p_testimonial is not null and jsonb_typeof(p_testimonial) <> 'null' then
    if jsonb_typeof(p_testimonial) <> 'object' then
      raise exception 'The quote is not valid.' using errcode = '22023';
    end if;
    attribution := p_testimonial ->> 'attribution';
    display_name := case when attribution in ('name', 'name_company') then nullif(btrim(p_testimonial ->> 'display_name'), '') end;
    company_name := case when attribution = 'name_company' then nullif(btrim(p_testimonial ->> 'company_name'), '') end;
    begin
      insert into app.testimonials (feedback_id, quote, attribution, display_name, company_name, logo_permission, consent_text)
      values (
        made, btrim(coalesce(p_testimonial ->> 'quote', '')), attribution, display_name, company_name,
        attribution = 'name_company' and coalesce((p_testimonial ->> 'logo_permission')::boolean, false),
        coalesce(p_testimonial ->> 'consent_text', '')
      );
    exception when check_violation or not_null_violation or invalid_text_representation then
      raise exception 'The quote is not valid: it needs 10 to 600 characters, a credit and the consent wording.' using errcode = '22023';
    end;
  end if;
  return made;
end $$;

-- The Telegram chat linked to an account (at most one), and the start payloads of the bot
-- links handed out: kept only as digests, bound to the account that asked, used once and
-- only until they expire.
create table app.telegram_links (
  user_id uuid primary key references auth.users (id) on delete cascade,
  chat_id bigint not null,
  username text check (length(username) <= 64),
  linked_at timestamptz not null default now()
);

create table app.telegram_start_tokens (
  token_digest text primary key check (token_digest ~ '^[0-9a-f]{64}$'),
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null,
  used_at timestamptz
);

-- The server side reads account addresses and sign-up times through these (and finds an
-- account by its address with the teams' app.account_by_email): its own role may not read
-- the auth tables.
create function app.account_email(p_user uuid) returns text
language sql stable security definer set search_path = '' as $$
  select u.email from auth.users u where u.id = p_user
$$;

-- Weekly usage, oldest week first, in the given time zone (weeks start on Monday); staff
-- and left-out accounts are not counted.
create function app.usage_weeks(p_timezone text, p_weeks integer) returns jsonb
language sql stable security definer set search_path = '' as $$
  with people as (
    select u.id, u.created_at at time zone p_timezone as local_at from auth.users u
    where not exists (select 1 from app.staff_members s where s.user_id = u.id)
      and not exists (select 1 from app.usage_excluded x where x.user_id = u.id)
  ),
  weeks as (
    select n, date_trunc('week', now() at time zone p_timezone) - make_interval(weeks => n) as from_at
    from generate_series(0, greatest(p_weeks, 1) - 1) as n
  ),
  saved as (
    select l.user_id, l.created_at at time zone p_timezone as local_at, l.created_at, l.copied_at
    from public.loads l join people p on p.id = l.user_id
  ),
  tracking as (select min(copied_at) as since from public.loads)
  select coalesce(jsonb_agg(jsonb_build_object(
    'week_start', to_char(w.from_at, 'YYYY-MM-DD'),
    'is_current', w.n = 0,
    'active_dispatchers', (select count(distinct s.user_id) from saved s
      where s.local_at >= w.from_at and s.local_at < w.from_at + interval '7 days'),
    'loads_per_active_day', (select round(count(*)::numeric / nullif(count(distinct (s.user_id, s.local_at::date)), 0), 2)
      from saved s where s.local_at >= w.from_at and s.local_at < w.from_at + interval '7 days'),
    'copy_rate', (select round((count(*) filter (where s.copied_at is not null))::numeric / nullif(count(*), 0), 4)
      from saved s, tracking t
      where t.since is not null and s.created_at >= t.since
        and s.local_at >= w.from_at and s.local_at < w.from_at + interval '7 days'),
    'signups', (select count(*) from people p where p.local_at >= w.from_at and p.local_at < w.from_at + interval '7 days'),
    'signups_saved_first', (select count(*) from people p
      where p.local_at >= w.from_at and p.local_at < w.from_at + interval '7 days'
        and exists (select 1 from saved s where s.user_id = p.id)),
    -- Known only once the week after the sign-ups has ended.
    'signups_returned', case when w.n < 2 then null else (select count(*) from people p
      where p.local_at >= w.from_at and p.local_at < w.from_at + interval '7 days'
        and exists (select 1 from saved s where s.user_id = p.id
          and s.local_at >= w.from_at + interval '7 days' and s.local_at < w.from_at + interval '14 days')) end,
    -- Recording time is not kept by the backend yet.
    'talk_minutes', 0,
    'talk_users', 0,
    'copy_tracking_since', (select t.since from tracking t)
  ) order by w.n desc), '[]'::jsonb) from weeks w
$$;

revoke all on function app.account_email(uuid), app.account_by_email(text), app.usage_weeks(text, integer)
  from public, anon, authenticated;
grant execute on function app.account_email(uuid), app.account_by_email(text), app.usage_weeks(text, integer) to service_role;

revoke all on app.staff_members, app.staff_audit, app.usage_excluded, app.feedback, app.testimonials,
  app.telegram_links, app.telegram_start_tokens from public, anon, authenticated;
grant all on app.staff_members, app.staff_audit, app.usage_excluded, app.feedback, app.testimonials,
  app.telegram_links, app.telegram_start_tokens to service_role;

revoke all on function public.submit_feedback(text, text, text, text, uuid, text, jsonb) from public, anon;
grant execute on function public.submit_feedback(text, text, text, text, uuid, text, jsonb) to authenticated;
