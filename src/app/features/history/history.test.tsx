// The history's search, chips and rows, against the real capture store with a fake
// backend underneath.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LoadRow } from '../../../core/loads';
import { initialAccountData, useAccountStore } from '../../stores/accountStore';
import { captureDeps, resetCaptureStoreForTests, setCaptureDeps, useCaptureStore } from '../../stores/captureStore';
import { initialUiData, useUiStore } from '../../stores/uiStore';
import LoadHistoryDialog from './LoadHistoryDialog';
import { historyFilterCounts, matchesHistoryFilter, matchesHistorySearch, shownLoads } from './historyFilter';
import { heavyTestFile } from '../../../test/time';

heavyTestFile();

const row = (id: string, extra: Partial<LoadRow> = {}): LoadRow => ({
  id,
  title: `Load ${id}`,
  status: 'active',
  outcome: 'pending',
  created_at: '2026-03-02T15:00:00Z',
  ...extra,
});

describe('history search and filter', () => {
  const phoned = row('p', { title: 'Dallas → Memphis', caller_phone: '+15550102030', caller_name: 'Rita at ACME' });

  it.each([
    ['555', true],
    ['(555) 010', true],
    ['55', false],
    ['rita', true],
    ['MEMPHIS', true],
    ['  ', true],
    ['tulsa', false],
  ])('the search %j matches the load: %s', (query, expected) => {
    expect(matchesHistorySearch(phoned, query)).toBe(expected);
  });

  it('lets a short number still match a title', () => {
    expect(matchesHistorySearch(row('t', { title: 'Load 55 from Waco', caller_phone: '+15550102030' }), '55')).toBe(true);
  });

  it('filters by state and outcome, an absent outcome being unresolved, and counts over every load', () => {
    const loads = [
      row('a'),
      row('b', { outcome: 'booked' }),
      row('c', { outcome: 'lost', status: 'completed' }),
      row('d', { outcome: null }),
    ];
    expect(loads.filter((l) => matchesHistoryFilter(l, { state: 'active', outcome: 'unresolved' })).map((l) => l.id)).toEqual(['a', 'd']);
    expect(loads.filter((l) => matchesHistoryFilter(l, { state: 'completed', outcome: 'any' })).map((l) => l.id)).toEqual(['c']);
    expect(loads.filter((l) => matchesHistoryFilter(l, { state: 'all', outcome: 'lost' })).map((l) => l.id)).toEqual(['c']);
    expect(historyFilterCounts(loads)).toEqual({ active: 3, completed: 1, all: 4, any: 4, booked: 1, lost: 1, unresolved: 2 });
    expect(shownLoads(loads, { state: 'all', outcome: 'any' }, 'load b').map((l) => l.id)).toEqual(['b']);
  });
});

