// Puts the history and My stats dialogs into the main window's frame, which then offers
// their header buttons. Imported once by the main page's entry, before the first render;
// the dialogs' code arrives after the first paint.
import { fillFrameSlot } from '../../main/frameSlots';
import { lazySurface } from '../../main/lazySurfaces';

fillFrameSlot('LoadHistoryDialog', lazySurface('history'));
fillFrameSlot('MyStatsDialog', lazySurface('myStats'));
