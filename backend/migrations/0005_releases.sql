-- Releases of the desktop app: which exist, which are offered to copies that install their
-- own updates ("direct") or live in the Store, and which are required. Staff edit them
-- (later, through the back office); the app-update function reads them with the server's
-- rights. Clients never touch the table.
create table public.releases (
  version text primary key
    check (version ~ '^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?$'),
  notes text not null default '' check (length(notes) <= 20000),
  -- Offered to "direct" copies; needs a package and its signature.
  published boolean not null default false,
  store_live boolean not null default false,
  required boolean not null default false,
  store_product_id text check (store_product_id ~ '^[0-9A-Za-z]{12}$'),
  -- The package's object name in the private release store, and its minisign signature
  -- (the ".minisig" file's text).
  package_object text check (package_object ~ '^[0-9A-Za-z._-]+$'),
  package_signature text,
  created_at timestamptz not null default now(),
  check (not published or (package_object is not null and package_signature is not null))
);

alter table public.releases enable row level security;
revoke all on public.releases from public, anon, authenticated;
grant all on public.releases to service_role;
