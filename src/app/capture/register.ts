// Puts the capture-and-load store and the capture screen's columns into the main window's
// frame. Imported once by the main page's entry, before the first render.
import { provideCaptureStore } from '../main/captureSeam';
import { fillFrameSlot } from '../main/frameSlots';
import { useCaptureStore } from '../stores/captureStore';
import { CaptureColumn, FieldsColumn, OutcomePrompt } from './CaptureScreen';
import { lazySurface } from '../main/lazySurfaces';

provideCaptureStore(useCaptureStore);
fillFrameSlot('CaptureColumn', CaptureColumn);
fillFrameSlot('FieldsColumn', FieldsColumn);
fillFrameSlot('OutcomePromptDialog', OutcomePrompt);
// The check-in comes twenty minutes into a capture: its code arrives with the preload.
fillFrameSlot('CheckInDialog', lazySurface('checkIn'));
