-- Organisations and their members, and the helpers the row rules of every later table use.
-- Members see their organisation and their own rows; owners and admins see and manage
-- their organisation's roster; an invited address sees its invitation and may decline it.
-- Rows are created by procedures (and later by server functions), never by clients.

create schema app;
comment on schema app is 'Helpers of the row rules and server-side procedures; not exposed through the API.';
grant usage on schema app to authenticated, service_role;

create table public.organizations (
  id uuid primary key default gen_random_uuid(),
  name text not null check (length(btrim(name)) > 0),
  owner_user_id uuid references auth.users (id) on delete set null,
  created_at timestamptz not null default now()
);

create table public.organization_members (
  id uuid primary key default gen_random_uuid(),
  org_id uuid not null references public.organizations (id) on delete cascade,
  user_id uuid references auth.users (id) on delete set null,
  invited_email text check (invited_email is null or invited_email = lower(btrim(invited_email))),
  role text not null check (role in ('owner', 'admin', 'dispatcher')),
  status text not null check (status in ('invited', 'active', 'removed')),
  created_at timestamptz not null default now(),
  accepted_at timestamptz,
  provisioned_at timestamptz
);
create index organization_members_user on public.organization_members (user_id);
create index organization_members_email on public.organization_members (invited_email);
create index organization_members_org on public.organization_members (org_id);
-- One active membership per person.
create unique index organization_members_one_active on public.organization_members (user_id) where status = 'active';

-- The caller's address as the row rules compare it.
create function app.caller_email() returns text
language sql stable set search_path = '' as $$
  select lower(btrim(auth.email()))
$$;

-- The organisations the caller runs (active owner or admin). Security definer: the rules of
-- organization_members ask about organization_members, which must not recurse.
create function app.admin_org_ids() returns setof uuid
language sql stable security definer set search_path = '' as $$
  select m.org_id from public.organization_members m
  where m.user_id = auth.uid() and m.status = 'active' and m.role in ('owner', 'admin')
$$;

-- The organisations the caller actively belongs to.
create function app.member_org_ids() returns setof uuid
language sql stable security definer set search_path = '' as $$
  select m.org_id from public.organization_members m
  where m.user_id = auth.uid() and m.status = 'active'
$$;

-- The organisations whose invitation to the caller's address is open.
create function app.inviting_org_ids() returns setof uuid
language sql stable security definer set search_path = '' as $$
  select m.org_id from public.organization_members m
  where m.status = 'invited' and m.invited_email = app.caller_email()
$$;

revoke all on function app.caller_email(), app.admin_org_ids(), app.member_org_ids(), app.inviting_org_ids() from public;
grant execute on function app.caller_email(), app.admin_org_ids(), app.member_org_ids(), app.inviting_org_ids()
  to authenticated, service_role;

alter table public.organizations enable row level security;
alter table public.organization_members enable row level security;

revoke all on public.organizations, public.organization_members from anon, authenticated;
grant select on public.organizations, public.organization_members to authenticated;
grant update (name) on public.organizations to authenticated;
grant update (role, status) on public.organization_members to authenticated;
grant delete on public.organization_members to authenticated;
grant all on public.organizations, public.organization_members to service_role;

create policy organizations_read on public.organizations for select to authenticated
  using (id in (select app.member_org_ids()) or id in (select app.inviting_org_ids()));

create policy organizations_rename on public.organizations for update to authenticated
  using (id in (select app.admin_org_ids()))
  with check (id in (select app.admin_org_ids()));

create policy members_read on public.organization_members for select to authenticated
  using (
    user_id = auth.uid()
    or (status = 'invited' and invited_email = app.caller_email())
    or org_id in (select app.admin_org_ids())
  );

-- Owners and admins change roles and remove people, never the owner's row, and never make
-- anyone owner.
create policy members_manage on public.organization_members for update to authenticated
  using (org_id in (select app.admin_org_ids()) and role <> 'owner')
  with check (org_id in (select app.admin_org_ids()) and role <> 'owner');

-- Declining one's own invitation, or an owner or admin withdrawing one.
create policy members_decline on public.organization_members for delete to authenticated
  using (status = 'invited' and (invited_email = app.caller_email() or org_id in (select app.admin_org_ids())));

-- A client changes a member's status only to "removed" and never makes anyone owner;
-- procedures (running as the owner of the table) are not held to that.
create function app.members_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if current_user in ('authenticated', 'anon') then
    if new.role = 'owner' and old.role is distinct from 'owner' then
      raise exception 'Nobody can be made the owner of an organization.' using errcode = '23514';
    end if;
    if new.status is distinct from old.status and new.status <> 'removed' then
      raise exception 'A member''s status can only be changed to removed.' using errcode = '23514';
    end if;
  end if;
  return new;
end $$;

create trigger members_guard before update on public.organization_members
  for each row execute function app.members_guard();
