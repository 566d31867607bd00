import { AuthApiError } from '@supabase/auth-js';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBackendClient } from '../../backend/client';
import { initialAccountData, useAccountStore } from '../../stores/accountStore';
import { fakeBackendClient, fakeUser, sessionFor, type FakeBackendClient } from '../../../test/fakeBackendClient';
import { AuthDialog } from './AuthDialog';
import { heavyTestFile } from '../../../test/time';

heavyTestFile();

const ann = fakeUser('user-1', 'ann@example.test');
let fake: FakeBackendClient;
let animate: ReturnType<typeof vi.fn>;

beforeEach(() => {
  document.querySelectorAll('.lf-ghost').forEach((ghost) => ghost.remove());
  localStorage.clear();
  fake = fakeBackendClient();
  setBackendClient(fake.asClient());
  useAccountStore.setState(initialAccountData());
  animate = vi.fn(() => ({ onfinish: null, cancel() {} }));
  (HTMLElement.prototype as unknown as { animate: unknown }).animate = animate;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  delete (HTMLElement.prototype as unknown as { animate?: unknown }).animate;
  setBackendClient(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const field = (id: string) => document.getElementById(id) as HTMLInputElement;
const fill = (id: string, value: string) => fireEvent.change(field(id), { target: { value } });
const submitButton = (name: string | RegExp) => screen.getByRole('button', { name });

async function flush() {
  await act(async () => {
    await Promise.resolve();
  });
}

function renderDialog() {
  const onSignedIn = vi.fn();
  render(<AuthDialog open onSignedIn={onSignedIn} />);
  return onSignedIn;
}

describe('the form', () => {
  it('signs in and hands over', async () => {
    fake.auth.signInWithPassword.mockResolvedValue({ data: { session: sessionFor(ann), user: ann }, error: null });
    const onSignedIn = renderDialog();
    fill('auth-email', '  ann@example.test ');
    fill('auth-password', 'secret1');
    fireEvent.click(submitButton('Sign In'));
    await flush();
    expect(fake.auth.signInWithPassword).toHaveBeenCalledWith({ email: 'ann@example.test', password: 'secret1' });
    expect(onSignedIn).toHaveBeenCalledTimes(1);
  });

  it('is walked by Tab as e-mail, password, submit, with "Forgot password?" after them', () => {
    renderDialog();
    const form = field('auth-email').closest('form')!;
    const order = [...form.querySelectorAll<HTMLElement>('input, button')]
      .filter((el) => el.tabIndex >= 0)
      .map((el) => el.id || el.getAttribute('aria-label') || el.textContent);
    expect(order).toEqual(['auth-email', 'auth-password', 'Show password', 'Sign In', 'Forgot password?']);
  });

  it.each([
    ['an empty address', '  ', 'secret1', 'Please enter email and password'],
    ['a five-character password', 'a@b.test', '12345', 'Password must be at least 6 characters'],
  ])('refuses %s before any request', async (_what, email, password, message) => {
    renderDialog();
    fill('auth-email', email);
    fill('auth-password', password);
    fireEvent.click(submitButton('Sign In'));
    await flush();
    expect(screen.getByRole('alert')).toHaveTextContent(message);
    expect(fake.auth.signInWithPassword).not.toHaveBeenCalled();
  });

  it('keeps Sign Up disabled until the consent switch is on, and checks the confirmation', async () => {
    renderDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Sign Up' }));
    expect(screen.getByRole('heading', { name: 'Sign Up' })).toBeInTheDocument();
    fill('auth-email', 'new@example.test');
    fill('auth-password', 'secret1');
    fill('auth-confirm', 'secret2');
    const submit = () => document.querySelector('button[type="submit"]') as HTMLButtonElement;
    expect(submit()).toBeDisabled();
    fireEvent.click(screen.getByRole('switch'));
    expect(submit()).toBeEnabled();
    fireEvent.click(submit());
    await flush();
    expect(screen.getByRole('alert')).toHaveTextContent("Passwords don't match");
    expect(fake.auth.signUp).not.toHaveBeenCalled();
    // Switching modes clears the confirmation, the consent and the error.
    fireEvent.click(screen.getByRole('button', { name: 'Sign In' }));
    fireEvent.click(screen.getByRole('button', { name: 'Sign Up' }));
    expect(field('auth-confirm').value).toBe('');
    expect(screen.getByRole('switch')).not.toBeChecked();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it('stays on the form for an address that already has an account', async () => {
    fake.auth.signUp.mockResolvedValue({ data: { session: null, user: { ...ann, identities: [] } }, error: null });
    renderDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Sign Up' }));
    fill('auth-email', 'ann@example.test');
    fill('auth-password', 'secret1');
    fill('auth-confirm', 'secret1');
    fireEvent.click(screen.getByRole('switch'));
    fireEvent.click(document.querySelector('button[type="submit"]')!);
    await flush();
    expect(screen.getByRole('alert')).toHaveTextContent('An account with this email already exists. Sign in instead.');
    expect(field('auth-email')).toBeInTheDocument();
  });

  it('opens the code view for an unconfirmed address; "Use a different email" returns to sign-up, passwords empty', async () => {
    fake.auth.signInWithPassword.mockResolvedValue({
      data: { session: null, user: null },
      error: new AuthApiError('Email not confirmed', 400, 'email_not_confirmed'),
    });
    renderDialog();
    fill('auth-email', 'ann@example.test');
    fill('auth-password', 'secret1');
    fireEvent.click(submitButton('Sign In'));
    await flush();
    expect(screen.getByRole('heading', { name: 'Verify your email' })).toBeInTheDocument();
    // The code view's own part arrives with its code, loaded on first use.
    expect(await screen.findByText('ann@example.test')).toBeInTheDocument();
    expect(fake.auth.resend).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Use a different email' }));
    expect(screen.getByRole('heading', { name: 'Sign Up' })).toBeInTheDocument();
    expect(field('auth-password').value).toBe('');
    expect(field('auth-confirm').value).toBe('');
  });

  it.each([
    ['replaced', 'You were signed out because this account was signed in on another computer.'],
    ['ended', 'Your session has ended. Please sign in again.'],
  ] as const)('explains a session %s elsewhere', (reason, text) => {
    useAccountStore.setState({ endedReason: reason });
    renderDialog();
    expect(screen.getByRole('status')).toHaveTextContent(text);
  });

  it('shakes on Escape and on a click outside the card instead of closing', () => {
    renderDialog();
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(screen.getByRole('dialog'));
    expect(animate).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('dialog', { name: 'Sign In' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Close' })).toBeInTheDocument();
  });
});

describe('the code view', () => {
  async function openCodeView() {
    fake.auth.signUp.mockResolvedValue({ data: { session: null, user: ann }, error: null });
    const onSignedIn = renderDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Sign Up' }));
    fill('auth-email', 'ann@example.test');
    fill('auth-password', 'secret1');
    fill('auth-confirm', 'secret1');
    fireEvent.click(screen.getByRole('switch'));
    fireEvent.click(document.querySelector('button[type="submit"]')!);
    await flush();
    return onSignedIn;
  }

  it('counts the resend down one second at a time, and again after a resend', async () => {
    vi.useFakeTimers();
    await openCodeView();
    expect(screen.getByRole('button', { name: 'Resend in 60s' })).toBeDisabled();
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(screen.getByRole('button', { name: 'Resend in 59s' })).toBeInTheDocument();
    act(() => {
      vi.advanceTimersByTime(59_000);
    });
    fireEvent.click(screen.getByRole('button', { name: 'Resend code' }));
    await flush();
    expect(fake.auth.resend).toHaveBeenCalledWith({ type: 'signup', email: 'ann@example.test' });
    expect(screen.getByText('A new code is on its way.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Resend in 60s' })).toBeDisabled();
  });

  it('shows a wrong code\'s sentence, marks the input invalid, and clears it on the next keystroke', async () => {
    fake.auth.verifyOtp.mockResolvedValue({
      data: { session: null, user: null },
      error: new AuthApiError('Token has expired or is invalid', 403, 'otp_expired'),
    });
    await openCodeView();
    fireEvent.change(field('auth-code'), { target: { value: '12345678' } });
    await flush();
    expect(screen.getByRole('alert')).toHaveTextContent('Token has expired or is invalid');
    expect(field('auth-code')).toHaveAttribute('aria-invalid', 'true');
    expect(field('auth-code')).toHaveAttribute('aria-describedby', 'auth-code-error');
    fireEvent.change(field('auth-code'), { target: { value: '1234567' } });
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(field('auth-code')).toHaveAttribute('aria-invalid', 'false');
  });

  it('shows the confirmed bar for one second before handing over', async () => {
    vi.useFakeTimers();
    fake.auth.verifyOtp.mockResolvedValue({ data: { session: sessionFor(ann), user: ann }, error: null });
    const onSignedIn = await openCodeView();
    fireEvent.change(field('auth-code'), { target: { value: '12345678' } });
    await flush();
    expect(fake.auth.verifyOtp).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Email confirmed')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Verified' })).toBeDisabled();
    act(() => {
      vi.advanceTimersByTime(999);
    });
    expect(onSignedIn).not.toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(onSignedIn).toHaveBeenCalledTimes(1);
  });

  it('asks for all eight digits before sending', async () => {
    await openCodeView();
    fireEvent.change(field('auth-code'), { target: { value: '123' } });
    fireEvent.click(screen.getByRole('button', { name: 'Verify' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Enter the 8-digit code from the email');
    expect(fake.auth.verifyOtp).not.toHaveBeenCalled();
  });
});

describe('the reset view', () => {
  it('after an expired recovery session unlocks the code and allows a new one at once', async () => {
    fake.auth.verifyOtp.mockResolvedValue({ data: { session: sessionFor(ann), user: ann }, error: null });
    fake.auth.updateUser.mockResolvedValue({
      data: { user: null },
      error: new AuthApiError('Session expired', 403, 'session_expired'),
    } as never);
    renderDialog();
    fill('auth-email', 'ann@example.test');
    fireEvent.click(screen.getByRole('button', { name: 'Forgot password?' }));
    await vi.waitFor(() => expect(field('reset-email')).not.toBeNull());
    expect(field('reset-email').value).toBe('ann@example.test');
    fireEvent.click(screen.getByRole('button', { name: 'Send code' }));
    await flush();
    expect(fake.auth.resetPasswordForEmail).toHaveBeenCalledWith('ann@example.test');
    expect(screen.getByRole('button', { name: 'Resend in 60s' })).toBeDisabled();

    fireEvent.paste(field('reset-code'), { clipboardData: { getData: () => '1234 5678' } });
    expect(field('reset-code').value).toBe('12345678');
    fill('reset-password', 'secret2');
    fill('reset-confirm', 'secret2');
    fireEvent.click(screen.getByRole('button', { name: 'Reset password' }));
    await flush();
    await flush();
    expect(screen.getByRole('alert')).toHaveTextContent('Your reset session ended. Request a new code and try again.');
    expect(field('reset-code')).toBeEnabled();
    expect(field('reset-code').value).toBe('');
    expect(screen.getByRole('button', { name: 'Resend code' })).toBeEnabled();
  });
});
