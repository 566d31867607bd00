-- A login that an organisation's console made carries an address that organisation vouched
-- for, not its holder: whoever made it knows its password. It counts as confirmed only for
-- the organisation that made it. Other organisations' invitations to the address stay out of
-- its reach (unseen, and neither accepted nor declined) until its holder confirms the address
-- with a code mailed to it. Nothing here tells the login what other organisations did.

create table app.team_made_logins (
  user_id uuid primary key references auth.users (id) on delete cascade,
  -- Null once that organisation is gone: then the login is confirmed for nobody.
  org_id uuid references public.organizations (id) on delete set null,
  made_at timestamptz not null default now(),
  holder_confirmed_at timestamptz
);
revoke all on app.team_made_logins from public, anon, authenticated;
grant select, insert on app.team_made_logins to service_role;

-- The logins the console made before this rule: every provisioned membership's.
insert into app.team_made_logins (user_id, org_id, made_at)
select distinct on (m.user_id) m.user_id, m.org_id, m.provisioned_at
from public.organization_members m
where m.provisioned_at is not null and m.user_id is not null
order by m.user_id, m.provisioned_at;

-- The caller's confirmed address as an invitation of this organisation may see it: none for
-- a team-made login whose holder has not confirmed it, unless its own organisation asks.
create function app.invitation_email(p_org uuid) returns text
language sql stable security definer set search_path = '' as $$
  select app.caller_email()
  where not exists (
    select 1 from app.team_made_logins t
    where t.user_id = auth.uid() and t.holder_confirmed_at is null and t.org_id is distinct from p_org
  )
$$;

revoke all on function app.invitation_email(uuid) from public;
grant execute on function app.invitation_email(uuid) to authenticated, service_role;

create or replace function app.inviting_org_ids() returns setof uuid
language sql stable security definer set search_path = '' as $$
  select m.org_id from public.organization_members m
  where m.status = 'invited' and m.invited_email = app.invitation_email(m.org_id)
$$;

drop policy members_read on public.organization_members;
create policy members_read on public.organization_members for select to authenticated
  using (
    user_id = auth.uid()
    or (status = 'invited' and invited_email = app.invitation_email(org_id))
    or org_id in (select app.admin_org_ids())
  );

drop policy members_decline on public.organization_members;
create policy members_decline on public.organization_members for delete to authenticated
  using (status = 'invited' and (invited_email = app.invitation_email(org_id) or org_id in (select app.admin_org_ids())));

create or replace function public.accept_invite(p_invite_id text) returns void
language plpgsql security definer set search_path = '' as $$
declare
  invite public.organization_members;
begin
  if auth.uid() is null then
    raise exception 'Please sign in again.' using errcode = '42501';
  end if;
  select * into invite from public.organization_members m
  where m.id::text = p_invite_id and m.status = 'invited' and m.invited_email = app.invitation_email(m.org_id)
  for update;
  if not found then
    raise exception 'That invitation is no longer open.';
  end if;
  if exists (select 1 from public.organization_members m where m.user_id = auth.uid() and m.status = 'active') then
    raise exception 'You already belong to an organization. Leave it first.';
  end if;
  update public.organization_members
  set user_id = auth.uid(), status = 'active', accepted_at = now()
  where id = invite.id;
end $$;

-- True for a team-made login whose holder has not confirmed the address yet: the page then
-- offers the code. It says nothing about invitations.
create function public.login_needs_confirmation() returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from app.team_made_logins t where t.user_id = auth.uid() and t.holder_confirmed_at is null)
$$;

-- Records the holder's confirmation. Only a session opened with a code mailed to the address
-- proves it (the auth service names how a session began in the token's "amr" claim); a
-- password, which the login's maker knows too, does not.
create function public.confirm_login_holder() returns void
language plpgsql security definer set search_path = '' as $$
declare
  methods jsonb := auth.jwt() -> 'amr';
begin
  if auth.uid() is null then
    raise exception 'Please sign in again.' using errcode = '42501';
  end if;
  if not exists (select 1 from app.team_made_logins t where t.user_id = auth.uid() and t.holder_confirmed_at is null) then
    return;
  end if;
  if jsonb_typeof(methods) is distinct from 'array' or not exists (
    select 1 from jsonb_array_elements(methods) a
    where jsonb_typeof(a) = 'object' and a ->> 'method' in ('otp', 'magiclink', 'recovery', 'email/signup', 'email_change')
  ) then
    raise exception 'Confirm your email address with the code we mail to it first.' using errcode = '42501';
  end if;
  update app.team_made_logins set holder_confirmed_at = now() where user_id = auth.uid();
end $$;

revoke all on function public.login_needs_confirmation(), public.confirm_login_holder() from public, anon;
grant execute on function public.login_needs_confirmation(), public.confirm_login_holder() to authenticated;
