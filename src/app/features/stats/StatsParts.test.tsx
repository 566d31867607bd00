process.env.TZ = 'America/Chicago';

import { render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DailyLoadsChart, LossReasonList, OutcomeTiles, Sparkline, StepPassList, VerdictCard, chartAxisTop } from './StatsParts';
import { newMemberStats, type TeamMemberStats } from './stats';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-09T12:00:00-05:00'));
});
afterEach(() => vi.useRealTimers());

const stat = (extra: Partial<TeamMemberStats>): TeamMemberStats => ({ ...newMemberStats('u1', 'me@example.test', 'dispatcher'), ...extra });

describe('DailyLoadsChart', () => {
  it.each([
    [[0, 0], 1],
    [[4, 1], 4],
    [[5, 0], 5],
    [[6, 2], 10],
    [[11], 15],
  ])('series %j has the axis top %i', (series, top) => {
    expect(chartAxisTop(series)).toBe(top);
  });

  it('draws each day as a share of the axis top, with its count and date as tooltip', () => {
    const { container } = render(<DailyLoadsChart series={[0, 1, 3]} label="Your calls per day" />);
    const columns = container.querySelectorAll('[data-count]');
    expect(columns).toHaveLength(3);
    expect(columns[0]!.children).toHaveLength(0);
    expect((columns[1]!.firstElementChild as HTMLElement).style.height).toBe('33.33%');
    expect((columns[2]!.firstElementChild as HTMLElement).style.height).toBe('100%');
    // Two days back across the spring change is still Saturday the 7th.
    expect(columns[0]!.getAttribute('title')).toBe('0 loads · Mar 7');
    expect(columns[1]!.getAttribute('title')).toBe('1 load · Mar 8');
    expect(screen.getByRole('img', { name: 'Your calls per day' })).toBeInTheDocument();
    expect(screen.getByText('3 max')).toBeInTheDocument();
    expect(screen.getByText('Today')).toBeInTheDocument();
  });
});

describe('Sparkline', () => {
  it('draws nothing for an idle series and a scaled line with an end dot otherwise', () => {
    const { container, rerender } = render(<Sparkline series={[0, 0, 0]} />);
    expect(container.querySelector('svg')).toBeNull();
    rerender(<Sparkline series={[0, 2, 4]} />);
    expect(container.querySelector('polyline')!.getAttribute('points')).toBe('0.0,22.0 42.0,12.0 84.0,2.0');
    expect(container.querySelector('circle')!.getAttribute('cx')).toBe('84');
    expect(screen.getByRole('img', { name: 'Loads per day over the last 3 days' })).toBeInTheDocument();
  });
});

describe('StepPassList', () => {
  it('shows every step: unmet ones as not come up, weak ones in the warning tone with the example', () => {
    const loads = [
      { title: 'Dallas → Memphis', call_checks: { rate_asked: { result: 'pass', quote: 'what does it pay' }, next_steps: { result: 'miss' } } },
      { title: 'Tulsa → Austin', call_checks: { rate_asked: { result: 'pass' }, next_steps: { result: 'pass' } } },
      { title: 'Waco → Omaha', call_checks: { next_steps: { result: 'miss' } } },
    ];
    const { container } = render(<StepPassList loads={loads} />);
    expect(container.querySelectorAll('li')).toHaveLength(9);
    const asked = within(container.querySelector('[data-step="rate_asked"]') as HTMLElement);
    expect(asked.getByText('2 of 2')).not.toHaveClass('text-amber-300');
    expect(asked.getByText('"what does it pay"')).toBeInTheDocument();
    const next = container.querySelector('[data-step="next_steps"]') as HTMLElement;
    expect(within(next).getByText('1 of 3')).toHaveClass('text-amber-300');
    expect((next.querySelector('[data-bar]') as HTMLElement).style.width).toBe('33%');
    expect(within(next).getByText('Missed on: Dallas → Memphis')).toBeInTheDocument();
    expect(within(container.querySelector('[data-step="freight_details"]') as HTMLElement).getByText("Didn't come up")).toBeInTheDocument();
  });
});

describe('LossReasonList', () => {
  it.each([
    [0.4, false, '40% of your explained losses were down to the call itself — the rest were price, trucks or timing.'],
    [0.41, true, '41% of your explained losses were down to the call itself.'],
  ])('a share of %s reads in the warning tone: %s', (share, warn, text) => {
    render(<LossReasonList stat={stat({ lost: 5, explainedLosses: 5, controllableLossShare: share, lossReasons: { lost_on_call: 2, rate_too_low: 3 } })} possessive />);
    const sentence = screen.getByTestId('controllable-share');
    expect(sentence).toHaveTextContent(text);
    expect(sentence.classList.contains('text-amber-300')).toBe(warn);
  });

  it('says too few are explained, counts shares and quotes, and names unknown reasons by their key', () => {
    const loads = [
      { outcome: 'lost' as const, loss_reason: 'lost_on_call' },
      { outcome: 'lost' as const, loss_reason: 'rate_too_low', loss_reason_quote: 'can do 1800 tops' },
      { outcome: 'lost' as const, loss_reason: 'rate_too_low' },
      { outcome: 'lost' as const, loss_reason: 'weather' },
    ];
    const { container } = render(<LossReasonList stat={stat({ lost: 4, explainedLosses: 4 })} loads={loads} />);
    expect(screen.getByTestId('controllable-share')).toHaveTextContent(
      '4 of 5 losses explained so far — too few to say whether the call is the problem.',
    );
    const rows = [...container.querySelectorAll('[data-reason]')].map((row) => row.textContent);
    expect(rows).toEqual([
      'Rate too low2 · 50%“can do 1800 tops”',
      'Lost on the call1 · 25%No rate pushback and no next step agreed',
      'weather1 · 25%',
    ]);
  });

  it('speaks of losses without reasons', () => {
    const { rerender } = render(<LossReasonList stat={stat({})} />);
    expect(screen.getByText('Nothing lost yet.')).toBeInTheDocument();
    rerender(<LossReasonList stat={stat({ lost: 3 })} />);
    expect(screen.getByText('3 lost with no reason found in the call.')).toBeInTheDocument();
  });
});

it('shows the outcome tiles and the verdict card with its variant', () => {
  const { container } = render(
    <>
      <OutcomeTiles stat={stat({ booked: 3, lost: 1, pending: 2 })} />
      <VerdictCard verdict="easy_freight" label="Winning without working the call" detail="Landing loads while skipping steps." />
    </>,
  );
  expect(container.querySelector('[data-kpi="Still open"]')).toHaveTextContent('2Still open');
  expect(container.querySelector('[data-verdict="easy_freight"]')).toHaveTextContent('Winning without working the call');
});
