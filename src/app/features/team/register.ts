// Puts the team console, the invitation banner and the Organization dialog into the main
// window's frame (the settings table places the Organization section itself), which then offers their doors ("Admin console" in the account
// menu). Imported once by the main page's entry; none of them is on the first screen:
// their code, and the settings table itself, arrive after the first paint.
import { fillFrameSlot } from '../../main/frameSlots';
import { lazySurface } from '../../main/lazySurfaces';

fillFrameSlot('AdminConsole', lazySurface('adminConsole'));
fillFrameSlot('TeamInvitationBanner', lazySurface('invitationBanner'));
fillFrameSlot('OrganizationDialog', lazySurface('organizationDialog'));
