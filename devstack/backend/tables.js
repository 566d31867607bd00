// The tables the pages reach through /rest/v1, and who may do what with which row. Only
// the names listed here ever reach SQL text; every value goes in as a parameter. The
// policies are SQL conditions over the row, with :uid and :email standing for the
// signed-in caller (both null for an anonymous caller, who therefore sees nothing).

// The organisations in which the caller is an active owner or admin.
const ADMIN_ORGS = `(SELECT org_id FROM organization_members
  WHERE user_id = :uid AND status = 'active' AND role IN ('owner', 'admin'))`;

const LOAD_TEXT_COLUMNS = [
  'driver_location', 'pickup_location', 'pickup_datetime', 'pickup_type', 'pickup_window',
  'delivery_location', 'delivery_datetime', 'delivery_type', 'delivery_window', 'stops',
  'commodity', 'equipment_type', 'trailer_instructions', 'rate', 'weight', 'additional_notes',
];
// Scoring and loss-reason columns: only the stand-in's score-call writes them.
export const LOAD_SCORING_COLUMNS = [
  'loss_reason', 'loss_reason_quote', 'loss_reason_source', 'loss_note',
  'call_score', 'call_checks', 'call_score_skipped', 'call_scored_at',
];

const isText = (value) => typeof value === 'string';
const textOrNull = (value) => value === null || typeof value === 'string';
const isTimestamp = (value) => typeof value === 'string' && !Number.isNaN(Date.parse(value));
const wholeOrNull = (value) => value === null || (Number.isInteger(value) && value >= 0);
const numberOrNull = (value) => value === null || (typeof value === 'number' && Number.isFinite(value) && value >= 0);
const isConfidenceMap = (value) =>
  typeof value === 'object' && value !== null && !Array.isArray(value)
  && Object.values(value).every((n) => typeof n === 'number' && n >= 0 && n <= 1);

// What a client may change on a load it owns.
const LOAD_UPDATABLE = {
  ...Object.fromEntries(LOAD_TEXT_COLUMNS.map((column) => [column, isText])),
  miles: wholeOrNull,
  deadhead_miles: wholeOrNull,
  loaded_route_miles: numberOrNull,
  rate_usd: numberOrNull,
  confidence: isConfidenceMap,
  transcript: isText,
  title: isText,
  updated_at: isTimestamp,
  outcome: (value) => ['pending', 'booked', 'lost'].includes(value),
  status: (value) => value === 'active' || value === 'completed',
  copied_at: (value) => value === null || isTimestamp(value),
};

export const TABLES = {
  loads: {
    columns: [
      'id', 'user_id', 'org_id', 'captured_by_email', ...LOAD_TEXT_COLUMNS, 'miles', 'deadhead_miles',
      'loaded_route_miles', 'rate_usd', 'confidence', 'transcript', 'title', 'outcome', 'status', 'copied_at',
      'caller_phone', 'caller_name', 'call_direction', 'rc_session_id', ...LOAD_SCORING_COLUMNS,
      'created_at', 'updated_at',
    ],
    // Stored as JSON text, answered as JSON.
    json: ['confidence', 'call_checks'],
    booleans: ['call_score_skipped'],
    relations: {},
    policies: {
      // One's own loads, and every load of an organisation one runs.
      select: `user_id = :uid OR org_id IN ${ADMIN_ORGS}`,
      update: 'user_id = :uid',
      delete: 'user_id = :uid',
      // Only as oneself, and only into an organisation one belongs to.
      insert: `user_id = :uid AND (org_id IS NULL OR org_id IN (SELECT org_id FROM organization_members
        WHERE user_id = :uid AND status = 'active'))`,
    },
    writable: LOAD_UPDATABLE,
    // The row's owner and the call's details are set once, when the row is made.
    insertable: {
      ...LOAD_UPDATABLE,
      user_id: isText,
      org_id: textOrNull,
      caller_phone: (value) => typeof value === 'string' && /^\+[1-9]\d{6,14}$/.test(value),
      caller_name: (value) => typeof value === 'string' && value.trim() !== '' && value.length <= 100,
      call_direction: (value) => value === 'inbound' || value === 'outbound',
      rc_session_id: (value) => typeof value === 'string' && value !== '',
    },
    // Filled by the backend whatever the client sends.
    filled: (user) => ({ captured_by_email: user?.email ?? null, updated_at: new Date().toISOString() }),
  },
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
