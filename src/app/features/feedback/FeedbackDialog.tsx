// The feedback form: three short questions, and, only when the user switches it on, one
// sentence that may be quoted on the website with the credit the user chooses and the
// consent wording they agree to. Answers are sent as typed.
import { useEffect, useId, useState, type ReactNode } from 'react';
import { getAppVersion } from '../../../core/bridge';
import { DialogFrame } from '../../components/DialogFrame';
import { useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import { BUTTON_STYLES, ChoiceGroup, SETTINGS_INPUT, SettingsField, SettingsToggleRow } from '../settings/kit';
import { submitFeedback, type Testimonial } from './api';
import { useFeedbackOfferStore } from './feedbackOfferStore';

export const ANSWER_MAX = 2000;
export const QUOTE_MIN = 10;
export const QUOTE_MAX = 600;
export const NAME_MAX = 80;
export const COMPANY_MAX = 120;

export const CONSENT_TEXT =
  'I agree that the RozevIZ team may show the words above on the RozevIZ website, credited the way I chose here. ' +
  'Nothing is published until the RozevIZ team has reviewed it, and I can withdraw it at any time by writing to ' +
  'hello@rozeviz.app, after which it is taken down.';

export const SEND_FAILED_TEXT = "Couldn't send it. Check your connection and try again; nothing you wrote is lost.";

type Attribution = Testimonial['attribution'];

interface FormFields {
  worked: string;
  failed: string;
  change: string;
  quoteOn: boolean;
  quote: string;
  attribution: Attribution;
  name: string;
  company: string;
  logo: boolean;
}

function freshForm(company: string): FormFields {
  return { worked: '', failed: '', change: '', quoteOn: false, quote: '', attribution: 'anonymous', name: '', company, logo: false };
}

/** The first check that fails with the quote switched on, or null. */
export function quoteProblem(form: FormFields): string | null {
  if (!form.quoteOn) return null;
  if (form.quote.trim().length < QUOTE_MIN) return 'Write a sentence or two to quote.';
  if (form.attribution !== 'anonymous' && form.name.trim() === '') return 'Add the name to show.';
  if (form.attribution === 'name_company' && form.company.trim() === '') return 'Add the company name to show.';
  return null;
}

/** The quote as it is sent: only the credit's own fields, trimmed. */
export function testimonialOf(form: FormFields): Testimonial | null {
  if (!form.quoteOn) return null;
  const testimonial: Testimonial = {
    quote: form.quote.trim(),
    attribution: form.attribution,
    logo_permission: form.attribution === 'name_company' && form.logo,
    consent_text: CONSENT_TEXT,
  };
  if (form.attribution !== 'anonymous') testimonial.display_name = form.name.trim();
  if (form.attribution === 'name_company') testimonial.company_name = form.company.trim();
  return testimonial;
}

function TextArea({ label, value, onChange, max, rows = 3 }: { label: string; value: string; onChange: (v: string) => void; max: number; rows?: number }) {
  const id = useId();
  return (
    <SettingsField id={id} label={label}>
      <textarea
        id={id}
        rows={rows}
        maxLength={max}
        value={value}
        onChange={(e) => onChange(e.target.value.slice(0, max))}
        className={`${SETTINGS_INPUT} resize-y`}
      />
    </SettingsField>
  );
}

function TextField({ label, value, onChange, max, placeholder }: { label: string; value: string; onChange: (v: string) => void; max: number; placeholder?: string }) {
  const id = useId();
  return (
    <SettingsField id={id} label={label}>
      <input
        id={id}
        type="text"
        maxLength={max}
        value={value}
        placeholder={placeholder}
        onChange={(e) => onChange(e.target.value.slice(0, max))}
        className={SETTINGS_INPUT}
      />
    </SettingsField>
  );
}

function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <fieldset className="mt-5 rounded-xl border border-white/[0.08] p-4">
      <legend className="px-1 text-xs font-semibold uppercase tracking-wide text-slate-400">{title}</legend>
      {children}
    </fieldset>
  );
}

