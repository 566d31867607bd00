import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { backendBaseUrl } from '../../../core/buildSettings';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../../test/fakeShell';
import { useUiStore } from '../../stores/uiStore';
import { CHECK_INTERVAL_MS, INSTALL_HINT, STORE_NO_PRODUCT, resetUpdateStore, useUpdateStore } from './updateStore';

const store = () => useUpdateStore.getState();

function answer(body: unknown, status = 200) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

/** A shell whose commands answer from a table; install_update can be held open. */
function shellWith(commands: Record<string, (args: unknown) => unknown>): FakeShell {
  const shell = installFakeShell('0.9.3');
  shell.invoke.mockImplementation(async (command: string, args: unknown) => {
    const body = commands[command];
    if (!body) throw new Error(`unexpected command ${command}`);
    return body(args);
  });
  return shell;
}

const offer = { update: { version: '0.9.4', notes: 'Faster' }, required: false, store_product_id: null };

describe('updateStore', () => {
  let fetchMock: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    resetUpdateStore();
    useUiStore.setState({ openModal: null });
    fetchMock = vi.fn(async () => answer(offer));
    vi.stubGlobal('fetch', fetchMock);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    removeFakeShell();
  });

  it('checks once the version and channel are read, then every 6 hours, until stopped; the request carries nothing of the user', async () => {
    vi.useFakeTimers();
    shellWith({ app_channel: () => 'direct' });
    const stop = store().start();
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(url).toBe(`${backendBaseUrl}/functions/v1/app-update?current=0.9.3&channel=direct`);
    expect(init.headers).toBeUndefined();
    expect(store().update).toEqual({ version: '0.9.4', notes: 'Faster' });

    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS - 2);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchMock).toHaveBeenCalledTimes(2);
    stop();
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS * 3);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['the "unmanaged" channel', () => shellWith({ app_channel: () => 'unmanaged' })],
    ['outside the shell', () => undefined],
  ])('never asks on %s, neither at start nor later', async (_what, setup) => {
    vi.useFakeTimers();
    setup();
    store().start();
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS * 2);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(store().update).toBeNull();
  });

  it('a failing app_channel means "direct"', async () => {
    shellWith({ app_channel: () => Promise.reject(new Error('no')) });
    const stop = store().start();
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalled());
    expect(String(fetchMock.mock.calls[0]?.[0])).toContain('channel=direct');
    stop();
  });

  it('required counts only with an offer; a required offer hides a visible widget; a failed check keeps the offer', async () => {
    const shell = shellWith({ is_widget_visible: () => true, toggle_widget: () => null });
    useUpdateStore.setState({ version: '0.9.3' });
    fetchMock.mockResolvedValueOnce(answer({ update: null, required: true, store_product_id: null }));
    await store().check();
    expect(store().required).toBe(false);
    expect(shell.invoke).not.toHaveBeenCalled();

    fetchMock.mockResolvedValueOnce(answer({ ...offer, required: true }));
    await store().check();
    expect(store().required).toBe(true);
    expect(shell.invoke.mock.calls.map((c) => c[0])).toEqual(['is_widget_visible', 'toggle_widget']);

    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    fetchMock.mockResolvedValueOnce(answer({ error: 'x' }, 503));
    await store().check();
    expect(error).toHaveBeenCalledWith('Update check failed:', new Error('Update check failed (503)'));
    expect(store().update?.version).toBe('0.9.4');
    expect(store().required).toBe(true);
  });

  it('install: listens before calling the command, keeps the last progress, and shows a failure with the hint', async () => {
    let fail!: (err: unknown) => void;
    const shell = shellWith({ install_update: () => new Promise((_, reject) => (fail = reject)) });
    useUpdateStore.setState({ version: '0.9.3', update: offer.update });
    const done = store().install();
    await vi.waitFor(() => expect(shell.invoke).toHaveBeenCalledWith('install_update', {}));
    expect(shell.listenerCount('update:progress')).toBe(1);
    expect(store().installing).toBe(true);
    shell.deliver('update:progress', { downloaded: 10, total: 100 });
    shell.deliver('update:progress', { downloaded: 60, total: 100 });
    expect(store().progress).toEqual({ downloaded: 60, total: 100 });

    fail('Could not install the update: the signature does not match the package');
    await done;
    expect(store().error).toBe(`Could not install the update: the signature does not match the package${INSTALL_HINT}`);
    expect(store().installing).toBe(false);
    expect(store().progress).toEqual({ downloaded: 60, total: 100 });
    expect(shell.listenerCount('update:progress')).toBe(0);
  });

  it('install answering false withdraws the offer and closes the dialog', async () => {
    shellWith({ install_update: () => false });
    useUpdateStore.setState({ version: '0.9.3', update: offer.update, required: true });
    useUiStore.setState({ openModal: 'update' });
    await store().install();
    expect(store()).toMatchObject({ update: null, required: false, installing: false });
    expect(useUiStore.getState().openModal).toBeNull();
  });

  it('on the "store" channel opens the Store page, or says what to do without a product id', async () => {
    const shell = shellWith({ open_store_page: () => null });
    useUpdateStore.setState({ version: '0.9.3', channel: 'store', update: offer.update, storeProductId: null });
    await store().install();
    expect(store().error).toBe(STORE_NO_PRODUCT);
    useUpdateStore.setState({ storeProductId: '9NBLGGH4NNS1' });
    await store().install();
    expect(shell.invoke).toHaveBeenCalledWith('open_store_page', { productId: '9NBLGGH4NNS1' });
    expect(store()).toMatchObject({ error: null, installing: false });
  });
});
