// The feedback offer's rule and memory, its card, and the form's checks and what it sends.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { feedbackKey } from '../../../core/storage';
import { initialAccountData, useAccountStore } from '../../stores/accountStore';
import { resetCaptureStoreForTests, useCaptureStore } from '../../stores/captureStore';
import { useUiStore } from '../../stores/uiStore';
import { submitFeedback } from './api';
import { CONSENT_TEXT, FeedbackDialog, SEND_FAILED_TEXT } from './FeedbackDialog';
import { useFeedbackOfferStore } from './feedbackOfferStore';
import { FeedbackPrompt } from './FeedbackPrompt';
import { DAY_MS, defaultOfferState, feedbackOfferDue, readOfferState } from './offerRule';

vi.mock('./api', () => ({ submitFeedback: vi.fn(async () => 'id-1') }));
const submit = vi.mocked(submitFeedback);

const NOW = Date.UTC(2026, 5, 1);
const memory = () => JSON.parse(localStorage.getItem(feedbackKey('u1')) ?? 'null');

beforeEach(() => {
  localStorage.clear();
  submit.mockReset();
  submit.mockResolvedValue('id-1');
  resetCaptureStoreForTests();
  useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: 'ann@example.test' } });
  useUiStore.setState({ openModal: null, notice: null, outcomePrompt: null });
  useFeedbackOfferStore.setState({ offer: null, form: { source: 'menu', loadId: null } });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('the offer rule', () => {
  const state = (fields: Partial<ReturnType<typeof defaultOfferState>>) => ({ ...defaultOfferState(), finished: 3, ...fields });
  it.each([
    ['2 finished loads', state({ finished: 2 }), false],
    ['3 finished loads', state({}), true],
    ['2 declines', state({ declines: 2 }), true],
    ['3 declines', state({ declines: 3 }), false],
    ['an offer 13 days ago', state({ lastOfferedAt: NOW - 13 * DAY_MS }), false],
    ['an offer exactly 14 days ago', state({ lastOfferedAt: NOW - 14 * DAY_MS }), true],
    ['feedback 44 days ago', state({ lastSentAt: NOW - 44 * DAY_MS }), false],
    ['feedback exactly 45 days ago', state({ lastSentAt: NOW - 45 * DAY_MS }), true],
  ])('%s: due %s', (_name, given, due) => {
    expect(feedbackOfferDue(given, NOW)).toBe(due);
  });

  it('reads unreadable or odd memory as a new user, field by field', () => {
    localStorage.setItem(feedbackKey('u1'), '{not json');
    expect(readOfferState('u1')).toEqual(defaultOfferState());
    localStorage.setItem(feedbackKey('u1'), JSON.stringify({ finished: 'many', declines: 2, lastSentAt: null, lastOfferedAt: 1e400 }));
    expect(readOfferState('u1')).toEqual({ ...defaultOfferState(), declines: 2 });
  });
});

describe('the offer', () => {
  const store = () => useFeedbackOfferStore.getState();

  it('comes after the third finished load, not again within 14 days, and stops after three declines until feedback is sent', () => {
    store().loadFinished('L1', NOW);
    store().loadFinished('L2', NOW);
    expect(store().offer).toBeNull();
    store().loadFinished('L3', NOW);
    expect(store().offer).toEqual({ loadId: 'L3' });
    store().declineOffer();
    store().loadFinished('L4', NOW + DAY_MS);
    expect(store().offer).toBeNull();
    store().loadFinished('L5', NOW + 14 * DAY_MS);
    store().declineOffer();
    store().loadFinished('L6', NOW + 28 * DAY_MS);
    store().declineOffer();
    expect(memory()).toMatchObject({ finished: 6, declines: 3 });
    store().loadFinished('L7', NOW + 60 * DAY_MS);
    expect(store().offer).toBeNull();
    // Feedback from the menu counts the declines from zero and holds offers back 45 days.
    store().sent(NOW + 60 * DAY_MS);
    store().loadFinished('L8', NOW + 104 * DAY_MS);
    expect(store().offer).toBeNull();
    store().loadFinished('L9', NOW + 105 * DAY_MS);
    expect(store().offer).toEqual({ loadId: 'L9' });
  });

  it('leaves no memory without a signed-in user', () => {
    useAccountStore.setState({ user: null });
    for (const id of ['L1', 'L2', 'L3']) store().loadFinished(id, NOW);
    store().sent(NOW);
    expect(store().offer).toBeNull();
    expect(localStorage.length).toBe(0);
  });

  it('shows the card only while nothing else asks for attention; a capture start hides it without a decline', () => {
    for (const id of ['L1', 'L2', 'L3']) store().loadFinished(id, NOW);
    useUiStore.setState({ openModal: 'settings' });
    const { rerender } = render(<FeedbackPrompt />);
    expect(screen.queryByRole('region', { name: 'Feedback' })).toBeNull();
    act(() => useUiStore.setState({ openModal: null }));
    rerender(<FeedbackPrompt />);
    expect(screen.getByRole('region', { name: 'Feedback' })).toHaveTextContent('How is RozevIZ working for you?');
    act(() => useCaptureStore.setState({ isCapturing: true }));
    expect(screen.queryByRole('region', { name: 'Feedback' })).toBeNull();
    expect(store().offer).toBeNull();
    expect(memory()).toMatchObject({ declines: 0, lastOfferedAt: NOW });
  });

  it('"Give feedback" opens the form for the finished load', () => {
    for (const id of ['L1', 'L2', 'L3']) store().loadFinished(id, NOW);
    render(<FeedbackPrompt />);
    fireEvent.click(screen.getByRole('button', { name: 'Give feedback' }));
    expect(store().form).toEqual({ source: 'after_load', loadId: 'L3' });
    expect(useUiStore.getState().openModal).toBe('feedback');
  });
});

