// The setup guide: what the company's admin does once, what each dispatcher does, and how
// to turn it off; the admin part can be copied as a checklist.
import { Icon } from '../../../core/Icon';
import { openRcGuide } from '../../../core/commands';
import { RC_GUIDE_URL } from '../../../core/links';
import { useCopy } from '../../lib/copy';
import { BUTTON_STYLES, SettingsCard } from '../settings/kit';
import { RC_DEFAULTS } from './rcSettings';

interface Step {
  text: string;
  caution?: string;
}

const portal = () => RC_DEFAULTS.developerPortal.replace(/^https?:\/\//, '');

export function adminSteps(): Step[] {
  return [
    { text: `Go to ${portal()} and sign in with your normal RingCentral login.` },
    { text: 'Open Console, then Apps, then Register App, and choose REST API App.' },
    { text: 'Auth: JWT auth flow. Access: Private (only this account).' },
    {
      text: 'Permissions: tick Call Control and WebSocket Subscriptions. Nothing else.',
      caution: 'Not "Webhook Subscriptions". Webhooks need a public web address and will not work.',
    },
    { text: 'Open the Credentials tab, copy the Client ID and Client Secret, and give them to the dispatchers privately.' },
  ];
}

export const ADMIN_NOTE =
  'If Register App is greyed out, your user needs a role with "Developer Portal Access" (Admin Portal, Users, Roles).';

export function guideChecklistText(): string {
  const lines = ['Setting up RingCentral for RozevIZ (once per company)', ''];
  adminSteps().forEach((step, i) => {
    lines.push(`${i + 1}. ${step.text}`);
    if (step.caution) lines.push(`   Careful: ${step.caution}`);
  });
  lines.push('', ADMIN_NOTE);
  return lines.join('\n');
}

function Steps({ steps }: { steps: Step[] }) {
  return (
    <ol className="list-decimal space-y-2 pl-5 text-sm leading-relaxed text-slate-300">
      {steps.map((step) => (
        <li key={step.text}>
          {step.text}
          {step.caution && (
            <p className="mt-1 flex items-start gap-1.5 text-amber-300">
              <Icon name="triangle-alert" className="mt-0.5 h-4 w-4 shrink-0" />
              <span>Careful: {step.caution}</span>
            </p>
          )}
        </li>
      ))}
    </ol>
  );
}

export function RingCentralGuide() {
  const { copy, copied } = useCopy();
  return (
    <div className="space-y-4">
      <SettingsCard
        title="For your RingCentral admin"
        description="Once per company. Send this to whoever manages RingCentral."
        action={
          <button type="button" className={BUTTON_STYLES.secondary} onClick={() => void copy(guideChecklistText())}>
            <Icon name={copied ? 'check' : 'copy'} className="h-4 w-4" />
            {copied ? 'Copied' : 'Copy checklist'}
          </button>
        }
      >
        <Steps steps={adminSteps()} />
        <p className="mt-3 text-xs text-slate-400">{ADMIN_NOTE}</p>
      </SettingsCard>
      <SettingsCard title="For each dispatcher" description="Each person makes their own JWT.">
        <Steps
          steps={[
            { text: `Go to ${portal()}, open your profile (top right), then Credentials, then Create JWT.` },
            { text: 'Restrict it to "Only specific apps" and paste the app\'s Client ID.' },
            { text: 'Give it a long expiry.' },
            { text: 'Copy the JWT. RingCentral shows it only once.' },
            { text: 'Paste the three values (Client ID, Client Secret, JWT) into RozevIZ Settings, RingCentral, and press Connect.' },
          ]}
        />
      </SettingsCard>
      <SettingsCard title="Turning it off">
        <Steps
          steps={[
            { text: 'Press Disconnect in RozevIZ Settings, RingCentral.' },
            { text: 'Delete the JWT in the Developer Console (profile, Credentials). That takes effect at once.' },
          ]}
        />
      </SettingsCard>
      <button
        type="button"
        className="inline-flex items-center gap-1.5 text-sm font-medium text-accent-300 hover:text-accent-200"
        onClick={() => openRcGuide(RC_GUIDE_URL).catch((err) => console.error('Could not open the guide:', err))}
      >
        <Icon name="external-link" className="h-4 w-4" />
        Open the full guide with screenshots
      </button>
    </div>
  );
}
