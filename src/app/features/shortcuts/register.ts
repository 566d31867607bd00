// Puts the shortcut settings into the settings page's section and the conflict notice
// into the main window's frame. Imported once by the main page's entry. Neither is on the
// first screen: their code, and the settings table itself, arrive after the page has loaded.
import { fillFrameSlot } from '../../main/frameSlots';
import { lazySurface } from '../../main/lazySurfaces';
import { offerSettingsSection } from '../settings/sectionOffers';

offerSettingsSection('shortcuts', { Content: lazySurface('shortcutSettings') });
fillFrameSlot('ShortcutConflictNotice', lazySurface('shortcutConflicts'));
