// The tables the pages reach through /rest/v1, and who may do what with which row. Only
// the names listed here ever reach SQL text; every value goes in as a parameter. The
// policies are SQL conditions over the row, with :uid and :email standing for the
// signed-in caller (both null for an anonymous caller, who therefore sees nothing).

// The organisations in which the caller is an active owner or admin.
const ADMIN_ORGS = `(SELECT org_id FROM organization_members
  WHERE user_id = :uid AND status = 'active' AND role IN ('owner', 'admin'))`;

export const TABLES = {
  organizations: {
    columns: ['id', 'name', 'owner_user_id', 'created_at'],
    relations: {},
    policies: {
      // Members see their organisation; an invited address sees the one that invited it.
      select: `id IN (SELECT org_id FROM organization_members
        WHERE (user_id = :uid AND status = 'active') OR (invited_email = :email AND status = 'invited'))`,
      update: `id IN ${ADMIN_ORGS}`,
      delete: null,
      insert: null,
    },
    writable: {
      name: (value) => typeof value === 'string' && value.trim() !== '',
    },
  },
  organization_members: {
    columns: ['id', 'org_id', 'user_id', 'invited_email', 'role', 'status', 'created_at', 'accepted_at', 'provisioned_at'],
    relations: {
      organizations: { table: 'organizations', local: 'org_id', foreign: 'id' },
    },
    policies: {
      // One's own rows, invitations to one's address, and the roster of an organisation one runs.
      select: `user_id = :uid OR (invited_email = :email AND status = 'invited') OR org_id IN ${ADMIN_ORGS}`,
      // Admins change roles and remove members, never the owner's row.
      update: `org_id IN ${ADMIN_ORGS} AND role <> 'owner'`,
      // Declining one's own invitation, or an admin revoking one.
      delete: `status = 'invited' AND (invited_email = :email OR org_id IN ${ADMIN_ORGS})`,
      insert: null,
    },
    writable: {
      role: (value) => value === 'admin' || value === 'dispatcher',
      status: (value) => value === 'removed',
    },
  },
};
