import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../test/pointerEvent';
import { emptyLoad } from '../../test/fakeCaptureStore';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../test/fakeShell';
import { FunctionError } from '../backend/errors';
import { ROUTE_CARD_FAILED_TEXT } from '../features/route/LazyRouteCard';
import { useLabsStore } from '../stores/labsStore';
import { TEXTS, WidgetApp } from './WidgetApp';

const requestStreamingToken = vi.hoisted(() => vi.fn());
vi.mock('../backend/api', () => ({ requestStreamingToken }));

const MIC = [{ id: 'mic:0', name: 'Headset', device_type: 'microphone' }];

let shell: FakeShell;
let devices: unknown[];
let answers: Record<string, (args: Record<string, unknown>) => unknown>;

beforeEach(() => {
  shell = installFakeShell();
  devices = MIC;
  answers = {
    list_devices: () => devices,
    is_capture_running: () => false,
    get_widget_position: () => ({ x: 1672, y: 420, screen_w: 1920, screen_h: 1080, uses_layer_shell: false }),
  };
  shell.invoke.mockImplementation(async (command, args) => {
    const answer = answers[command];
    return answer ? answer(args) : null;
  });
  requestStreamingToken.mockReset();
  requestStreamingToken.mockResolvedValue({ token: 'tok', captureId: 'cap-1' });
});
afterEach(() => {
  removeFakeShell();
  localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const calls = (command: string) => shell.invoke.mock.calls.filter(([name]) => name === command).map(([, args]) => args);
const emitted = (event: string) => shell.emit.mock.calls.filter(([name]) => name === event).map(([, payload]) => payload);

async function mount() {
  render(<WidgetApp />);
  await waitFor(() => expect(calls('get_widget_position')).toHaveLength(1));
  await waitFor(() => expect(emitted('widget:request-load')).toHaveLength(1));
}

const mic = () => screen.getByRole('button', { name: /listening/ });

describe('starting and stopping from the widget', () => {
  it('starts once for a double click, with its own token and the default source', async () => {
    await mount();
    fireEvent.click(mic());
    fireEvent.click(mic());
    await waitFor(() => expect(calls('start_capture_cmd')).toHaveLength(1));
    expect(calls('start_capture_cmd')[0]).toEqual({ deviceId: 'mic:0', mixSystemAudio: false, deepgramToken: 'tok', captureId: 'cap-1' });
    expect(requestStreamingToken).toHaveBeenCalledWith('mic');
    // Still locked until capture:state: a third press starts nothing.
    fireEvent.click(mic());
    await act(async () => {});
    expect(calls('start_capture_cmd')).toHaveLength(1);

    act(() => shell.deliver('capture:state', { running: true, deviceId: 'mic:0', mixSystemAudio: false }));
    expect(mic()).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(mic());
    await waitFor(() => expect(calls('stop_capture')).toHaveLength(1));
  });

  it.each([
    ['a refused sign-in (401)', new FunctionError('Unauthorized', 401), TEXTS.signInRefused, true],
    ['a refused sign-in (403)', new FunctionError('Forbidden', 403), TEXTS.signInRefused, true],
    ['"already running"', 'Capture already running', null, false],
    ['any other failure', 'Failed to open the microphone', "Couldn't start recording. Failed to open the microphone.", false],
  ])('%s at the start', async (_what, failure, notice, checksSession) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    if (failure instanceof FunctionError) requestStreamingToken.mockRejectedValue(failure);
    else answers.start_capture_cmd = () => Promise.reject(failure);
    await mount();
    fireEvent.click(mic());
    await waitFor(() => expect(requestStreamingToken).toHaveBeenCalled());
    await act(async () => {});
    if (notice) expect(screen.getByRole('alert')).toHaveTextContent(notice);
    else expect(screen.queryByRole('alert')).toBeNull();
    expect(emitted('session:check')).toHaveLength(checksSession ? 1 : 0);
    // The lock is released: the next press tries again.
    fireEvent.click(mic());
    await waitFor(() => expect(requestStreamingToken).toHaveBeenCalledTimes(2));
  });

  it('checks the source at every start: a vanished microphone gives a notice, not a start', async () => {
    await mount();
    devices = [];
    fireEvent.click(mic());
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent(/No microphone and no system audio/));
    expect(calls('start_capture_cmd')).toHaveLength(0);
    expect(requestStreamingToken).not.toHaveBeenCalled();
    // Plugged back in: the next press starts.
    devices = MIC;
    fireEvent.click(mic());
    await waitFor(() => expect(calls('start_capture_cmd')).toHaveLength(1));
  });

  it('releases a start lock that capture:state never answers after 20 s', async () => {
    await mount();
    vi.useFakeTimers();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    fireEvent.click(mic());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(19_999);
    });
    fireEvent.click(mic());
    await act(async () => {});
    expect(calls('start_capture_cmd')).toHaveLength(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(warn).toHaveBeenCalledWith('Widget: capture:state never arrived; releasing the start lock.');
    fireEvent.click(mic());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(calls('start_capture_cmd')).toHaveLength(2);
  });
});

