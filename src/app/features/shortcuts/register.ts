// Puts the shortcut settings into the settings page's section and the conflict notice
// into the main window's frame. Imported once by the main page's entry.
import { fillFrameSlot } from '../../main/frameSlots';
import { fillSettingsSlot } from '../settings/sections';
import { ShortcutConflictNotice } from './ShortcutConflictNotice';
import { ShortcutSettings } from './ShortcutSettings';

fillSettingsSlot('shortcuts', { Content: ShortcutSettings });
fillFrameSlot('ShortcutConflictNotice', ShortcutConflictNotice);