export function FeedbackDialog() {
  const open = useUiStore((s) => s.openModal === 'feedback');
  const orgName = useAccountStore((s) => s.membership?.organizations?.name ?? '');
  const [form, setForm] = useState<FormFields>(() => freshForm(orgName));
  const [sending, setSending] = useState(false);
  const [failed, setFailed] = useState(false);
  const [sent, setSent] = useState<{ withQuote: boolean } | null>(null);

  // Every opening starts from an empty form.
  useEffect(() => {
    if (!open) return;
    setForm(freshForm(useAccountStore.getState().membership?.organizations?.name ?? ''));
    setSending(false);
    setFailed(false);
    setSent(null);
  }, [open]);

  const change = (fields: Partial<FormFields>) => setForm((was) => ({ ...was, ...fields }));
  const close = () => useUiStore.getState().closeModal();
  const problem = quoteProblem(form);
  const allBlank = [form.worked, form.failed, form.change].every((answer) => answer.trim() === '');
  const canSend = !allBlank && !problem && !sending;

  const send = async () => {
    if (!canSend) return;
    setSending(true);
    setFailed(false);
    const { source, loadId } = useFeedbackOfferStore.getState().form;
    const testimonial = testimonialOf(form);
    try {
      await submitFeedback({
        worked: form.worked,
        failed: form.failed,
        change: form.change,
        source,
        loadId,
        appVersion: await getAppVersion(),
        testimonial,
      });
      useFeedbackOfferStore.getState().sent(Date.now());
      setSent({ withQuote: testimonial !== null });
    } catch (err) {
      console.error('submitFeedback failed:', err);
      setFailed(true);
    } finally {
      setSending(false);
    }
  };

  if (sent) {
    return (
      <DialogFrame
        open={open}
        onClose={close}
        title="Thank you"
        icon="message-square"
        width="md"
        footer={
          <div className="flex justify-end">
            <button type="button" className={BUTTON_STYLES.primary} onClick={close}>
              Close
            </button>
          </div>
        }
      >
        <p className="text-sm leading-relaxed text-slate-300">
          Got it. We read every one.{sent.withQuote ? ' We will check your quote before anything goes on the website.' : ''}
        </p>
      </DialogFrame>
    );
  }

  return (
    <DialogFrame
      open={open}
      onClose={close}
      title="Send feedback"
      subtitle="What you tell us here goes to the RozevIZ team only."
      icon="message-square"
      width="md"
      footer={
        <div className="flex flex-col items-end gap-1.5">
          {failed ? (
            <p role="alert" className="self-stretch text-sm text-red-300">
              {SEND_FAILED_TEXT}
            </p>
          ) : null}
          <button type="button" className={BUTTON_STYLES.primary} disabled={!canSend} onClick={() => void send()}>
            {sending ? 'Sending…' : 'Send'}
          </button>
          {allBlank ? <p className="text-xs text-slate-400">Answer any one question to send.</p> : null}
        </div>
      }
    >
      <div className="space-y-4">
        <TextArea label="What worked well?" value={form.worked} onChange={(worked) => change({ worked })} max={ANSWER_MAX} />
        <TextArea label="What failed or got in your way?" value={form.failed} onChange={(failed) => change({ failed })} max={ANSWER_MAX} />
        <TextArea label="What would you change?" value={form.change} onChange={(value) => change({ change: value })} max={ANSWER_MAX} />
      </div>
      <Group title="On our website">
        <SettingsToggleRow
          title="You may quote me on the RozevIZ website"
          description="Optional. Your feedback above is sent either way."
          checked={form.quoteOn}
          onChange={(on) =>
            change(on && form.quote === '' ? { quoteOn: on, quote: form.worked.trim().slice(0, QUOTE_MAX) } : { quoteOn: on })
          }
        />
        {form.quoteOn ? (
          <div className="mt-4 space-y-4">
            <TextArea
              label="The words to show, exactly as they would appear"
              value={form.quote}
              onChange={(quote) => change({ quote })}
              max={QUOTE_MAX}
            />
            <div>
              <p className="mb-1.5 text-xs font-medium text-slate-300">Credit it to</p>
              <ChoiceGroup<Attribution>
                label="Credit the quote to"
                value={form.attribution}
                onChange={(attribution) => change({ attribution })}
                options={[
                  { id: 'anonymous', label: 'No name: "A dispatcher"' },
                  { id: 'name', label: 'My name' },
                  { id: 'name_company', label: 'My name and company' },
                ]}
              />
            </div>
            {form.attribution !== 'anonymous' ? (
              <TextField label="Name to show" value={form.name} onChange={(name) => change({ name })} max={NAME_MAX} placeholder="e.g. Maria G." />
            ) : null}
            {form.attribution === 'name_company' ? (
              <>
                <TextField label="Company name to show" value={form.company} onChange={(company) => change({ company })} max={COMPANY_MAX} />
                <SettingsToggleRow title="You may also show our company logo" checked={form.logo} onChange={(logo) => change({ logo })} />
              </>
            ) : null}
            <p className="text-xs leading-relaxed text-slate-400">{CONSENT_TEXT}</p>
            {problem ? (
              <p role="status" className="text-sm text-amber-300">
                {problem}
              </p>
            ) : null}
          </div>
        ) : null}
      </Group>
    </DialogFrame>
  );
}

export default FeedbackDialog;