describe('the load panel', () => {
  async function openPanel() {
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Show load details' }));
    await waitFor(() => expect(calls('set_widget_bounds')).toEqual([{ x: 1520, y: 0, w: 400, h: 680 }]));
  }
  const snapshot = (data: ReturnType<typeof emptyLoad>) =>
    act(() => shell.deliver('load:snapshot', { data, confidence: {}, route: null, refining: false, extracted: false }, 'main'));

  it.each([
    [300, 'Dallas, TX (typed)'],
    [700, 'Fort Worth, TX'],
  ])('a snapshot %i ms after a keystroke: the field shows %s', async (delay, shown) => {
    await openPanel();
    snapshot(emptyLoad({ pickup_location: 'Dallas, TX' }));
    vi.useFakeTimers({ toFake: ['Date'] });
    const field = screen.getByRole('textbox', { name: 'Pickup Location' });
    fireEvent.change(field, { target: { value: 'Dallas, TX (typed)' } });
    expect(emitted('widget:field-edit')).toEqual([{ key: 'pickup_location', value: 'Dallas, TX (typed)' }]);
    vi.setSystemTime(Date.now() + delay);
    snapshot(emptyLoad({ pickup_location: 'Fort Worth, TX' }));
    expect(screen.getByRole('textbox', { name: 'Pickup Location' })).toHaveValue(shown);
  });

  it('commits on leaving a field, and takes the main window\'s committed value only after its own commit', async () => {
    await openPanel();
    snapshot(emptyLoad({ rate: '2000' }));
    const field = screen.getByRole('textbox', { name: 'Rate' });
    fireEvent.change(field, { target: { value: '2500' } });
    // An echo of an older commit while the dispatcher is still typing does not overwrite.
    act(() => shell.deliver('load:field-committed', { key: 'rate', value: '2000' }, 'main'));
    expect(field).toHaveValue('2500');
    fireEvent.blur(field);
    expect(emitted('widget:field-commit')).toEqual([{ key: 'rate', value: '2500' }]);
    act(() => shell.deliver('load:field-committed', { key: 'rate', value: '$2,500' }, 'main'));
    expect(field).toHaveValue('$2,500');
    // Only the main window may send the load.
    act(() => shell.deliver('load:snapshot', { data: emptyLoad({ rate: 'forged' }), confidence: {} }, 'callprompt'));
    expect(field).toHaveValue('$2,500');
  });

  it('copies the driver message with its holes as TBD and flashes "Copied"', async () => {
    await openPanel();
    snapshot(emptyLoad({ pickup_location: 'Dallas, TX', delivery_location: 'Denver, CO' }));
    fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Copied' })).toBeInTheDocument());
    const [{ text }] = calls('copy_to_clipboard') as [{ text: string }];
    expect(text).toContain('Dallas, TX');
    expect(text).toContain('TBD');
    expect(emitted('widget:copied')).toHaveLength(1);
  });

  it('a collapse pressed before the expansion was answered starts from the panel, not from the old orb', async () => {
    let answerExpansion: (() => void) | undefined;
    answers.set_widget_bounds = (args) =>
      args.w === 400 ? new Promise<null>((resolve) => (answerExpansion = () => resolve(null))) : null;
    localStorage.setItem('rozeviz.widget.position', '{"x":500,"y":700}');
    await mount();
    act(() => shell.deliver('widget:geometry', { x: 500, y: 700, screen_w: 1920, screen_h: 1080, uses_layer_shell: false }));
    fireEvent.click(screen.getByRole('button', { name: 'Show load details' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Back to the mic' }));
    await waitFor(() => expect(calls('set_widget_bounds')).toHaveLength(2));
    expect(calls('set_widget_bounds')).toEqual([
      { x: 420, y: 215, w: 400, h: 680 },
      { x: 500, y: 700, w: 240, h: 240 },
    ]);
    await act(async () => answerExpansion?.());
    // The late answer does not put the old panel back into the record: the next opening
    // grows from the orb again.
    fireEvent.click(screen.getByRole('button', { name: 'Show load details' }));
    await waitFor(() => expect(calls('set_widget_bounds')[2]).toEqual({ x: 420, y: 215, w: 400, h: 680 }));
  });

  it('collapses back to where the dock orb is', async () => {
    await openPanel();
    fireEvent.click(screen.getByRole('button', { name: 'Back to the mic' }));
    await waitFor(() => expect(calls('set_widget_bounds')[1]).toEqual({ x: 1600, y: 485, w: 240, h: 240 }));
  });
});

describe('the route card in the panel', () => {
  const places = { driver_location: 'Joplin, MO', pickup_location: 'Amarillo, TX', delivery_location: 'Tulsa, OK', rate: '$2.50/mi', miles: '360' };
  const lane = 'joplin, mo|amarillo, tx|tulsa, ok';
  const route = {
    path: [[35.2, -101.8], [36.1, -95.9]],
    miles: 400,
    duration_seconds: 3725,
    pickup: { lat: 35.2, lon: -101.8, label: 'Amarillo, TX, USA' },
    delivery: { lat: 36.1, lon: -95.9, label: 'Tulsa, OK, USA' },
  };
  const send = (answer: unknown) =>
    act(() => shell.deliver('load:snapshot', { data: emptyLoad(places), confidence: {}, route: answer, refining: false, extracted: true }, 'main'));
  async function panel() {
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Show load details' }));
    await screen.findByRole('button', { name: 'Back to the mic' });
  }
  afterEach(() => useLabsStore.setState({ routeMap: false }));

  it('shows the answer the main window sent only while "Route map" is on, and never looks a route up', async () => {
    await panel();
    send({ lane, route });
    expect(screen.queryByTestId('route-card')).toBeNull();
    act(() => useLabsStore.setState({ routeMap: true }));
    const card = await screen.findByTestId('route-card', {}, { timeout: 10_000 });
    expect(screen.getByTestId('route-figures')).toHaveTextContent('400 mi · 1 h 2 min driving · load says 360');
    expect(screen.getByTestId('route-pay')).toHaveTextContent('$2.50/loaded mi');
    expect(screen.getByTestId('route-status')).toHaveTextContent('Amarillo, TX, USA → Tulsa, OK, USA');
    expect(await screen.findByTestId('route-map', {}, { timeout: 10_000 })).toHaveStyle({ height: '11rem' });
    expect(screen.queryByRole('button', { name: 'Try again' })).toBeNull();
    // Above the fields, in the panel's scroll area.
    expect(card.closest('[data-scroll-area]')).not.toBeNull();
    expect(card.compareDocumentPosition(screen.getByRole('textbox', { name: 'Pickup Location' })) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    // An answer for older places is shown as being updated by the main window.
    send({ lane: 'joplin, mo|amarillo, tx|dallas, tx', route });
    expect(screen.getByTestId('route-status')).toHaveTextContent('Updating route…');
    act(() => useLabsStore.setState({ routeMap: false }));
    expect(screen.queryByTestId('route-card')).toBeNull();
  });

  it('an answer the card cannot draw leaves a sentence in its place; the rest of the panel works', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    useLabsStore.setState({ routeMap: true });
    await panel();
    send({ lane, route });
    await screen.findByTestId('route-card', {}, { timeout: 10_000 });
    const { pickup: _dropped, ...broken } = route;
    send({ lane, route: broken });
    expect(await screen.findByText(ROUTE_CARD_FAILED_TEXT)).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: 'Pickup Location' })).toHaveValue('Amarillo, TX');
    // The next good answer draws the card again.
    send({ lane, route: { ...route, miles: 410 } });
    expect(await screen.findByTestId('route-figures')).toHaveTextContent('410 mi');
    fireEvent.click(screen.getByRole('button', { name: 'Back to the mic' }));
    expect(await screen.findByRole('button', { name: 'Show load details' })).toBeInTheDocument();
  });
});

