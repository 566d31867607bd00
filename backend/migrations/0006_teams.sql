-- Running a team: roles change only through a checked procedure, invitations follow a
-- verified address only, and the checks behind the member-accounts function (adding a
-- login to the team, resetting a member's password) run as the caller, so the same row
-- rules decide them wherever the function runs.

-- An address counts only once its account has confirmed it: an account that signed up
-- with someone else's address must not see or accept that person's invitations. Security
-- definer: the caller may not read auth.users.
create or replace function app.caller_email() returns text
language sql stable security definer set search_path = '' as $$
  select lower(btrim(u.email)) from auth.users u
  where u.id = auth.uid() and u.email_confirmed_at is not null
    and lower(btrim(u.email)) = lower(btrim(auth.email()))
$$;

-- Roles are no longer a column clients write: set_member_role holds the rules.
revoke update (role) on public.organization_members from authenticated;

-- Owners and admins give the roles "admin" and "dispatcher" to anyone of their
-- organisation but the owner; nobody is made owner, and nobody raises themself.
create function public.set_member_role(p_member_id text, p_role text) returns void
language plpgsql security definer set search_path = '' as $$
declare
  target public.organization_members;
begin
  if auth.uid() is null then
    raise exception 'Please sign in again.' using errcode = '42501';
  end if;
  if p_role is null or p_role not in ('admin', 'dispatcher') then
    raise exception 'A member can be an admin or a dispatcher.' using errcode = '22023';
  end if;
  select * into target from public.organization_members m
  where m.id::text = p_member_id and m.status <> 'removed'
  for update;
  if not found or target.org_id not in (select app.admin_org_ids()) then
    raise exception 'Only owners and admins of the organization can change roles.' using errcode = '42501';
  end if;
  if target.role = 'owner' then
    raise exception 'The owner''s role can''t be changed.' using errcode = '42501';
  end if;
  if target.user_id = auth.uid() and p_role = 'admin' and target.role <> 'admin' then
    raise exception 'You can''t raise your own role.' using errcode = '42501';
  end if;
  update public.organization_members set role = p_role where id = target.id;
end $$;

revoke all on function public.set_member_role(text, text) from public, anon;
grant execute on function public.set_member_role(text, text) to authenticated;

-- The organisation the caller may add a login to, for a role that may be given that way
-- (never "owner"). The member-accounts function asks this as the caller before it makes
-- anything.
create function app.member_account_org(p_role text) returns uuid
language plpgsql stable security definer set search_path = '' as $$
declare
  org uuid;
begin
  if p_role is null or p_role not in ('dispatcher', 'admin') then
    raise exception 'New accounts can be dispatchers or admins.' using errcode = '22023';
  end if;
  select m.org_id into org from public.organization_members m
  where m.user_id = auth.uid() and m.status = 'active' and m.role in ('owner', 'admin');
  if org is null then
    raise exception 'Only owners and admins can add people to the team.' using errcode = '42501';
  end if;
  return org;
end $$;

-- The login whose password the caller may reset: an active member of the caller's own
-- organisation whose login the console made, never the owner.
create function app.member_reset_target(p_member_id text) returns table (user_id uuid, email text)
language plpgsql stable security definer set search_path = '' as $$
begin
  return query
    select m.user_id, u.email from public.organization_members m
    join auth.users u on u.id = m.user_id
    where m.id::text = p_member_id and m.status = 'active' and m.role <> 'owner'
      and m.provisioned_at is not null
      and m.org_id in (select app.admin_org_ids());
  if not found then
    raise exception 'That member''s password can''t be reset from the console.' using errcode = '42501';
  end if;
end $$;

revoke all on function app.member_account_org(text), app.member_reset_target(text) from public, anon;
grant execute on function app.member_account_org(text), app.member_reset_target(text) to authenticated, service_role;

-- Whether an address already has a login (member-accounts then invites it instead of making
-- one). Server side only: it would tell a client who has an account.
create function app.account_by_email(p_email text) returns uuid
language sql stable security definer set search_path = '' as $$
  select u.id from auth.users u where lower(u.email) = lower(btrim(p_email))
$$;

revoke all on function app.account_by_email(text) from public, anon, authenticated;
grant execute on function app.account_by_email(text) to service_role;