describe('LoadHistoryDialog', () => {
  const original = { ...captureDeps };
  let stored: LoadRow[];
  const loadsApi = {
    fetchLoads: vi.fn(async () => stored),
    fetchLoad: vi.fn(async (_client: unknown, id: string | null | undefined) => stored.find((l) => l.id === id) ?? null),
    setLoadOutcome: vi.fn(async (_client: unknown, id: string | null | undefined, outcome: unknown) => {
      stored = stored.map((l) => (l.id === id ? { ...l, outcome: outcome as LoadRow['outcome'] } : l));
      return true;
    }),
    setLoadStatus: vi.fn(async () => true),
    deleteLoad: vi.fn(async () => true),
    markLoadCopied: vi.fn(async () => true),
  };

  beforeEach(() => {
    resetCaptureStoreForTests();
    useUiStore.setState({ ...initialUiData(), openModal: 'history' });
    useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: 'ann@example.test' } });
    stored = [
      row('a', { title: 'Dallas → Memphis', pickup_location: 'Dallas, TX', delivery_location: 'Memphis, TN', rate: '$1,800', caller_phone: '+15550102030', call_direction: 'outbound' }),
      row('b', { title: 'Tulsa → Austin', outcome: 'lost', loss_reason: 'lost_on_call' }),
      row('c', { title: 'Waco → Omaha', outcome: 'booked', loss_reason: 'rate_too_low', loss_reason_quote: 'too cheap' }),
      row('d', { title: 'Done deal', status: 'completed', outcome: 'booked' }),
    ];
    for (const fn of Object.values(loadsApi)) fn.mockClear();
    setCaptureDeps({
      loads: { ...original.loads, ...loadsApi },
      client: () => ({}) as ReturnType<typeof original.client>,
      scoreCall: vi.fn(async () => null),
      commands: { ...original.commands, resetExtraction: vi.fn(async () => null) },
      confirm: vi.fn(() => true),
    });
  });

  afterEach(() => {
    setCaptureDeps(original);
    resetCaptureStoreForTests();
  });

  const rows = () => screen.queryAllByRole('listitem').map((li) => li.getAttribute('data-load-id'));
  const chip = (group: string, label: RegExp) => within(screen.getByRole('group', { name: group })).getByRole('button', { name: label });

  it('opens on Active loads, keeps chip counts while searching, and "Show all" widens to every state', async () => {
    render(<LoadHistoryDialog />);
    await waitFor(() => expect(rows()).toEqual(['a', 'b', 'c']));
    expect(loadsApi.fetchLoads).toHaveBeenCalledTimes(1);
    expect(chip('State', /^Active/)).toHaveAttribute('aria-pressed', 'true');
    expect(chip('State', /^Active/)).toHaveTextContent('Active3');
    expect(screen.getByTestId('history-count')).toHaveTextContent('3 loads shown of 4 loads');

    fireEvent.change(screen.getByRole('searchbox', { name: 'Search loads' }), { target: { value: '555' } });
    expect(rows()).toEqual(['a']);
    expect(chip('Outcome', /^Booked/)).toHaveTextContent('Booked2');
    expect(chip('State', /^All/)).toHaveTextContent('All4');

    fireEvent.change(screen.getByRole('searchbox', { name: 'Search loads' }), { target: { value: 'done deal' } });
    expect(screen.getByText('Nothing matches this filter.')).toBeInTheDocument();
    expect(screen.getByText('4 loads saved in total.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Show all' }));
    expect(chip('State', /^All/)).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('searchbox', { name: 'Search loads' })).toHaveValue('');
    expect(rows()).toEqual(['a', 'b', 'c', 'd']);
  });

  it('draws a row: lane, rate, caller line, chips, and the loss cause only on lost loads', async () => {
    render(<LoadHistoryDialog />);
    await waitFor(() => expect(rows()).toHaveLength(3));
    const first = document.querySelector('[data-load-id="a"]') as HTMLElement;
    expect(first.textContent).toContain('Dallas, TX → Memphis, TN  ·  $1,800  ·  Mar 2');
    expect(within(first).getByTitle('Outbound call')).toHaveTextContent('Outbound');
    expect(first).toHaveTextContent('+1 (555) 010-2030');
    expect(within(first).getByText('Outcome unknown')).toBeInTheDocument();

    const lost = document.querySelector('[data-load-id="b"]') as HTMLElement;
    const cause = within(lost).getByText('Lost on the call');
    expect(cause).toHaveAttribute('data-controllable');
    expect(cause).toHaveAttribute('title', 'No rate pushback and no next step agreed on this call');
    expect(within(lost).queryByRole('button', { name: 'Booked' })).toBeNull();

    const booked = document.querySelector('[data-load-id="c"]') as HTMLElement;
    expect(within(booked).queryByText('Rate too low')).toBeNull();
  });

  it('sets an outcome from the row and reads the list again', async () => {
    render(<LoadHistoryDialog />);
    await waitFor(() => expect(rows()).toHaveLength(3));
    const first = document.querySelector('[data-load-id="a"]') as HTMLElement;
    await act(async () => fireEvent.click(within(first).getByRole('button', { name: 'Booked' })));
    expect(loadsApi.setLoadOutcome).toHaveBeenCalledWith(expect.anything(), 'a', 'booked');
    await waitFor(() => expect(within(document.querySelector('[data-load-id="a"]') as HTMLElement).getByText('Booked')).toBeInTheDocument());
    expect(loadsApi.fetchLoads).toHaveBeenCalledTimes(2);
  });

  it('opens a load into the capture screen and closes at once', async () => {
    render(<LoadHistoryDialog />);
    await waitFor(() => expect(rows()).toHaveLength(3));
    fireEvent.click(within(document.querySelector('[data-load-id="b"]') as HTMLElement).getByRole('button', { name: 'Open' }));
    expect(useUiStore.getState().openModal).toBeNull();
    await waitFor(() => expect(useCaptureStore.getState().currentLoadId).toBe('b'));
  });

  it('copies the saved load for the driver from the menu and marks it copied', async () => {
    const writeText = vi.fn(async (_text: string) => {});
    Object.assign(navigator, { clipboard: { writeText } });
    stored[0] = { ...stored[0]!, equipment_type: 'Reefer', commodity: 'Frozen chicken' };
    render(<LoadHistoryDialog />);
    await waitFor(() => expect(rows()).toHaveLength(3));
    fireEvent.click(screen.getByRole('button', { name: 'Actions for Dallas → Memphis' }));
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: /Copy for driver/ })));
    await waitFor(() => expect(loadsApi.markLoadCopied).toHaveBeenCalledWith(expect.anything(), 'a'));
    const text = String((writeText.mock.calls[0] as unknown[])[0]);
    expect(text).toContain('Dallas, TX');
    expect(text).toContain('Reefer');
  });

  it('deletes only after the confirmation', async () => {
    render(<LoadHistoryDialog />);
    await waitFor(() => expect(rows()).toHaveLength(3));
    (captureDeps.confirm as ReturnType<typeof vi.fn>).mockReturnValueOnce(false);
    fireEvent.click(screen.getByRole('button', { name: 'Actions for Tulsa → Austin' }));
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: /Delete load/ })));
    expect(loadsApi.deleteLoad).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Actions for Tulsa → Austin' }));
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: /Delete load/ })));
    expect(loadsApi.deleteLoad).toHaveBeenCalledWith(expect.anything(), 'b');
  });

  it('says so when nothing is saved', async () => {
    stored = [];
    render(<LoadHistoryDialog />);
    expect(await screen.findByText('No saved loads yet.')).toBeInTheDocument();
    expect(screen.getByTestId('history-count')).toHaveTextContent('0 loads shown');
  });
});
