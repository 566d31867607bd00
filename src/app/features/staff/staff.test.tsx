// The back office against a mocked staff function: what each tab shows, which changes
// ask first, that a declined question sends nothing, and the website quote texts.
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialAccountData, useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import { StaffConsole, staffConsoleDeps } from './StaffConsole';
import { testimonialCredit, websiteQuoteLine, type FeedbackEntry, type Release, type StoredTestimonial } from './staffText';

const original = { ...staffConsoleDeps };
let answers: Record<string, unknown>;
let callStaff: ReturnType<typeof vi.fn>;
let confirm: ReturnType<typeof vi.fn>;
let prompt: ReturnType<typeof vi.fn>;

const release = (fields: Partial<Release>): Release => ({
  version: '1.4.0',
  status: 'draft',
  required: false,
  store_live: false,
  notes: 'Faster fields',
  created_at: '2026-05-02T10:00:00Z',
  ...fields,
});
const quote = (fields: Partial<StoredTestimonial> = {}): StoredTestimonial => ({
  id: 'c1',
  status: 'pending',
  quote: 'Saves me an hour a day',
  attribution: 'anonymous',
  logo_permission: false,
  consent_text: 'I agree.',
  consented_at: '2026-05-02T10:00:00Z',
  ...fields,
});
const entry = (fields: Partial<FeedbackEntry>): FeedbackEntry => ({
  id: 'f1',
  email: 'ann@example.test',
  source: 'menu',
  created_at: '2026-05-02T10:00:00Z',
  reviewed_at: null,
  worked: 'Fields',
  failed: '',
  change: '',
  ...fields,
});

beforeEach(() => {
  answers = {};
  callStaff = vi.fn(async (action: string) => {
    const answer = answers[action];
    if (answer instanceof Error) throw answer;
    return answer ?? {};
  });
  confirm = vi.fn(() => false);
  prompt = vi.fn(() => null);
  Object.assign(staffConsoleDeps, { callStaff, confirm, prompt, copy: vi.fn(async () => true) });
  useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: 'ann@example.test' }, isStaff: true });
  useUiStore.setState({ openModal: 'staff' });
});
afterEach(() => {
  Object.assign(staffConsoleDeps, original);
  vi.restoreAllMocks();
});

async function showTab(name: string) {
  render(<StaffConsole />);
  await act(async () => fireEvent.click(screen.getByRole('tab', { name })));
}
const changes = () => callStaff.mock.calls.filter(([action]) => !['releases_list', 'feedback_list', 'staff_list', 'alerts'].includes(action));

it('opens on Alerts and lists the record of staff actions', async () => {
  answers.alerts = {
    audit: [
      { id: 1, created_at: '2026-05-02T10:00:00Z', actor_email: 'a@x.test', action: 'testimonial_decide', target_email: 'b@x.test', details: { result: 'rejected' }, reason: 'Too long' },
    ],
  };
  render(<StaffConsole />);
  await act(async () => {});
  expect(screen.getByRole('tab', { name: 'Alerts' })).toHaveAttribute('aria-selected', 'true');
  expect(screen.getByText(/a@x\.test · testimonial_decide · b@x\.test · rejected — “Too long”/)).toBeInTheDocument();
});

it('never offers to remove the last staff member', async () => {
  answers.staff_list = { staff: [{ user_id: 'u1', email: 'ann@example.test', added_by: '', created_at: '2026-05-02T10:00:00Z' }] };
  await showTab('Staff');
  const remove = screen.getByRole('button', { name: 'Remove' });
  expect(remove).toBeDisabled();
  expect(remove).toHaveAttribute('title', 'The last staff member cannot be removed');
  expect(screen.getByText('ann@example.test (you)')).toBeInTheDocument();
  expect(screen.getByText(/added by founding/)).toBeInTheDocument();
});

describe('releases', () => {
  beforeEach(() => {
    answers.releases_list = { releases: [release({}), release({ version: '1.3.0', status: 'published', required: true, published_at: '2026-04-01T10:00:00Z' })] };
  });

  it('publishes and unpublishes only after the question; a declined question sends nothing', async () => {
    await showTab('Releases');
    const draft = within(document.querySelector('[data-release="1.4.0"]') as HTMLElement);
    const live = within(document.querySelector('[data-release="1.3.0"]') as HTMLElement);
    await act(async () => fireEvent.click(draft.getByRole('button', { name: 'Publish' })));
    expect(confirm).toHaveBeenLastCalledWith('Publish v1.4.0 to every .exe install?');
    await act(async () => fireEvent.click(live.getByRole('button', { name: 'Unpublish' })));
    expect(confirm).toHaveBeenLastCalledWith('Unpublish v1.3.0? Clients stop being offered it.');
    await act(async () => fireEvent.click(draft.getByRole('switch', { name: 'Required' })));
    expect(confirm).toHaveBeenLastCalledWith('Make v1.4.0 required? Every older copy will be locked until it updates.');
    expect(changes()).toEqual([]);

    confirm.mockReturnValue(true);
    answers.release_update = { releases: [release({ status: 'published', published_at: '2026-05-03T10:00:00Z' })] };
    await act(async () => fireEvent.click(draft.getByRole('button', { name: 'Publish' })));
    expect(changes()).toEqual([['release_update', { version: '1.4.0', status: 'published' }]]);
    expect(screen.getByText('Published')).toBeInTheDocument();
  });

  it('turns Required off and switches Live in Store without asking', async () => {
    await showTab('Releases');
    const live = within(document.querySelector('[data-release="1.3.0"]') as HTMLElement);
    await act(async () => fireEvent.click(live.getByRole('switch', { name: 'Required' })));
    await act(async () => fireEvent.click(live.getByRole('switch', { name: 'Live in Store' })));
    expect(confirm).not.toHaveBeenCalled();
    expect(changes()).toEqual([
      ['release_update', { version: '1.3.0', required: false }],
      ['release_update', { version: '1.3.0', store_live: true }],
    ]);
  });

  it('shows a failed change above the list and keeps the list', async () => {
    confirm.mockReturnValue(true);
    answers.release_update = new Error('This release has no signed package yet, so it cannot be published.');
    await showTab('Releases');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Publish' })));
    expect(screen.getByRole('alert')).toHaveTextContent('no signed package');
    expect(screen.getByText('v1.4.0')).toBeInTheDocument();
  });
});

