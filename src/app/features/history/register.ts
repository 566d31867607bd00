// Puts the history and My stats dialogs into the main window's frame, which then offers
// their header buttons. Imported once by the main page's entry, before the first render.
import { fillFrameSlot } from '../../main/frameSlots';
import MyStatsDialog from '../stats/MyStatsDialog';
import LoadHistoryDialog from './LoadHistoryDialog';

fillFrameSlot('LoadHistoryDialog', LoadHistoryDialog);
fillFrameSlot('MyStatsDialog', MyStatsDialog);