describe('notices and prompts', () => {
  it('shows the main window\'s retryable notice with Retry, and renders caller labels as text', async () => {
    await mount();
    act(() => shell.deliver('notice:show', { message: 'Save failed', kind: 'error', retryable: true }, 'main'));
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(emitted('notice:retry')).toHaveLength(1);
    expect(screen.queryByRole('alert')).toBeNull();

    const label = '<img src=x onerror=alert(1)>';
    act(() => shell.deliver('rc:state', { prompt: { kind: 'capture', label }, recording: null }, 'main'));
    expect(screen.getByText(`Capture this call with ${label}?`)).toBeInTheDocument();
    expect(document.querySelector('img')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Start' }));
    expect(emitted('rc:answer')).toEqual([true]);
  });

  it('asks "Still on the call?" and answers with keep-listening', async () => {
    await mount();
    act(() => shell.deliver('capture:check-in', { state: 'asking', answerWithinSeconds: 30 }));
    fireEvent.click(screen.getByRole('button', { name: 'Still on the call? Keep listening' }));
    await waitFor(() => expect(calls('capture_keep_listening')).toHaveLength(1));
    act(() => shell.deliver('capture:check-in', { state: 'stopped' }));
    expect(screen.getByRole('alert')).toHaveTextContent(TEXTS.checkInStopped);
  });
});

describe('the position', () => {
  it('moves back to the saved place, clamped into the current screen, on each show', async () => {
    localStorage.setItem('rozeviz.widget.position', '{"x":3000,"y":50}');
    await mount();
    act(() => shell.deliver('widget:geometry', { x: 1672, y: 420, screen_w: 1920, screen_h: 1080, uses_layer_shell: false }));
    await waitFor(() => expect(calls('move_widget')).toEqual([{ x: 1680, y: 50 }]));
  });

  const immediateFrames = () =>
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => {
      cb(0);
      return 1;
    });
  const drag = (element: HTMLElement, dx: number, dy: number) => {
    element.setPointerCapture = () => {};
    element.releasePointerCapture = () => {};
    fireEvent.pointerDown(element, { button: 0, pointerId: 1, screenX: 500, screenY: 500 });
    fireEvent.pointerMove(element, { pointerId: 1, screenX: 500 + dx, screenY: 500 + dy });
    fireEvent.pointerUp(element, { pointerId: 1, screenX: 500 + dx, screenY: 500 + dy });
  };

  it('drags the expanded panel without changing the saved position', async () => {
    immediateFrames();
    localStorage.setItem('rozeviz.widget.position', '{"x":10,"y":20}');
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Show load details' }));
    await waitFor(() => expect(calls('set_widget_bounds')).toHaveLength(1));
    await act(async () => {});
    drag(document.querySelector('.wf-header') as HTMLElement, -100, 50);
    await waitFor(() => expect(calls('move_widget').at(-1)).toEqual({ x: 1420, y: 50 }));
    expect(localStorage.getItem('rozeviz.widget.position')).toBe('{"x":10,"y":20}');
  });

  it('drags by the stage and saves where a collapsed widget was left', async () => {
    immediateFrames();
    await mount();
    const stage = document.querySelector('[data-view="collapsed"]') as HTMLElement;
    stage.setPointerCapture = () => {};
    stage.releasePointerCapture = () => {};
    fireEvent.pointerDown(stage, { button: 0, pointerId: 1, screenX: 1700, screenY: 500 });
    fireEvent.pointerMove(stage, { pointerId: 1, screenX: 1500, screenY: 450 });
    fireEvent.pointerUp(stage, { pointerId: 1, screenX: 1500, screenY: 450 });
    await waitFor(() => expect(calls('move_widget').at(-1)).toEqual({ x: 1472, y: 370 }));
    expect(JSON.parse(localStorage.getItem('rozeviz.widget.position') ?? 'null')).toEqual({ x: 1472, y: 370 });
    // A press on the orb is a click, not a drag.
    fireEvent.pointerDown(mic(), { button: 0, pointerId: 2, screenX: 0, screenY: 0 });
    fireEvent.pointerUp(mic(), { pointerId: 2 });
    expect(calls('move_widget')).toHaveLength(2);
  });
});
