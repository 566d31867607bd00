// The rule by which a finished load goes to the dispatcher's chat: no capture runs and the
// current load has a field that is not blank. The capture store calls it as the load
// becomes final, so it is read at once, before the next load replaces this one.
import { useCaptureStore } from '../../stores/captureStore';

export function finishedLoadToSend(): boolean {
  const { isCapturing, extractedData } = useCaptureStore.getState();
  if (isCapturing || !extractedData) return false;
  return Object.values(extractedData).some((value) => typeof value === 'string' && value.trim() !== '');
}
