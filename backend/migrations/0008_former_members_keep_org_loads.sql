-- A member who leaves or is removed still reads the loads they saved, but those saved
-- into the organisation stay its record: only a current member changes or deletes them.
create policy loads_update_while_member on public.loads for update to authenticated
  using (user_id = auth.uid() and (org_id is null or org_id in (select app.member_org_ids())))
  with check (user_id = auth.uid() and (org_id is null or org_id in (select app.member_org_ids())));

create policy loads_delete_while_member on public.loads for delete to authenticated
  using (user_id = auth.uid() and (org_id is null or org_id in (select app.member_org_ids())));

drop policy loads_update on public.loads;
drop policy loads_delete on public.loads;
