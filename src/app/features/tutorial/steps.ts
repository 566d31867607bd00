// The tutorial's deck. Every text and illustration here is a constant of this file: the
// markup goes into the page as it is, so nothing from outside may ever reach it.
export interface TutorialStep {
  title: string;
  /** May hold <b> markup. */
  sub: string;
  /** May hold <b> markup. */
  points?: string[];
  /** The illustration's markup. */
  visual: string;
}

const MIC_ICON =
  '<svg viewBox="0 0 24 24" width="28" height="28" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><rect x="9" y="2" width="6" height="12" rx="3"/><path d="M5 10a7 7 0 0 0 14 0"/><path d="M12 17v5"/></svg>';

const ORB = `<div class="lf-tut-orb"><span class="lf-tut-orb-ring"></span><span class="lf-tut-orb-core">${MIC_ICON}</span></div>`;

const card = (label: string, value: string, pct: string, low = false) =>
  `<div class="lf-tut-card"><span class="lf-tut-card-label">${label}</span><span class="lf-tut-card-value">${value}</span><span class="lf-tut-pill${low ? ' lf-tut-pill-low' : ''}">${pct}</span></div>`;

const FIELD_CARDS = `<div class="lf-tut-cards">${card('Pickup', 'Dallas, TX', '96%')}${card('Delivery', 'Memphis, TN', '91%')}${card('Rate', '$2,450', '88%')}${card('Weight', '42,000 lbs', '54%', true)}</div>`;

const DRIVER_MESSAGE = `<div class="lf-tut-message"><div class="lf-tut-message-head"><span>Driver-ready message</span><span class="lf-tut-pill">Copy</span></div><pre>Pick up: Live load
Dallas, TX - Tue 8:00 AM - 12:00 PM

Stop 1: Live unload
Memphis, TN - Wed 2:00 PM

Rate: $2,450 · 42,000 lbs</pre></div>`;

const OUTCOME = `<div class="lf-tut-outcome"><p>How did this one go?</p><span class="lf-tut-btn lf-tut-btn-accent">Booked it</span><span class="lf-tut-btn">Didn't get it</span><span class="lf-tut-btn">Not yet — still working it</span></div>`;

const row = (lane: string, badge: string, kind: string) =>
  `<div class="lf-tut-row"><span>${lane}</span><span class="lf-tut-badge lf-tut-badge-${kind}">${badge}</span></div>`;

const HISTORY = `<div class="lf-tut-rows">${row('Dallas, TX → Memphis, TN', 'Booked', 'accent')}${row('Laredo, TX → Atlanta, GA', 'Working', 'blue')}${row('Fresno, CA → Denver, CO', 'Lost', 'grey')}</div>`;

const bar = (label: string, pct: number, amber = false) =>
  `<div class="lf-tut-check"><div class="lf-tut-check-label"><span>${label}</span><span>${pct}%</span></div><div class="lf-tut-check-track"><span class="${amber ? 'lf-tut-amber' : ''}" style="width:${pct}%"></span></div></div>`;

const CALL_CHECKS = `<div class="lf-tut-checks">${bar('Asked for the rate', 92)}${bar('Confirmed the equipment', 78)}${bar('Named the appointment window', 41, true)}</div>`;

const tile = (value: string, label: string) => `<div class="lf-tut-tile"><strong>${value}</strong><span>${label}</span></div>`;
const TEAM = `<div class="lf-tut-tiles">${tile('34', 'Calls this week')}${tile('41%', 'Booked')}${tile('6', 'Dispatchers')}</div>`;

const WIDGET = `<div class="lf-tut-widget"><span class="lf-tut-widget-label lf-tut-top">Load details</span><span class="lf-tut-widget-label lf-tut-left">Settings</span><div class="lf-tut-widget-button">${[10, 18, 24, 14, 10]
  .map((h, i) => `<span style="height:${h}px;animation-delay:${[0, 0.2, 0.4, 0.6, 0][i]}s"></span>`)
  .join('')}</div><span class="lf-tut-widget-label lf-tut-right">Open app</span><span class="lf-tut-widget-label lf-tut-bottom">Close</span></div>`;

export function buildTutorialSteps({ includeAdmin = false }: { includeAdmin?: boolean } = {}): TutorialStep[] {
  const steps: TutorialStep[] = [
    {
      title: 'RozevIZ fills the load during the call',
      sub: 'It listens while you and the broker talk, pulls out pickup, delivery, rate and equipment as they come up, and has the driver message ready by the time you hang up.',
      visual: ORB,
    },
    {
      title: 'Tap the orb when the call starts',
      sub: 'Then run the call the way you always do. You don’t have to repeat anything for RozevIZ or play the call back afterwards.',
      points: [
        '<b>Audio source &amp; options</b> under the orb sets what it hears.',
        'It defaults to your mic plus system audio, so both sides of a RingCentral, Zoom or Teams call reach the transcript.',
        'Pick one side only when you’re on speakerphone in the room, or playing a recorded call back.',
      ],
      visual: ORB,
    },
    {
      title: 'Fields fill in as the broker talks',
      sub: 'RozevIZ re-reads the conversation on every pause, so most of the load is on screen before the call ends.',
      points: [
        'Each card shows how sure the model is. A low number means check that one.',
        'Every card is editable. Fix anything that came out wrong and the message updates with it.',
      ],
      visual: FIELD_CARDS,
    },
    {
      title: 'Copy the message your driver gets',
      sub: 'The load is written out as plain dispatch text. <b>Copy</b> puts it on the clipboard for WhatsApp, SMS or email.',
      visual: DRIVER_MESSAGE,
    },
    {
      title: 'Finishing asks how the call ended',
      sub: 'The load is saved as you capture it, so <b>Finish &amp; start next load</b> only asks the one thing the transcript can’t tell us: did you get it?',
      points: ['Picked the wrong one? Change the outcome later from Load History.'],
      visual: OUTCOME,
    },
    {
      title: 'Find any load again in History',
      sub: '<b>History</b> lists what you booked, what you lost and what you’re still working. Open one to re-read the dispatch or send it to a driver again.',
      visual: HISTORY,
    },
    {
      title: 'See how your calls are going',
      sub: '<b>My stats</b> scores your own calls from your own transcripts: which steps you covered, how your loads ended and why the lost ones got away.',
      points: ['It reads what was covered on the call, never how you sounded.'],
      visual: CALL_CHECKS,
    },
  ];
  if (includeAdmin) {
    steps.push({
      title: 'Run the team from the owner console',
      sub: 'Owners and admins get the same reading across every dispatcher: who is booking, which steps get skipped and what the team is running. Invitations and the sample-data mode live there too.',
      visual: TEAM,
    });
  }
  steps.push({
    title: 'Keep capturing in a smaller window',
    sub: '<b>Floating widget</b> puts an always-on-top mic over your other apps. Tap it to record; hover it for load details, Settings and the app.',
    points: [
      '<b>Show load details</b> opens the route map and every field as it fills.',
      'Drag it anywhere. Use it when your TMS or softphone needs the screen.',
    ],
    visual: WIDGET,
  });
  return steps;
}
