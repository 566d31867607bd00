#!/usr/bin/env node
// Writes history.json: the saved loads the development account starts with, so that the
// history and My stats have weeks of calls to show at once. Deterministic (a fixed seed),
// so running it again gives the same file. Times are ages in minutes before the moment of
// seeding, which the stand-in turns into dates.
//   node devstack/seed/make-history.mjs [count]
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const COUNT = Number(process.argv[2] ?? 48);
const DAYS = 42;

// mulberry32: small, seedable, good enough for sample data.
let state = 0x5eed1234;
function random() {
  state = (state + 0x6d2b79f5) | 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(random() * list.length)];
const chance = (p) => random() < p;

const PLACES = [
  ['Dallas, TX', 32.78, -96.8], ['Houston, TX', 29.76, -95.37], ['Amarillo, TX', 35.22, -101.83],
  ['Memphis, TN', 35.15, -90.05], ['Nashville, TN', 36.16, -86.78], ['Atlanta, GA', 33.75, -84.39],
  ['Chicago, IL', 41.88, -87.63], ['Joplin, MO', 37.08, -94.51], ['Kansas City, MO', 39.1, -94.58],
  ['Denver, CO', 39.74, -104.99], ['Phoenix, AZ', 33.45, -112.07], ['Oklahoma City, OK', 35.47, -97.52],
  ['Tulsa, OK', 36.15, -95.99], ['Little Rock, AR', 34.75, -92.29], ['Birmingham, AL', 33.52, -86.8],
  ['Jacksonville, FL', 30.33, -81.66], ['Charlotte, NC', 35.23, -80.84], ['Indianapolis, IN', 39.77, -86.16],
  ['Columbus, OH', 39.96, -83.0], ['Omaha, NE', 41.26, -95.93], ['Salt Lake City, UT', 40.76, -111.89],
  ['Laredo, TX', 27.53, -99.48], ['El Paso, TX', 31.76, -106.49], ['St. Louis, MO', 38.63, -90.2],
];
const COMMODITIES = ['Frozen chicken', 'Steel coils', 'Retail goods', 'Paper rolls', 'Produce', 'Beverages', 'Auto parts', 'Lumber'];
const EQUIPMENT = ['Reefer', 'Dry van', 'Flatbed', 'Step deck', 'Dry van', 'Reefer'];
const BROKERS = ['Rita at ACME Logistics', 'Marco, Blue Line', 'Dana (Summit Freight)', 'Luis at Crossroads', 'Kim, Northstar Brokerage', ''];
const STEPS = ['rate_asked', 'rate_negotiated', 'pickup_confirmed', 'delivery_confirmed', 'appointment_type', 'freight_details', 'equipment_confirmed', 'accessorials_raised', 'next_steps'];
const PASS_QUOTES = {
  rate_asked: 'What are you paying on this one?',
  rate_negotiated: 'Can you get me to 2,300? The miles back are dead.',
  pickup_confirmed: 'So that is the Tyson plant off I-40, right?',
  delivery_confirmed: 'Delivery is the DC on Airways, dock 14?',
  appointment_type: 'Is that an appointment or first come first served?',
  freight_details: 'How many pallets, and is it floor loaded?',
  equipment_confirmed: 'You need a 53 foot reefer at 34 degrees?',
  accessorials_raised: 'Who pays detention after two hours?',
  next_steps: "Send the rate con and I'll dispatch him tonight.",
};
const LOSSES = [
  ['rate_too_low', 'Best I can do is 1,700, take it or leave it.'],
  ['already_covered', 'Sorry, it just got covered a minute ago.'],
  ['no_truck', 'You need a flatbed? Ah, I only have vans there.'],
  ['schedule', "He can't be there before Thursday noon."],
  ['lost_on_call', ''],
  ['lost_on_call', ''],
  ['requirements', 'They need TWIC cards at that port.'],
  ['other', ''],
];
const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];

function miles(a, b) {
  const rad = Math.PI / 180;
  const dLat = (b[1] - a[1]) * rad;
  const dLon = (b[2] - a[2]) * rad;
  const h = Math.sin(dLat / 2) ** 2 + Math.cos(a[1] * rad) * Math.cos(b[1] * rad) * Math.sin(dLon / 2) ** 2;
  // Great circle times a road factor.
  return Math.round(3958.8 * 2 * Math.asin(Math.sqrt(h)) * 1.18);
}

