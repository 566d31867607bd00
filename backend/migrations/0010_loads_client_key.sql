-- The page names each new load with a key of its own before the first insert. A save whose
-- answer never came may still have added the row; saving again with the same key then
-- finds that row (the insert meets the unique key) and updates it instead of adding a second.
alter table public.loads add column client_key uuid;
create unique index loads_client_key on public.loads (client_key);
grant insert (client_key) on public.loads to authenticated;
