// Sending feedback: one remote procedure call; a backend error throws with its message.
import { backendClient, type BackendClient } from '../../backend/client';

export interface Testimonial {
  quote: string;
  attribution: 'anonymous' | 'name' | 'name_company';
  display_name?: string;
  company_name?: string;
  logo_permission: boolean;
  consent_text: string;
}

export interface FeedbackSubmission {
  worked?: string;
  failed?: string;
  change?: string;
  source: 'menu' | 'after_load';
  loadId?: string | null;
  appVersion?: string | null;
  testimonial?: Testimonial | null;
}

export async function submitFeedback(
  { worked = '', failed = '', change = '', source, loadId = null, appVersion = null, testimonial = null }: FeedbackSubmission,
  client: BackendClient = backendClient(),
): Promise<unknown> {
  const { data, error } = await client.rpc('submit_feedback', {
    p_worked: worked,
    p_failed: failed,
    p_change: change,
    p_source: source,
    p_load_id: loadId,
    p_app_version: appVersion,
    p_testimonial: testimonial,
  });
  if (error) throw new Error(error.message);
  return data;
}
