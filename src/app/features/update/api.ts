// The update check's request. It carries nothing about the user: none of the backend
// client's headers, neither the public key nor the access token.
import { backendBaseUrl } from '../../../core/buildSettings';
import type { InstallChannel } from '../../../core/records';

export interface AppUpdateAnswer {
  update: { version: string; notes?: string | null } | null;
  required: boolean;
  store_product_id: string | null;
}

export async function fetchAppUpdate(current: string, channel: InstallChannel | string): Promise<AppUpdateAnswer> {
  const query = new URLSearchParams([
    ['current', current],
    ['channel', channel],
  ]);
  const res = await fetch(`${backendBaseUrl}/functions/v1/app-update?${query.toString()}`, { method: 'GET' });
  if (res.status < 200 || res.status > 299) throw new Error(`Update check failed (${res.status})`);
  return (await res.json()) as AppUpdateAnswer;
}
