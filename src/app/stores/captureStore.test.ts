// The capture store against a fake shell and a fake backend, with fake timers: when
// extraction runs, what it retries, how saves are serialised, and that answers meant for
// one load never land on the next.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FIELD_KEYS } from '../../core/fields';
import type { RozevIZData } from '../../core/records';
import { FunctionError } from '../backend/errors';
import { signOutOfApp } from '../session/session';
import { useAccountStore } from './accountStore';
import { unsavedLoadsKey } from '../../core/storage';
import {
  UNSAVED_LOADS_TEXT,
  captureDeps,
  resetCaptureStoreForTests,
  setCaptureDeps,
  useCaptureStore,
  type WaitingSave,
} from './captureStore';
import { useUiStore } from './uiStore';

const original = { ...captureDeps };

function record(fields: Partial<RozevIZData> = {}): RozevIZData {
  return { ...(Object.fromEntries(FIELD_KEYS.map((k) => [k, ''])) as RozevIZData), ...fields };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (err: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let extract: ReturnType<typeof vi.fn>;
let saveLoad: ReturnType<typeof vi.fn>;
let scoreCall: ReturnType<typeof vi.fn>;
let setLoadOutcome: ReturnType<typeof vi.fn>;
let sendFinishedLoad: ReturnType<typeof vi.fn>;
let fetchLoad: ReturnType<typeof vi.fn>;
let nextId = 0;

const store = () => useCaptureStore.getState();
const answer = (fields: Partial<RozevIZData>) => ({ data: record(fields), confidence: { rate: 0.9 } });

beforeEach(() => {
  vi.useFakeTimers();
  nextId = 0;
  localStorage.clear();
  resetCaptureStoreForTests();
  useUiStore.setState({ notice: null, outcomePrompt: null });
  useAccountStore.setState({ user: { id: 'u1', email: 'ann@example.test' }, membership: null });
  extract = vi.fn(async () => answer({ pickup_location: 'Dallas, TX' }));
  saveLoad = vi.fn(async (_client, input: { loadId: string | null }) => ({ id: input.loadId ?? `L${(nextId += 1)}`, ok: true }));
  scoreCall = vi.fn(async () => ({}));
  setLoadOutcome = vi.fn(async () => true);
  sendFinishedLoad = vi.fn(async () => {});
  fetchLoad = vi.fn(async () => null);
  setCaptureDeps({
    commands: {
      isCaptureRunning: vi.fn(async () => false),
      stopCapture: vi.fn(async () => null),
      startCapture: vi.fn(async () => null),
      listDevices: vi.fn(async () => [{ id: 'mic:0', name: 'Mic', device_type: 'microphone' as const }]),
      resetExtraction: vi.fn(async () => null),
      broadcastLoadFields: vi.fn(async (fields) => fields),
    },
    requestStreamingToken: vi.fn(async () => ({ token: 't', captureId: 'cap1' })),
    extractLoadFields: extract as never,
    scoreCall,
    client: () => ({}) as never,
    loads: {
      ...original.loads,
      saveLoad: saveLoad as never,
      fetchLoads: vi.fn(async () => []),
      fetchLoad: fetchLoad as never,
      setLoadOutcome: setLoadOutcome as never,
      deleteLoad: vi.fn(async () => true),
      markLoadCopied: vi.fn(async () => true),
    },
    emitEvent: vi.fn(async () => {}),
    now: () => Date.now(),
    sendFinishedLoad,
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  resetCaptureStoreForTests();
  setCaptureDeps(original);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function startListening() {
  store().onCaptureState({ running: true, deviceId: 'mic:0', mixSystemAudio: false });
}
const final = (text: string) => store().onTranscriptChunk({ text, is_final: true, confidence: 1, timestamp: 0 });
const flush = () => vi.advanceTimersByTimeAsync(0);

describe('live extraction scheduling', () => {
  it('waits for final text, runs 400 ms after it, and spaces later passes 4000 + 1500 ms apart', async () => {
    startListening();
    store().onTranscriptChunk({ text: 'picks up', is_final: false, confidence: 1, timestamp: 0 });
    await vi.advanceTimersByTimeAsync(1000);
    expect(extract).not.toHaveBeenCalled();

    final('It picks up in Dallas, Texas.');
    await vi.advanceTimersByTimeAsync(399);
    expect(extract).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(extract).toHaveBeenCalledTimes(1);
    expect(extract).toHaveBeenLastCalledWith('It picks up in Dallas, Texas.', null);

    // A chunk right after the first start arms the next pass at start + 4000 + 1500.
    final('Delivers to Atlanta.');
    await vi.advanceTimersByTimeAsync(5499);
    expect(extract).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(extract).toHaveBeenCalledTimes(2);
    expect(store().extractedData?.pickup_location).toBe('Dallas, TX');
    expect(store().status).toBe('listening');
  });

  it('after a slow pass, arms the next one 1500 ms after arming, and never overlaps', async () => {
    startListening();
    const slow = deferred<ReturnType<typeof answer>>();
    extract.mockImplementationOnce(() => slow.promise);
    final('one');
    await vi.advanceTimersByTimeAsync(400);
    expect(extract).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(5000);
    slow.resolve(answer({ rate: '$900' }));
    await flush();
    final('two');
    await vi.advanceTimersByTimeAsync(1499);
    expect(extract).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(extract).toHaveBeenCalledTimes(2);
  });
});

describe('a long transcript', () => {
  // The longest string any whole-string reading (trimming, splitting, matching, slicing,
  // serialising) was given while `run` ran.
  function longestRead(run: () => void): number {
    let longest = 0;
    const note = (n: number) => {
      longest = Math.max(longest, n);
    };
    const methods = ['trim', 'trimStart', 'trimEnd', 'split', 'replace', 'match', 'matchAll', 'slice', 'substring', 'indexOf', 'includes', 'charCodeAt', 'at'] as const;
    const spies = methods.map((name) => {
      const own = String.prototype[name] as (...args: unknown[]) => unknown;
      return vi.spyOn(String.prototype, name).mockImplementation(function (this: string, ...args: unknown[]) {
        note(this.length);
        return own.apply(this, args);
      } as never);
    });
    const stringify = JSON.stringify;
    spies.push(
      vi.spyOn(JSON, 'stringify').mockImplementation(((...args: Parameters<typeof JSON.stringify>) => {
        const out = stringify(...args);
        note(out?.length ?? 0);
        return out;
      }) as never),
    );
    try {
      run();
    } finally {
      for (const spy of spies) spy.mockRestore();
    }
    return longest;
  }

  it('costs each later result only the text it brings, however long the transcript or one word in it', () => {
    startListening();
    const word = 'x'.repeat(1_000_000);
    final(`pickup in Dallas ${word}`);
    const interim = (text: string) => store().onTranscriptChunk({ text, is_final: false, confidence: 1, timestamp: 0 });
    const longest = longestRead(() => {
      for (let i = 0; i < 30; i += 1) {
        interim(`said ${i}`);
        final(`said ${i} `);
      }
    });
    expect(longest).toBeLessThan(100);
    const said = Array.from({ length: 30 }, (_, i) => `said ${i}`).join(' ');
    // Compared as a truth: a failure must not print a megabyte.
    expect(store().accumulatedTranscript === `pickup in Dallas ${word} ${said}`).toBe(true);
    expect(store().transcriptWords.slice(-2)).toEqual(['said', '29']);
  });

  it('is joined by one space and trimmed, whichever text it grows from', () => {
    const joined = (texts: string[], from = '') => texts.reduce((acc, t) => (t.trim() ? `${acc} ${t}`.trim() : acc), from);
    const cases: [string, string | null, string[]][] = [
      ['from the chunks', null, ['  one ', ' two\t', '   ', 'three\n']],
      ["from the service's own text", '  its own text ', [' and more ', 'end']],
      ['from an opened text that is blank', ' \n ', ['first', ' second ']],
    ];
    for (const [what, from, texts] of cases) {
      startListening();
      if (from !== null) store().onTranscriptComplete(from);
      for (const t of texts) final(t);
      expect(store().accumulatedTranscript, what).toBe(joined(texts, from ?? ''));
    }
  });
});

describe('final extraction', () => {
  async function stopWith(text: string) {
    startListening();
    useCaptureStore.setState({ extractedData: record({ rate: '$1' }) });
    store().onCaptureState({ running: false });
    store().onTranscriptComplete(text);
  }

  it.each([
    ['a 503 is asked again once, after 1500 ms', 503, 2, undefined],
    ['a 400 is not asked again', 400, 1, "Couldn't read the load. Your transcript is kept."],
  ])('%s', async (_what, status, calls, notice) => {
    extract.mockRejectedValueOnce(new FunctionError('busy', status));
    await stopWith('the whole call');
    await vi.advanceTimersByTimeAsync(1499);
    expect(extract).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(extract).toHaveBeenCalledTimes(calls);
    expect(useUiStore.getState().notice?.message).toBe(notice);
    if (notice) expect(useUiStore.getState().notice?.action?.label).toBe('Retry');
  });

  it('never retries a live pass, and shows nothing for it', async () => {
    extract.mockRejectedValue(new FunctionError('busy', 503));
    startListening();
    final('text');
    await vi.advanceTimersByTimeAsync(3000);
    expect(extract).toHaveBeenCalledTimes(1);
    expect(useUiStore.getState().notice).toBeNull();
  });

  it('ignores a completion that arrives after the form was reset', async () => {
    startListening();
    useCaptureStore.setState({ extractedData: record({ rate: '$1' }) });
    store().onCaptureState({ running: false });
    store().resetForm();
    store().onTranscriptComplete('late text');
    await vi.advanceTimersByTimeAsync(2000);
    expect(extract).not.toHaveBeenCalled();
    expect(store().accumulatedTranscript).toBe('');
  });

  it('keeps a late completion of the previous capture out of the next one', async () => {
    startListening();
    final('first call');
    store().onCaptureState({ running: false });
    startListening();
    final('second call');
    store().onTranscriptComplete('first call, as the service heard it');
    expect(store().accumulatedTranscript).toBe('second call');
    // The running capture's own completion (the service ended its stream) still counts.
    store().onTranscriptComplete('second call, whole');
    expect(store().accumulatedTranscript).toBe('second call, whole');
    store().onCaptureState({ running: false });
    store().onTranscriptComplete('a stray text');
    expect(store().accumulatedTranscript).toBe('a stray text');
  });

  // A capture that ends with capture:error sends no completion; counting one for it would
  // swallow the next capture's own completion for the rest of the page's life.
  it('counts no completion for a capture that failed, nor for a stopped one that failed later', async () => {
    for (const ending of ['failed at start', 'failed while draining'] as const) {
      resetCaptureStoreForTests();
      startListening();
      if (ending === 'failed at start') {
        store().onCaptureError('Deepgram connect failed: Connection refused');
        store().onCaptureState({ running: false });
      } else {
        store().onCaptureState({ running: false }); // the stop
        startListening();
        store().onCaptureError('That microphone is no longer available'); // the stopped one's end
        store().onAudioLevel({ source: 'system', bars: [] }); // the running capture goes on
        store().onCaptureState({ running: false });
        store().onTranscriptComplete('second call');
      }
      startListening();
      final('third call');
      // The service ends this capture itself: its final text replaces the transcript.
      store().onCaptureError('transcription stream closed mid-capture');
      store().onTranscriptComplete('third call, whole');
      store().onCaptureState({ running: false });
      expect(store().accumulatedTranscript, ending).toBe('third call, whole');
    }
  });

  it('does not ask again for the transcript it last applied; hands the load on instead', async () => {
    startListening();
    final('same text');
    await vi.advanceTimersByTimeAsync(400);
    store().onCaptureState({ running: false });
    store().onTranscriptComplete('same text');
    await flush();
    expect(extract).toHaveBeenCalledTimes(1);
    expect(sendFinishedLoad).toHaveBeenCalledWith('L1');
  });
});

describe('saving', () => {
  it('two quick saves of a new load make one insert and one update', async () => {
    useCaptureStore.setState({ extractedData: record({ rate: '$1' }) });
    await Promise.all([store().saveCurrentLoad(), store().saveCurrentLoad()]);
    expect(saveLoad.mock.calls.map((c) => c[1].loadId)).toEqual([null, 'L1']);
    expect(store().currentLoadId).toBe('L1');
    expect(store().saveStatus).toBe('saved');
  });

  it('a failed update is not "saved", sets no outcome and asks for no scoring', async () => {
    useCaptureStore.setState({ extractedData: record(), currentLoadId: 'L9' });
    saveLoad.mockResolvedValueOnce({ id: 'L9', ok: false });
    await store().saveCurrentLoad({ outcome: 'booked' });
    expect(store().saveStatus).toBe('error');
    expect(store().currentLoadOutcome).toBe('pending');
    expect(scoreCall).not.toHaveBeenCalled();
  });

  it('the next save after a failed first insert inserts again', async () => {
    useCaptureStore.setState({ extractedData: record() });
    saveLoad.mockResolvedValueOnce({ id: null, ok: false });
    await store().saveCurrentLoad();
    expect(store().currentLoadId).toBeNull();
    await store().saveCurrentLoad();
    expect(saveLoad.mock.calls.map((c) => c[1].loadId)).toEqual([null, null]);
    expect(store().currentLoadId).toBe('L1');
  });

  it.each([
    ['booked', 1],
    ['lost', 1],
    ['pending', 0],
  ])('an outcome of %s asks for scoring %i time(s)', async (outcome, times) => {
    useCaptureStore.setState({ extractedData: record(), currentLoadId: 'L3' });
    await store().saveCurrentLoad({ outcome: outcome as 'booked' });
    await store().changeLoadOutcome('L3', outcome);
    expect(scoreCall).toHaveBeenCalledTimes(times * 2);
  });

  it('autosaves 1200 ms after the last edit, only a load that has an id', async () => {
    useCaptureStore.setState({ extractedData: record() });
    store().setFieldValue('rate', '$5');
    await vi.advanceTimersByTimeAsync(2000);
    expect(saveLoad).not.toHaveBeenCalled();
    useCaptureStore.setState({ currentLoadId: 'L4' });
    store().setFieldValue('rate', '$6');
    await vi.advanceTimersByTimeAsync(1000);
    store().setFieldValue('rate', '$7');
    await vi.advanceTimersByTimeAsync(1199);
    expect(saveLoad).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(saveLoad).toHaveBeenCalledTimes(1);
    expect(saveLoad.mock.calls[0]![1].fields.rate).toBe('$7');
  });
});

describe('saves the backend has not taken', () => {
  const down = { id: null, ok: false };
  const waitingInStorage = (): WaitingSave[] => JSON.parse(localStorage.getItem(unsavedLoadsKey('u1')) ?? '[]');
  const saveInputs = () => saveLoad.mock.calls.map((c) => c[1]);

  // The backend is unreachable: every save fails until `backendBack` is called.
  let reachable = true;
  beforeEach(() => {
    reachable = true;
    saveLoad.mockImplementation(async (_client, input: { loadId: string | null }) =>
      reachable ? { id: input.loadId ?? `L${(nextId += 1)}`, ok: true } : { id: input.loadId, ok: false },
    );
  });

  it('a finished load whose save fails is kept (in storage too) and saved again whole, with its outcome, on the timer; the next call starts meanwhile', async () => {
    useCaptureStore.setState({
      status: 'done',
      currentLoadId: 'L1',
      extractedData: record({ commodity: 'Frozen chicken breasts' }),
      accumulatedTranscript: 'the call, PO 4471 at its end',
    });
    reachable = false;
    await store().newLoad(async () => 'booked');
    expect(store()).toMatchObject({ extractedData: null, currentLoadId: null, unsavedLoads: 1 });
    expect(sendFinishedLoad).not.toHaveBeenCalled();
    expect(useUiStore.getState().notice).toMatchObject({ id: 'save', message: UNSAVED_LOADS_TEXT(1), action: { label: 'Retry' } });
    expect(waitingInStorage()).toEqual([
      expect.objectContaining({ loadId: 'L1', outcome: 'booked', transcript: 'the call, PO 4471 at its end' }),
    ]);

    // The next call goes on while the first load waits.
    startListening();
    expect(store().status).toBe('listening');

    await vi.advanceTimersByTimeAsync(5000); // still down: the next try comes 10 s later
    const tries = saveLoad.mock.calls.length;
    reachable = true;
    await vi.advanceTimersByTimeAsync(9999);
    expect(saveLoad).toHaveBeenCalledTimes(tries);
    await vi.advanceTimersByTimeAsync(1);
    expect(saveInputs().at(-1)).toMatchObject({
      loadId: 'L1',
      extra: { outcome: 'booked' },
      transcript: 'the call, PO 4471 at its end',
      fields: expect.objectContaining({ commodity: 'Frozen chicken breasts' }),
    });
    expect(scoreCall).toHaveBeenCalledWith('L1');
    expect(store().unsavedLoads).toBe(0);
    expect(localStorage.getItem(unsavedLoadsKey('u1'))).toBeNull();
    expect(useUiStore.getState().notice).toBeNull();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(saveInputs().filter((input) => input.loadId === 'L1')).toHaveLength(tries + 1);
  });

  it('a new load is sent again under the key it was first sent with, so an insert that landed unanswered is not added twice', async () => {
    reachable = false;
    startListening();
    final('Picks up in Dallas.');
    await vi.advanceTimersByTimeAsync(400);
    expect(store().saveStatus).toBe('error');
    expect(store().currentLoadId).toBeNull();
    reachable = true;
    await store().retrySaves();
    const [first, second] = saveInputs();
    expect(first).toMatchObject({ loadId: null, clientKey: expect.any(String) });
    expect(second).toMatchObject({ loadId: null, clientKey: first.clientKey });
    expect(store()).toMatchObject({ currentLoadId: 'L1', saveStatus: 'saved' });

    // The next load has a key of its own.
    store().onCaptureState({ running: false });
    startListening();
    final('Picks up in Tulsa.');
    await vi.advanceTimersByTimeAsync(400);
    expect(saveInputs().at(-1)).toMatchObject({ loadId: null, clientKey: expect.not.stringMatching(first.clientKey) });
  });

  it('a restart keeps them: the signed-in user\'s waiting loads are sent at once, nobody else\'s', async () => {
    const entry = (userId: string, key: string): WaitingSave => ({
      key, clientKey: key, loadId: null, userId, orgId: null, fields: record({ rate: '$900' }), confidence: {},
      transcript: `call ${key}`, outcome: 'lost', routeMiles: null, callContext: null,
    });
    localStorage.setItem(unsavedLoadsKey('u1'), JSON.stringify([entry('u1', 'k1'), entry('u2', 'k2'), { key: 'broken' }]));
    localStorage.setItem(unsavedLoadsKey('u2'), JSON.stringify([entry('u2', 'k3')]));
    useAccountStore.setState({ user: null });
    useAccountStore.setState({ user: { id: 'u1', email: 'ann@example.test' } });
    await flush();
    expect(saveInputs()).toEqual([expect.objectContaining({ clientKey: 'k1', transcript: 'call k1', extra: { outcome: 'lost' } })]);
    expect(localStorage.getItem(unsavedLoadsKey('u1'))).toBeNull();
    expect(localStorage.getItem(unsavedLoadsKey('u2'))).not.toBeNull();
  });

  it('Retry, and any answer of the backend, send the waiting loads without waiting for the timer', async () => {
    useCaptureStore.setState({ status: 'done', currentLoadId: 'L1', extractedData: record({ rate: '$1' }), selectedDeviceId: 'mic:0' });
    reachable = false;
    await store().newLoad(async () => 'lost');
    reachable = true;
    useUiStore.getState().notice!.action!.run();
    await flush();
    expect(saveInputs().at(-1)).toMatchObject({ loadId: 'L1', extra: { outcome: 'lost' } });
    expect(store().unsavedLoads).toBe(0);

    useCaptureStore.setState({ status: 'done', currentLoadId: 'L2', extractedData: record({ rate: '$2' }) });
    reachable = false;
    await store().newLoad(async () => 'booked');
    const tries = saveLoad.mock.calls.length;
    reachable = true;
    await store().toggleCapture(); // the speech token came back: the backend is there again
    await flush();
    expect(saveLoad).toHaveBeenCalledTimes(tries + 1);
    expect(saveInputs().at(-1)).toMatchObject({ loadId: 'L2', extra: { outcome: 'booked' } });
  });

  it('a waiting load opened from the history shows what waits, not its older row, and its outcome changed there is not put back', async () => {
    useCaptureStore.setState({ status: 'done', currentLoadId: 'L1', extractedData: record({ rate: '$2,100' }), accumulatedTranscript: 'whole call' });
    reachable = false;
    await store().newLoad(async () => 'booked');
    fetchLoad.mockResolvedValue({ id: 'L1', rate: '$1', transcript: 'half', outcome: 'pending' });
    await store().openLoad('L1');
    expect(store()).toMatchObject({ accumulatedTranscript: 'whole call', currentLoadOutcome: 'booked', saveStatus: 'error' });
    expect(store().extractedData?.rate).toBe('$2,100');
    reachable = true;
    await store().changeLoadOutcome('L1', 'lost');
    await store().retrySaves();
    expect(saveInputs().at(-1)).toMatchObject({ loadId: 'L1', transcript: 'whole call', extra: { outcome: 'lost' } });
    expect(store()).toMatchObject({ saveStatus: 'saved', unsavedLoads: 0 });
  });

  it('a deleted load is not sent again', async () => {
    setCaptureDeps({ confirm: () => true });
    useCaptureStore.setState({ status: 'done', currentLoadId: 'L1', extractedData: record({ rate: '$1' }) });
    reachable = false;
    await store().saveCurrentLoad();
    await store().removeLoad('L1');
    reachable = true;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(saveLoad).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(unsavedLoadsKey('u1'))).toBeNull();
  });
});

describe('the dispatcher\'s edits', () => {
  it('keep their value over later live and final passes until the dispatcher empties the field; the next load starts clean', async () => {
    extract.mockResolvedValue(answer({ commodity: 'Frozen chicken', rate: '$900' }));
    startListening();
    final('It is frozen chicken.');
    await vi.advanceTimersByTimeAsync(400);
    store().setFieldValue('commodity', 'Frozen chicken breasts');
    final('Rate is 900.');
    await vi.advanceTimersByTimeAsync(5500);
    expect(extract).toHaveBeenCalledTimes(2);
    expect(store().extractedData).toMatchObject({ commodity: 'Frozen chicken breasts', rate: '$900' });
    expect(saveLoad.mock.calls.at(-1)![1].fields.commodity).toBe('Frozen chicken breasts');

    // The final pass after the stop keeps it too.
    store().onCaptureState({ running: false });
    store().onTranscriptComplete('It is frozen chicken. Rate is 900. Thanks.');
    await flush();
    expect(extract).toHaveBeenCalledTimes(3);
    expect(store().extractedData?.commodity).toBe('Frozen chicken breasts');

    // Emptied, the field is the extraction's again.
    store().setFieldValue('commodity', ' ');
    store().onTranscriptComplete('It is frozen chicken. Rate is 900. Thanks, bye.');
    useCaptureStore.setState({ status: 'done' });
    await store().handleExtract();
    expect(store().extractedData?.commodity).toBe('Frozen chicken');

    store().setFieldValue('commodity', 'Chicken');
    startListening();
    final('Paper rolls.');
    await vi.advanceTimersByTimeAsync(400);
    expect(store().extractedData?.commodity).toBe('Frozen chicken');
  });
});

describe('what the screen shows is saved', () => {
  const lastSave = () => saveLoad.mock.calls.at(-1)![1];

  it.each([
    ['the audio side failed', ['error']],
    ['the speech service ended the stream (completion while capturing)', ['error', 'complete']],
  ] as const)('a capture that ends because %s: its due live pass runs over the whole transcript, and the record is saved', async (_what, events) => {
    for (const extraction of ['answers', 'fails'] as const) {
      resetCaptureStoreForTests();
      nextId = 0;
      saveLoad.mockClear();
      extract.mockReset();
      extract.mockResolvedValueOnce(answer({ pickup_location: 'Dallas, TX' }));
      if (extraction === 'answers') extract.mockResolvedValueOnce(answer({ pickup_location: 'Dallas, TX', rate: '$2,100' }));
      else extract.mockRejectedValueOnce(new FunctionError('busy', 503));
      startListening();
      final('Picks up in Dallas.');
      await vi.advanceTimersByTimeAsync(400);
      final('Rate is 2100, PO 4471.');
      store().onCaptureError('transcription stream closed mid-capture');
      let whole = 'Picks up in Dallas. Rate is 2100, PO 4471.';
      if ((events as readonly string[]).includes('complete')) {
        whole = 'Picks up in Dallas. Rate is 2100, PO 4471. Bye.';
        store().onTranscriptComplete(whole);
      }
      store().onCaptureState({ running: false });
      await flush();
      expect(extract, extraction).toHaveBeenLastCalledWith(whole, null);
      expect(lastSave(), extraction).toMatchObject({ loadId: 'L1', transcript: whole });
      if (extraction === 'answers') expect(lastSave().fields.rate).toBe('$2,100');
      expect(store().saveStatus, extraction).toBe('saved');
      expect(store().accumulatedTranscript).toBe(whole);
    }
  });

  it('a stop whose final pass fails still saves the whole transcript', async () => {
    startListening();
    final('Picks up in Dallas.');
    await vi.advanceTimersByTimeAsync(400);
    extract.mockRejectedValue(new FunctionError('bad', 400));
    store().onCaptureState({ running: false });
    store().onTranscriptComplete('Picks up in Dallas. PO 4471.');
    await flush();
    expect(useUiStore.getState().notice?.id).toBe('extract');
    expect(lastSave()).toMatchObject({ loadId: 'L1', transcript: 'Picks up in Dallas. PO 4471.' });
    expect(store().saveStatus).toBe('saved');
  });

  it('the next call, started without an outcome, saves the whole finished record before the form empties', async () => {
    startListening();
    final('Picks up in Dallas.');
    await vi.advanceTimersByTimeAsync(400);
    store().onCaptureState({ running: false });
    useCaptureStore.setState({ selectedDeviceId: 'mic:0', accumulatedTranscript: 'Picks up in Dallas. PO 4471.' });
    const starting = store().toggleCapture({ askOutcome: true });
    await flush();
    useUiStore.getState().answerOutcome('pending');
    await starting;
    await flush();
    expect(lastSave()).toMatchObject({ loadId: 'L1', transcript: 'Picks up in Dallas. PO 4471.', extra: null });
    expect(store().extractedData).toBeNull();
  });
});

describe('switching loads', () => {
  const savedRow = { id: 'OPEN', rate: '$2,000', pickup_location: 'Reno, NV', transcript: 'old call', outcome: 'booked' };

  it('an extraction answer that arrives after the switch is neither merged nor saved', async () => {
    fetchLoad.mockResolvedValue(savedRow);
    const slow = deferred<ReturnType<typeof answer>>();
    extract.mockImplementationOnce(() => slow.promise);
    startListening();
    final('live text');
    await vi.advanceTimersByTimeAsync(400);
    store().onCaptureState({ running: false });
    await store().openLoad('OPEN');
    slow.resolve(answer({ pickup_location: 'Late, TX' }));
    await flush();
    expect(store().extractedData?.pickup_location).toBe('Reno, NV');
    expect(saveLoad).not.toHaveBeenCalled();
  });

  it('a first insert that comes back after the switch does not give its id to the new load', async () => {
    const slow = deferred<{ id: string; ok: boolean }>();
    saveLoad.mockImplementationOnce(() => slow.promise);
    useCaptureStore.setState({ extractedData: record({ rate: '$1' }) });
    const saving = store().saveCurrentLoad();
    await flush();
    expect(saveLoad).toHaveBeenCalledTimes(1);
    startListening();
    slow.resolve({ id: 'OLD', ok: true });
    await saving;
    expect(store().currentLoadId).toBeNull();
    expect(store().saveStatus).toBe('idle');
  });

  it('saves a pending edit, under its own id, before another load is opened', async () => {
    fetchLoad.mockResolvedValue(savedRow);
    useCaptureStore.setState({ extractedData: record({ rate: '$1' }), currentLoadId: 'L5', status: 'done' });
    store().setFieldValue('rate', '$2');
    await store().openLoad('OPEN');
    await flush();
    expect(saveLoad).toHaveBeenCalledTimes(1);
    expect(saveLoad.mock.calls[0]![1]).toMatchObject({ loadId: 'L5', fields: expect.objectContaining({ rate: '$2' }) });
    await vi.advanceTimersByTimeAsync(5000);
    expect(saveLoad).toHaveBeenCalledTimes(1);
    expect(store().currentLoadId).toBe('OPEN');
  });
});

describe('starting', () => {
  it('asks how the last call ended; "booked" is saved with the whole load and scored, then the capture starts', async () => {
    useCaptureStore.setState({
      selectedDeviceId: 'mic:0',
      status: 'done',
      currentLoadId: 'L7',
      extractedData: record({ pickup_location: 'Dallas, TX', delivery_location: 'Atlanta, GA' }),
      accumulatedTranscript: 'the whole call, its end included',
    });
    const starting = store().toggleCapture({ askOutcome: true });
    await flush();
    expect(useUiStore.getState().outcomePrompt).toEqual({ lane: 'Dallas, TX → Atlanta, GA', note: 'Close it out before the next call.' });
    // Presses while the question is open are ignored.
    await store().toggleCapture({ askOutcome: true });
    useUiStore.getState().answerOutcome('booked');
    await starting;
    await flush();
    expect(saveLoad.mock.calls.at(-1)![1]).toMatchObject({
      loadId: 'L7',
      extra: { outcome: 'booked' },
      transcript: 'the whole call, its end included',
      fields: expect.objectContaining({ pickup_location: 'Dallas, TX' }),
    });
    expect(scoreCall).toHaveBeenCalledWith('L7');
    expect(captureDeps.commands.startCapture).toHaveBeenCalledWith({ deviceId: 'mic:0', mixSystemAudio: false, deepgramToken: 't', captureId: 'cap1' });
    expect(store().status).toBe('connecting');
    expect(store().captureStarting).toBe(true);
  });

  it('a second outcome question answers the first "pending": nothing is recorded for it', async () => {
    useCaptureStore.setState({ selectedDeviceId: 'mic:0', status: 'done', currentLoadId: 'L7', extractedData: record() });
    const starting = store().toggleCapture({ askOutcome: true });
    await flush();
    const second = useUiStore.getState().askLoadOutcome('Other lane');
    await starting;
    expect(setLoadOutcome).not.toHaveBeenCalled();
    expect(captureDeps.commands.startCapture).toHaveBeenCalledTimes(1);
    useUiStore.getState().answerOutcome('lost');
    expect(await second).toBe('lost');
  });

  it('releases the start lock after 20 s without capture:state', async () => {
    useCaptureStore.setState({ selectedDeviceId: 'mic:0' });
    await store().toggleCapture();
    await vi.advanceTimersByTimeAsync(19999);
    expect(store().captureStarting).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(store()).toMatchObject({ captureStarting: false, status: 'idle' });
  });

  it('a failed token request shows why and leaves the store idle', async () => {
    setCaptureDeps({ requestStreamingToken: vi.fn(async () => Promise.reject(new FunctionError('Please sign in again.', 401))) });
    useCaptureStore.setState({ selectedDeviceId: 'mic:0' });
    await store().toggleCapture();
    expect(useUiStore.getState().notice?.message).toBe("Couldn't start recording. Please sign in again.");
    expect(store()).toMatchObject({ captureStarting: false, status: 'idle' });
  });

  it('a capture that starts takes its stale capture notice away, and only that one', async () => {
    store().onCaptureError('device unplugged');
    expect(useUiStore.getState().notice?.id).toBe('capture');
    startListening();
    expect(useUiStore.getState().notice).toBeNull();

    useUiStore.getState().showNotice({ kind: 'error', id: 'copy', message: "Couldn't copy." });
    startListening();
    expect(useUiStore.getState().notice?.id).toBe('copy');
  });

  it('a capture started from the widget is neither tagged with nor saved under the call of this page\'s last capture', async () => {
    const call = { captureId: 'cap1', sessionId: 's-1', phone: '+12145550100', name: 'Ana', direction: 'inbound' as const };
    useCaptureStore.setState({ selectedDeviceId: 'mic:0' });
    await store().toggleCapture();
    startListening();
    store().setCallContext(call);
    final('Picks up in Dallas.');
    await vi.advanceTimersByTimeAsync(400);
    expect(extract).toHaveBeenLastCalledWith('Picks up in Dallas.', 'cap1');
    await store().saveCurrentLoad();
    expect(saveLoad.mock.calls.at(-1)![1].callContext).toEqual(call);
    // The call ends; the next capture comes from the widget, and a second running report of it changes nothing.
    store().onCaptureState({ running: false });
    const before = saveLoad.mock.calls.length;
    startListening();
    startListening();
    final('Picks up in Tulsa.');
    await vi.advanceTimersByTimeAsync(400);
    expect(extract).toHaveBeenLastCalledWith('Picks up in Tulsa.', null);
    await store().saveCurrentLoad();
    const later = saveLoad.mock.calls.slice(before).map((c) => c[1]);
    expect(later.map((input) => input.fields.pickup_location)).toContain('Dallas, TX');
    expect(later.every((input) => input.loadId !== 'L1' && input.callContext === null)).toBe(true);
  });

  it('a sign-out during a start: before the token answers nothing starts; after, the capture is stopped as it comes up', async () => {
    const token = deferred<{ token: string; captureId: string }>();
    setCaptureDeps({ requestStreamingToken: vi.fn(() => token.promise) });
    useCaptureStore.setState({ selectedDeviceId: 'mic:0' });
    const starting = store().toggleCapture();
    await flush();
    await store().releaseForSignOut();
    token.resolve({ token: 't', captureId: 'cap1' });
    await starting;
    expect(captureDeps.commands.startCapture).not.toHaveBeenCalled();
    expect(store()).toMatchObject({ captureStarting: false, isCapturing: false, status: 'idle' });

    setCaptureDeps({ requestStreamingToken: vi.fn(async () => ({ token: 't', captureId: 'cap2' })) });
    await store().toggleCapture();
    expect(captureDeps.commands.startCapture).toHaveBeenCalledTimes(1);
    await store().releaseForSignOut();
    startListening();
    expect(captureDeps.commands.stopCapture).toHaveBeenCalledTimes(1);
    expect(store()).toMatchObject({ captureStarting: false, isCapturing: false });
    // The next capture, started after that, listens as usual.
    store().onCaptureState({ running: false });
    await store().toggleCapture();
    startListening();
    expect(store()).toMatchObject({ isCapturing: true, status: 'listening' });
  });

  it('a call answered while the sign-out runs starts nothing', async () => {
    const backend = deferred<void>();
    useAccountStore.setState({ signOut: vi.fn(() => backend.promise) } as never);
    useCaptureStore.setState({ selectedDeviceId: 'mic:0' });
    const leaving = signOutOfApp();
    await flush();
    await store().toggleCapture();
    expect(captureDeps.requestStreamingToken).not.toHaveBeenCalled();
    expect(store().captureStarting).toBe(false);
    backend.resolve();
    await leaving;
  });

  it('the stop of a cleared leftover capture does not end the new start', async () => {
    setCaptureDeps({ commands: { ...captureDeps.commands, isCaptureRunning: vi.fn(async () => true) } });
    useCaptureStore.setState({ selectedDeviceId: 'mic:0' });
    await store().toggleCapture();
    store().onCaptureState({ running: false });
    expect(store().captureStarting).toBe(true);
    startListening();
    expect(store().status).toBe('listening');
  });
});