describe('the form', () => {
  const field = (label: string) => screen.getByLabelText(label) as HTMLTextAreaElement;
  const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
  const sendButton = () => screen.getByRole('button', { name: /^Send/ });
  const quoteSwitch = () => screen.getByRole('switch', { name: 'You may quote me on the RozevIZ website' });

  function openForm(source: 'menu' | 'after_load' = 'menu', loadId: string | null = null) {
    useAccountStore.setState({ membership: { id: 'm', org_id: 'o', role: 'dispatcher', status: 'active', organizations: { id: 'o', name: 'A Freight' } } as never });
    render(<FeedbackDialog />);
    act(() => useFeedbackOfferStore.getState().openForm(source, loadId));
  }

  it('sends the answers as typed, only when one is not blank, with no load from the menu', async () => {
    openForm();
    type('What worked well?', '   ');
    expect(sendButton()).toBeDisabled();
    expect(screen.getByText('Answer any one question to send.')).toBeInTheDocument();
    type('What failed or got in your way?', '  the rate field \n');
    expect(sendButton()).toBeEnabled();
    await act(async () => fireEvent.click(sendButton()));
    expect(submit).toHaveBeenCalledWith({
      worked: '   ',
      failed: '  the rate field \n',
      change: '',
      source: 'menu',
      loadId: null,
      appVersion: null,
      testimonial: null,
    });
    expect(screen.getByRole('dialog', { name: 'Thank you' })).toHaveTextContent('Got it. We read every one.');
    expect(memory()).toMatchObject({ lastSentAt: expect.any(Number), declines: 0 });
  });

  it('checks the quote: 9 characters block, 10 pass, at most 600 are kept, the credit sends only its own fields', async () => {
    openForm('after_load', 'L3');
    type('What worked well?', `  ${'w'.repeat(700)}`);
    fireEvent.click(quoteSwitch());
    expect(field('The words to show, exactly as they would appear').value).toBe('w'.repeat(600));
    type('The words to show, exactly as they would appear', ` ${'q'.repeat(9)} `);
    expect(screen.getByText('Write a sentence or two to quote.')).toBeInTheDocument();
    expect(sendButton()).toBeDisabled();
    type('The words to show, exactly as they would appear', 'q'.repeat(10));
    expect(sendButton()).toBeEnabled();
    type('The words to show, exactly as they would appear', 'x'.repeat(601));
    expect(field('The words to show, exactly as they would appear').value).toHaveLength(600);

    fireEvent.click(screen.getByRole('radio', { name: 'My name and company' }));
    expect(screen.getByText('Add the name to show.')).toBeInTheDocument();
    type('Name to show', ' Dana ');
    expect((screen.getByLabelText('Company name to show') as HTMLInputElement).value).toBe('A Freight');
    fireEvent.click(screen.getByRole('switch', { name: 'You may also show our company logo' }));
    fireEvent.click(screen.getByRole('radio', { name: 'My name' }));
    await act(async () => fireEvent.click(sendButton()));
    expect(submit.mock.calls[0]![0]).toMatchObject({ source: 'after_load', loadId: 'L3' });
    expect(submit.mock.calls[0]![0].testimonial).toEqual({
      quote: 'x'.repeat(600),
      attribution: 'name',
      display_name: 'Dana',
      logo_permission: false,
      consent_text: CONSENT_TEXT,
    });
    expect(screen.getByText(/We will check your quote before anything goes on the website\./)).toBeInTheDocument();
  });

  it('keeps everything typed when sending fails, and changes no memory', async () => {
    submit.mockRejectedValueOnce(new Error('fetch failed'));
    openForm();
    type('What would you change?', 'Bigger rate field');
    fireEvent.click(quoteSwitch());
    type('The words to show, exactly as they would appear', 'It reads the rate for me');
    await act(async () => fireEvent.click(sendButton()));
    expect(screen.getByRole('alert')).toHaveTextContent(SEND_FAILED_TEXT);
    expect(field('What would you change?').value).toBe('Bigger rate field');
    expect(submit.mock.calls[0]![0].testimonial).toMatchObject({ attribution: 'anonymous' });
    expect(submit.mock.calls[0]![0].testimonial).not.toHaveProperty('display_name');
    expect(memory()).toBeNull();
  });
});
