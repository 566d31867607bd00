// The back office's records as the staff function answers them, and the texts built
// from a website quote.

export interface StaffAction {
  id: number | string;
  created_at: string;
  actor_email: string;
  action: string;
  target_email?: string | null;
  details?: { result?: string | null } | null;
  reason?: string | null;
}

export interface StaffMember {
  user_id: string;
  email: string;
  added_by: string;
  created_at: string;
}

export interface Release {
  version: string;
  status: 'draft' | 'published';
  required: boolean;
  store_live: boolean;
  notes: string;
  published_at?: string | null;
  created_at: string;
}

export interface UsageWeek {
  week_start: string;
  is_current: boolean;
  active_dispatchers: number;
  loads_per_active_day: number | null;
  copy_rate: number | null;
  signups: number;
  signups_saved_first: number;
  signups_returned: number | null;
  talk_minutes: number;
  talk_users: number;
  copy_tracking_since?: string | null;
}

export interface LeftOutAccount {
  user_id: string;
  email: string;
}

export type QuoteStatus = 'pending' | 'approved' | 'rejected' | 'withdrawn';

export interface StoredTestimonial {
  id: string;
  status: QuoteStatus;
  quote: string;
  attribution: 'anonymous' | 'name' | 'name_company';
  display_name?: string | null;
  company_name?: string | null;
  logo_permission: boolean;
  consent_text: string;
  consented_at: string;
  decided_at?: string | null;
  decided_by_email?: string | null;
  decision_note?: string | null;
}

export interface FeedbackEntry {
  id: string;
  email: string | null;
  org_name?: string | null;
  lane?: string | null;
  source: 'menu' | 'after_load';
  app_version?: string | null;
  created_at: string;
  reviewed_at: string | null;
  worked: string;
  failed: string;
  change: string;
  testimonial?: StoredTestimonial | null;
}

type Credited = Pick<StoredTestimonial, 'attribution' | 'display_name' | 'company_name'>;

/** How the quote is credited on the website. */
export function testimonialCredit(t: Credited): string {
  if (t.attribution === 'anonymous' || !t.display_name) return 'A dispatcher';
  if (t.attribution === 'name_company' && t.company_name) return `${t.display_name}, ${t.company_name}`;
  return t.display_name;
}

/** One line for the website's list of quotes; every value is a JSON string, so no quote can break it. */
export function websiteQuoteLine(t: Credited & Pick<StoredTestimonial, 'id' | 'quote' | 'decided_at'>): string {
  const parts = [
    `quote: ${JSON.stringify(t.quote)}`,
    `name: ${JSON.stringify(t.attribution === 'anonymous' ? 'A dispatcher' : (t.display_name ?? ''))}`,
  ];
  if (t.attribution === 'name_company' && t.company_name) parts.push(`company: ${JSON.stringify(t.company_name)}`);
  parts.push(`consentId: ${JSON.stringify(t.id)}`);
  parts.push(`approvedAt: ${JSON.stringify((t.decided_at ?? '').slice(0, 10))}`);
  return `{ ${parts.join(', ')} },`;
}

export const QUOTE_CHIPS: Record<QuoteStatus, { label: string; tone: string }> = {
  pending: { label: 'Quote: waiting for review', tone: 'border-amber-400/30 bg-amber-500/10 text-amber-300' },
  approved: { label: 'Quote: approved', tone: 'border-emerald-400/30 bg-emerald-500/10 text-emerald-300' },
  rejected: { label: 'Quote: rejected', tone: 'border-white/10 bg-white/5 text-slate-400' },
  withdrawn: { label: 'Quote: withdrawn', tone: 'border-rose-400/30 bg-rose-500/10 text-rose-300' },
};
