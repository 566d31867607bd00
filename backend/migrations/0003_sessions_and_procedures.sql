-- The one-computer rule and the procedures of accounts and organisations.

-- Sessions that a later sign-in of the same account replaced. A sign-in makes this
-- computer the account's one computer: every other live session of the account is marked.
create table app.replaced_sessions (
  session_id uuid primary key references auth.sessions (id) on delete cascade,
  replaced_at timestamptz not null default now()
);
revoke all on app.replaced_sessions from public;

create function app.mark_replaced_sessions() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  insert into app.replaced_sessions (session_id)
  select s.id from auth.sessions s
  where s.user_id = new.user_id and s.id <> new.id
  on conflict (session_id) do nothing;
  return new;
end $$;

create trigger mark_replaced_sessions after insert on auth.sessions
  for each row execute function app.mark_replaced_sessions();

-- "active", "replaced" (the account signed in on another computer) or "ended" (signed
-- out, or the account is gone). Security definer: the caller may not read auth.sessions.
create function public.session_status() returns text
language plpgsql stable security definer set search_path = '' as $$
declare
  sid uuid;
begin
  begin
    sid := nullif(auth.jwt() ->> 'session_id', '')::uuid;
  exception when invalid_text_representation then
    return 'ended';
  end;
  if sid is null or not exists (select 1 from auth.sessions s where s.id = sid and s.user_id = auth.uid()) then
    return 'ended';
  end if;
  if exists (select 1 from app.replaced_sessions r where r.session_id = sid) then
    return 'replaced';
  end if;
  return 'active';
end $$;

create function public.create_organization(p_name text) returns public.organizations
language plpgsql security definer set search_path = '' as $$
declare
  trimmed text := btrim(coalesce(p_name, ''));
  org public.organizations;
begin
  if auth.uid() is null then
    raise exception 'Please sign in again.' using errcode = '42501';
  end if;
  if trimmed = '' then
    raise exception 'Organization name is required';
  end if;
  if exists (select 1 from public.organization_members m where m.user_id = auth.uid() and m.status = 'active') then
    raise exception 'You already belong to an organization. Leave it first.';
  end if;
  insert into public.organizations (name, owner_user_id) values (trimmed, auth.uid()) returning * into org;
  insert into public.organization_members (org_id, user_id, invited_email, role, status, accepted_at)
  values (org.id, auth.uid(), app.caller_email(), 'owner', 'active', now());
  return org;
end $$;

create function public.accept_invite(p_invite_id text) returns void
language plpgsql security definer set search_path = '' as $$
declare
  invite public.organization_members;
begin
  if auth.uid() is null then
    raise exception 'Please sign in again.' using errcode = '42501';
  end if;
  select * into invite from public.organization_members m
  where m.id::text = p_invite_id and m.status = 'invited' and m.invited_email = app.caller_email()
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

create function public.leave_organization() returns void
language plpgsql security definer set search_path = '' as $$
declare
  membership public.organization_members;
begin
  select * into membership from public.organization_members m
  where m.user_id = auth.uid() and m.status = 'active'
  for update;
  if not found then
    raise exception 'Not a member of an organization';
  end if;
  if membership.role = 'owner' then
    raise exception 'The owner can''t leave the organization.';
  end if;
  update public.organization_members set status = 'removed' where id = membership.id;
end $$;

-- Deletes an account: its personal loads, its memberships, an organisation it owns alone
-- (with that organisation's loads), and the login. An owner whose organisation still has
-- other people is refused ("org_has_members") rather than leaving it without an owner.
-- Loads saved into an organisation that stays remain its record. Only the server side
-- (the delete-account function) calls this.
create function app.delete_account(p_user uuid) returns text
language plpgsql security definer set search_path = '' as $$
declare
  org record;
begin
  for org in select o.id from public.organizations o where o.owner_user_id = p_user for update loop
    if exists (
      select 1 from public.organization_members m
      where m.org_id = org.id and m.status <> 'removed' and (m.user_id is null or m.user_id <> p_user)
    ) then
      return 'org_has_members';
    end if;
    delete from public.loads l where l.org_id = org.id;
    delete from public.organizations o where o.id = org.id;
  end loop;
  delete from public.loads l where l.user_id = p_user and l.org_id is null;
  delete from public.organization_members m where m.user_id = p_user;
  delete from auth.users u where u.id = p_user;
  return 'deleted';
end $$;

revoke all on function public.session_status(), public.create_organization(text), public.accept_invite(text),
  public.leave_organization() from public, anon;
grant execute on function public.session_status(), public.create_organization(text), public.accept_invite(text),
  public.leave_organization() to authenticated;
revoke all on function app.delete_account(uuid), app.mark_replaced_sessions() from public, anon, authenticated;
grant execute on function app.delete_account(uuid) to service_role;