describe('feedback', () => {
  it('heads each entry with where it came from, and shows answers as text', async () => {
    answers.feedback_list = {
      feedback: [
        entry({ id: 'f1', org_name: 'A Freight', app_version: '0.9.3', worked: '<b>bold</b>\nsecond line' }),
        entry({ id: 'f2', email: null, source: 'after_load', lane: 'Dallas, TX → Atlanta, GA', reviewed_at: '2026-05-03T10:00:00Z' }),
      ],
    };
    await showTab('Feedback');
    const [first, second] = Array.from(document.querySelectorAll('[data-feedback]')) as HTMLElement[];
    expect(first).toHaveTextContent('ann@example.test · A Freight · from the menu · v0.9.3');
    expect(first!.querySelector('b')).toBeNull();
    expect(first).toHaveTextContent('Worked: <b>bold</b>');
    expect(second).toHaveTextContent('deleted account · after Dallas, TX → Atlanta, GA');
    expect(within(second!).getByText(/read$/)).toBeInTheDocument();
  });

  it('asks why before rejecting or withdrawing a quote; cancelling sends nothing, an empty answer is sent as typed', async () => {
    answers.feedback_list = { feedback: [entry({ testimonial: quote() })] };
    await showTab('Feedback');
    expect(screen.getByText('Quote: waiting for review')).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Reject' })));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Withdrawn by author' })));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Approve for website' })));
    expect(confirm).toHaveBeenLastCalledWith('Approve this quote for the website, credited to "A dispatcher"?');
    expect(changes()).toEqual([]);
    prompt.mockReturnValue('');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Reject' })));
    expect(changes()).toEqual([['testimonial_decide', { consent_id: 'c1', decision: 'rejected', reason: '' }]]);
  });

  it('copies an approved quote as a line for the website', async () => {
    const approved = quote({ status: 'approved', decided_at: '2026-05-04T09:00:00Z', decided_by_email: 'a@x.test' });
    answers.feedback_list = { feedback: [entry({ testimonial: approved })] };
    await showTab('Feedback');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy for website' })));
    expect(staffConsoleDeps.copy).toHaveBeenCalledWith(websiteQuoteLine(approved));
    expect(screen.getByRole('button', { name: 'Copied' })).toBeInTheDocument();
  });
});

it('shows a week without signups with dashes', async () => {
  answers.usage_dashboard = {
    weeks: [
      { week_start: '2026-04-27', is_current: false, active_dispatchers: 3, loads_per_active_day: 2.5, copy_rate: 0.456, signups: 0, signups_saved_first: 0, signups_returned: null, talk_minutes: 0, talk_users: 0 },
      { week_start: '2026-05-04', is_current: true, active_dispatchers: 1, loads_per_active_day: null, copy_rate: null, signups: 2, signups_saved_first: 1, signups_returned: null, talk_minutes: 50, talk_users: 2 },
    ],
    excluded: [],
  };
  await showTab('Usage');
  const rows = screen.getAllByRole('row').slice(1).map((row) => within(row).getAllByRole('cell').map((cell) => cell.textContent));
  expect(rows).toEqual([
    ['May 4 so far', '1', '—', '—', '2', '1 of 2', '—', '25'],
    ['Apr 27', '3', '2.5', '46%', '0', '—', '—', '—'],
  ]);
  expect(screen.getByText(/Weeks start Monday, Asia\/Tashkent time\./)).toBeInTheDocument();
  expect(screen.getByText('Nobody besides staff.')).toBeInTheDocument();
});

it.each([
  [quote(), 'A dispatcher', '{ quote: "Saves me an hour a day", name: "A dispatcher", consentId: "c1", approvedAt: "" },'],
  [quote({ attribution: 'name', display_name: 'Dana', company_name: 'A Freight' }), 'Dana', '{ quote: "Saves me an hour a day", name: "Dana", consentId: "c1", approvedAt: "" },'],
  [
    quote({ attribution: 'name_company', display_name: 'Dana "D"', company_name: 'A\nFreight', quote: 'It "just" works', decided_at: '2026-05-04T09:00:00Z' }),
    'Dana "D", A\nFreight',
    '{ quote: "It \\"just\\" works", name: "Dana \\"D\\"", company: "A\\nFreight", consentId: "c1", approvedAt: "2026-05-04" },',
  ],
  [quote({ attribution: 'name', display_name: '' }), 'A dispatcher', '{ quote: "Saves me an hour a day", name: "", consentId: "c1", approvedAt: "" },'],
])('credits and quotes %#', (t, credit, line) => {
  expect(testimonialCredit(t)).toBe(credit);
  expect(websiteQuoteLine(t)).toBe(line);
});
