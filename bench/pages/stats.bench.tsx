// Page-side cost of the look back: the team roll-up over 10,000 loads, and opening My
// stats and the load history over the 200 loads My stats reads (jsdom, fake backend;
// from the dialog's render until its content stands).
import { act, cleanup, render, screen } from '@testing-library/react';
import { bench, describe } from 'vitest';
import type { LoadRow } from '../../src/core/loads';
import LoadHistoryDialog from '../../src/app/features/history/LoadHistoryDialog';
import MyStatsDialog, { myStatsDeps } from '../../src/app/features/stats/MyStatsDialog';
import { teamRollup, type RosterRow, type StatsLoad } from '../../src/app/features/stats/stats';
import { initialAccountData, useAccountStore } from '../../src/app/stores/accountStore';
import { useCaptureStore } from '../../src/app/stores/captureStore';
import { initialUiData, useUiStore } from '../../src/app/stores/uiStore';

const STEPS = ['rate_asked', 'rate_negotiated', 'pickup_confirmed', 'delivery_confirmed', 'appointment_type', 'freight_details', 'equipment_confirmed', 'accessorials_raised', 'next_steps'];
const REASONS = ['rate_too_low', 'already_covered', 'no_truck', 'lost_on_call', 'schedule'];

function loads(n: number, users: number): (LoadRow & StatsLoad)[] {
  const now = Date.now();
  return Array.from({ length: n }, (_, i) => {
    const outcome = i % 3 === 0 ? 'booked' : i % 3 === 1 ? 'lost' : 'pending';
    return {
      id: `L${i}`,
      user_id: `u${i % users}`,
      title: `Dallas, TX → Memphis, TN — load ${i}`,
      status: i % 4 === 0 ? 'completed' : 'active',
      outcome,
      created_at: new Date(now - (i % 45) * 86_400_000 - i * 1000).toISOString(),
      call_score: i % 5 === 0 ? null : 50 + (i % 50),
      call_checks: Object.fromEntries(STEPS.map((s, k) => [s, { result: (i + k) % 3 === 0 ? 'miss' : 'pass', quote: k % 2 ? 'what does it pay' : '' }])),
      loss_reason: outcome === 'lost' ? REASONS[i % REASONS.length] : null,
      loss_reason_quote: outcome === 'lost' && i % 2 ? 'too cheap' : null,
      rate: '$1,800',
      rate_usd: 1800 + (i % 700),
      miles: 400 + (i % 300),
      pickup_location: 'Dallas, TX',
      delivery_location: 'Memphis, TN',
      caller_name: i % 2 ? 'Rita at ACME' : null,
      caller_phone: '+15550102030',
    } as LoadRow & StatsLoad;
  });
}

const TEAM = loads(10_000, 12);
const ROSTER: RosterRow[] = Array.from({ length: 10 }, (_, u) => ({ user_id: `u${u}`, invited_email: `d${u}@example.test`, role: 'dispatcher', status: 'active' }));
const MINE = loads(200, 1);

describe('statistics', () => {
  bench('teamRollup, 10,000 loads, 12 dispatchers', () => {
    teamRollup(TEAM, ROSTER);
  });
});

describe('opening the dialogs with 200 loads', () => {
  useAccountStore.setState({ ...initialAccountData(), user: { id: 'u0', email: 'd0@example.test' } });
  myStatsDeps.fetchStatsLoads = async () => MINE;
  myStatsDeps.fetchPeerMedians = async () => ({ medianProcessScore: 70, medianBookingRate: 0.5, peerCount: 5 });

  bench(
    'My stats',
    async () => {
      useUiStore.setState({ ...initialUiData(), openModal: 'stats' });
      await act(async () => {
        render(<MyStatsDialog />);
      });
      screen.getByText('Your figures');
      cleanup();
    },
    { iterations: 30 },
  );

  bench(
    'Load history',
    async () => {
      useCaptureStore.setState({ loadsList: MINE, refreshLoadsList: async () => {} });
      useUiStore.setState({ ...initialUiData(), openModal: 'history' });
      await act(async () => {
        render(<LoadHistoryDialog />);
      });
      screen.getByText(/loads shown/);
      cleanup();
    },
    { iterations: 30 },
  );
});
