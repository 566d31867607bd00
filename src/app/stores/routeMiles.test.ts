// A save carries the route card's miles only when the answer belongs to the load's places.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { FIELD_KEYS } from '../../core/fields';
import { laneKey } from '../../core/loads';
import type { RozevIZData } from '../../core/records';
import { initialAccountData, useAccountStore } from './accountStore';
import { captureDeps, resetCaptureStoreForTests, setCaptureDeps, useCaptureStore } from './captureStore';

const original = { ...captureDeps };
const saveLoad = vi.fn(async () => ({ id: 'L1', ok: true }));
const fields = {
  ...(Object.fromEntries(FIELD_KEYS.map((k) => [k, ''])) as RozevIZData),
  driver_location: 'Joplin, MO',
  pickup_location: 'Amarillo, TX',
  delivery_location: 'Tulsa, OK',
};

beforeEach(() => {
  resetCaptureStoreForTests();
  saveLoad.mockClear();
  useAccountStore.setState({ ...initialAccountData(), user: { id: 'u1', email: 'ann@example.test' } });
  setCaptureDeps({
    loads: { ...original.loads, saveLoad, fetchLoads: vi.fn(async () => []) } as typeof original.loads,
    client: () => ({}) as never,
  });
});
afterEach(() => {
  setCaptureDeps(original);
  resetCaptureStoreForTests();
});

it.each([
  [laneKey('Joplin, MO', 'Amarillo, TX', 'Tulsa, OK'), { loadedMiles: 370, deadheadMiles: 420 }],
  [laneKey('', 'Amarillo, TX', 'Tulsa, OK'), null],
])('an answer for the lane %j saves the route miles %j', async (lane, routeMiles) => {
  useCaptureStore.setState({ extractedData: fields, routeAnswer: { lane, route: { miles: 370, deadhead: { miles: 420 } } } });
  await useCaptureStore.getState().saveCurrentLoad();
  expect(saveLoad).toHaveBeenCalledWith(expect.anything(), expect.objectContaining({ routeMiles }));
});