function phone() {
  return `+1${Math.floor(200 + random() * 700)}${Math.floor(200 + random() * 700)}${String(Math.floor(random() * 10000)).padStart(4, '0')}`;
}

// Newest first; busy days and quiet ones, a little more work lately.
const ages = Array.from({ length: COUNT }, () => Math.round(DAYS * 1440 * random() ** 1.25)).sort((a, b) => a - b);
ages[0] = 45; // one call from this morning

const loads = [];
for (let i = 0; i < COUNT; i += 1) {
  const ageMinutes = ages[i];
  const from = pick(PLACES);
  let to = pick(PLACES);
  while (to === from) to = pick(PLACES);
  const loaded = miles(from, to);
  const perMile = 1.9 + random() * 1.4;
  const total = Math.round((loaded * perMile) / 25) * 25;
  const perMileQuote = chance(0.25);
  const rate = perMileQuote ? `$${perMile.toFixed(2)}/mi` : `$${total.toLocaleString('en-US')}`;
  const rateUsd = perMileQuote ? Math.round(perMile * loaded * 100) / 100 : total;
  const when = new Date(Date.UTC(2026, 0, 5 + (i % 20)));
  const pickupWhen = `${WEEKDAYS[when.getUTCDay()]} ${when.getUTCMonth() + 1}/${when.getUTCDate()}, ${pick(['7:00 AM', '8:00 AM', '10:30 AM', '1:00 PM'])}`;
  const driver = chance(0.5) ? pick(PLACES) : null;

  const older = i > 3;
  const outcomeRoll = random();
  const outcome = !older ? pick(['pending', 'booked']) : outcomeRoll < 0.5 ? 'booked' : outcomeRoll < 0.85 ? 'lost' : 'pending';
  const scored = outcome !== 'pending' && chance(0.9);
  const skill = 0.55 + random() * 0.4;
  let callChecks = null;
  let callScore = null;
  if (scored) {
    callChecks = {};
    let pass = 0;
    let applicable = 0;
    for (const step of STEPS) {
      if (step === 'accessorials_raised' && chance(0.3)) {
        callChecks[step] = { result: 'na', quote: '' };
        continue;
      }
      const passed = random() < skill;
      applicable += 1;
      if (passed) pass += 1;
      callChecks[step] = { result: passed ? 'pass' : 'miss', quote: passed && chance(0.6) ? PASS_QUOTES[step] : '' };
    }
    callScore = Math.round((pass / applicable) * 100);
  }
  let lossReason = null;
  let lossQuote = null;
  if (outcome === 'lost' && chance(0.85)) [lossReason, lossQuote] = pick(LOSSES);

  const broker = pick(BROKERS);
  const commodity = pick(COMMODITIES);
  const equipment = pick(EQUIPMENT);
  loads.push({
    age_minutes: ageMinutes,
    title: `${from[0]} → ${to[0]} — ${pickupWhen}`,
    driver_location: driver ? driver[0] : '',
    pickup_location: from[0],
    pickup_datetime: pickupWhen,
    delivery_location: to[0],
    commodity,
    equipment_type: equipment,
    rate,
    rate_usd: rateUsd,
    miles: loaded,
    weight: `${Math.round(20 + random() * 24)},000 lbs`,
    transcript: `Broker: I have ${commodity.toLowerCase()} out of ${from[0]} going to ${to[0]}, ${equipment.toLowerCase()}. Rate is ${rate}. Dispatcher: Let me check with my driver.`,
    confidence: { pickup_location: 0.95, delivery_location: 0.93, rate: 0.9, commodity: 0.85, equipment_type: 0.88 },
    outcome,
    status: older && chance(0.35) ? 'completed' : 'active',
    caller_name: broker || null,
    caller_phone: chance(0.7) ? phone() : null,
    call_direction: broker ? pick(['inbound', 'inbound', 'outbound']) : null,
    call_score: callScore,
    call_checks: callChecks,
    loss_reason: lossReason,
    loss_reason_quote: lossQuote || null,
    loss_reason_source: lossReason ? 'transcript' : null,
  });
}

const out = join(dirname(fileURLToPath(import.meta.url)), 'history.json');
writeFileSync(out, `${JSON.stringify({ loads }, null, 1)}\n`);
console.log(`wrote ${loads.length} loads to ${out}`);
