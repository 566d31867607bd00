-- Saved loads. A dispatcher reads and changes their own loads; the owners and admins of an
-- organisation read its loads. Clients never write the row's id, creation time, the
-- capturing address, nor the scoring and loss-reason columns (the score-call function
-- writes those); the owner and the call's details are set once, on insert.

create function app.is_confidence_map(value jsonb) returns boolean
language sql immutable set search_path = '' as $$
  select jsonb_typeof(value) = 'object'
    and not exists (
      select 1 from jsonb_each(value) e
      where jsonb_typeof(e.value) <> 'number' or (e.value)::text::numeric < 0 or (e.value)::text::numeric > 1
    )
$$;

create table public.loads (
  id uuid primary key default gen_random_uuid(),
  -- An organisation keeps its loads when a member's account goes (the address stays).
  user_id uuid references auth.users (id) on delete set null,
  org_id uuid references public.organizations (id) on delete set null,
  captured_by_email text,
  driver_location text not null default '',
  pickup_location text not null default '',
  pickup_datetime text not null default '',
  pickup_type text not null default '',
  pickup_window text not null default '',
  delivery_location text not null default '',
  delivery_datetime text not null default '',
  delivery_type text not null default '',
  delivery_window text not null default '',
  stops text not null default '',
  commodity text not null default '',
  equipment_type text not null default '',
  trailer_instructions text not null default '',
  rate text not null default '',
  weight text not null default '',
  additional_notes text not null default '',
  miles integer check (miles >= 0),
  deadhead_miles integer check (deadhead_miles >= 0),
  loaded_route_miles double precision check (loaded_route_miles >= 0),
  rate_usd double precision check (rate_usd >= 0),
  confidence jsonb not null default '{}' check (app.is_confidence_map(confidence)),
  transcript text not null default '',
  title text not null default '',
  outcome text not null default 'pending' check (outcome in ('pending', 'booked', 'lost')),
  status text not null default 'active' check (status in ('active', 'completed')),
  copied_at timestamptz,
  caller_phone text check (caller_phone ~ '^\+[1-9][0-9]{6,14}$'),
  caller_name text check (length(btrim(caller_name)) between 1 and 100),
  call_direction text check (call_direction in ('inbound', 'outbound')),
  rc_session_id text check (rc_session_id <> ''),
  loss_reason text,
  loss_reason_quote text,
  loss_reason_source text,
  loss_note text,
  call_score double precision,
  call_checks jsonb,
  call_score_skipped boolean,
  call_scored_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index loads_user on public.loads (user_id, created_at desc);
create index loads_org on public.loads (org_id, created_at desc);

-- The capturing address comes from the caller's verified claims, whatever a client sends.
create function app.loads_fill() returns trigger
language plpgsql set search_path = '' as $$
begin
  if current_user in ('authenticated', 'anon') then
    new.captured_by_email := app.caller_email();
    new.updated_at := now();
  end if;
  return new;
end $$;

create trigger loads_fill before insert on public.loads
  for each row execute function app.loads_fill();

alter table public.loads enable row level security;

revoke all on public.loads from anon, authenticated;
grant select, delete on public.loads to authenticated;
grant insert (
  user_id, org_id,
  driver_location, pickup_location, pickup_datetime, pickup_type, pickup_window,
  delivery_location, delivery_datetime, delivery_type, delivery_window, stops,
  commodity, equipment_type, trailer_instructions, rate, weight, additional_notes,
  miles, deadhead_miles, loaded_route_miles, rate_usd, confidence, transcript, title,
  outcome, status, copied_at, updated_at,
  caller_phone, caller_name, call_direction, rc_session_id
) on public.loads to authenticated;
grant update (
  driver_location, pickup_location, pickup_datetime, pickup_type, pickup_window,
  delivery_location, delivery_datetime, delivery_type, delivery_window, stops,
  commodity, equipment_type, trailer_instructions, rate, weight, additional_notes,
  miles, deadhead_miles, loaded_route_miles, rate_usd, confidence, transcript, title,
  outcome, status, copied_at, updated_at
) on public.loads to authenticated;
grant all on public.loads to service_role;

create policy loads_read on public.loads for select to authenticated
  using (user_id = auth.uid() or org_id in (select app.admin_org_ids()));

-- Only as oneself, and only into an organisation one belongs to.
create policy loads_insert on public.loads for insert to authenticated
  with check (user_id = auth.uid() and (org_id is null or org_id in (select app.member_org_ids())));

create policy loads_update on public.loads for update to authenticated
  using (user_id = auth.uid())
  with check (user_id = auth.uid());

create policy loads_delete on public.loads for delete to authenticated
  using (user_id = auth.uid());
