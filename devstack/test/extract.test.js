import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { LOAD_FIELDS, extractLoad } from '../backend/functions/extractRules.js';
import { EXTRACT_SCRIPTS } from '../backend/functions/extractScripts.js';
import { DEMO_CALL } from '../speech/demoCall.js';
import { scaled } from './time.js';

describe('rule-based extraction', () => {
  for (const script of EXTRACT_SCRIPTS) {
    it(`reads ${script.name}`, () => {
      const answer = extractLoad(script.transcript);
      const expected = Object.fromEntries(LOAD_FIELDS.map((field) => [field, script.data[field] ?? '']));
      assert.deepEqual(answer.data, expected);
      // Record order, and a confidence for exactly the filled fields.
      assert.deepEqual(Object.keys(answer.data), LOAD_FIELDS);
      const filled = LOAD_FIELDS.filter((field) => answer.data[field] !== '');
      assert.deepEqual(Object.keys(answer.confidence).sort(), filled.sort());
      for (const value of Object.values(answer.confidence)) assert.ok(value > 0 && value <= 1);
    });
  }

  it('fills the lane early in the demo call and keeps the agreed rate, not the counter-offer', () => {
    const early = extractLoad(DEMO_CALL.slice(0, 4).join(' ')).data;
    assert.equal(early.pickup_location, 'Dallas, TX');
    assert.equal(early.delivery_location, 'Atlanta, GA');
    assert.equal(early.rate, '');
    const haggled = extractLoad(DEMO_CALL.slice(0, 12).join(' '));
    assert.equal(haggled.data.rate, '$2,150');
    assert.ok(haggled.confidence.rate < 0.9, 'a rate said once is surer than a haggled one');
  });

  it('refuses a transcript that is not text with a sentence', () => {
    for (const transcript of [undefined, null, 42, { transcript: 'x' }]) {
      assert.throws(() => extractLoad(transcript), { name: 'TypeError', message: 'The transcript must be text.' });
    }
  });

  it('reads a long run-on transcript promptly', () => {
    const long = `${'Dallas, Texas, 42,000 pounds, $1,500, 5 miles, '.repeat(3000)}${'1'.repeat(50_000)} ${' ,'.repeat(20_000)}`;
    const started = performance.now();
    const { data } = extractLoad(long);
    assert.ok(performance.now() - started < scaled(2000));
    assert.equal(data.pickup_location, 'Dallas, TX');
  });
});
