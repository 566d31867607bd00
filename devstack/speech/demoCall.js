// A short broker call for `make run`: with DEVSTACK_SPEECH_DEMO=1 and no script posted,
// every listen session plays it back as interim and final results, one utterance per
// ~1.5 s of audio received, so the capture screen fills in while the microphone runs.
// The texts are written as the service punctuates them with numerals on.

export const DEMO_CALL = Object.freeze([
  'Hi, this is Sarah with Redline Dispatch, calling about your load out of Dallas.',
  'Sure, thanks for calling. That one picks up in Dallas, Texas on Thursday, June 12th at 8 AM. It is a live load.',
  'Okay. And where does it deliver?',
  'It delivers to Atlanta, Georgia on Friday, June 13th at 2 PM, live unload.',
  'What equipment do you need on it?',
  "53 foot dry van. It's 42,000 pounds of canned goods.",
  'How many miles is that run?',
  "It's 781 miles.",
  'And what are you paying on it?',
  'I can do $2,150 all in.',
  "My truck is empty in Fort Worth, Texas, so it's about 35 miles of deadhead. Could you do 2,300?",
  "Sorry, I can't go higher. $2,150 is the best I have.",
  "Okay, we'll take it at $2,150.",
  'Great. No lumper on this one, and detention pays $50 an hour after 2 hours.',
  'Sounds good. My MC number is 123456. Send the rate confirmation over to dispatch.',
]);

/** The whole call as one transcript: the finals joined by single spaces. */
export const DEMO_TRANSCRIPT = DEMO_CALL.join(' ');

const BYTES_PER_SECOND = 16000 * 2;
const STEP_SECONDS = 1.5;

/**
 * The call as a script: for each utterance, an interim of its first half half-way through
 * its step, then the final at the end of the step. Timed by audio received, so the call
 * pauses whenever the audio does.
 */
export function demoScript() {
  const results = [];
  DEMO_CALL.forEach((text, index) => {
    const words = text.split(' ');
    const begin = index * STEP_SECONDS;
    results.push({
      text: words.slice(0, Math.max(1, Math.ceil(words.length / 2))).join(' '),
      isFinal: false,
      confidence: 0.86,
      afterBytes: Math.round((begin + STEP_SECONDS / 2) * BYTES_PER_SECOND),
    });
    results.push({
      text,
      isFinal: true,
      confidence: 0.97,
      afterBytes: Math.round((begin + STEP_SECONDS) * BYTES_PER_SECOND),
    });
  });
  return { results, close: null, connections: 1 };
}
