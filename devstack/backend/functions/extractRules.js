// A rule-based reader of broker calls for the local stand-in of the backend's `extract`
// function: no model, only patterns, good enough to fill the capture screen from a scripted
// or demo call. It answers as the real function does: {data: the eighteen text fields in
// record order, confidence: a number per filled field}.
//
// Every pattern is linear (no nested quantifiers); the city before ", State" is found by
// walking back over words rather than by a pattern, so long transcripts stay cheap.

import { LOAD_FIELDS } from '../../../backend/functions/_shared/adapters.js';

export { LOAD_FIELDS };

const STATES = {
  Alabama: 'AL', Alaska: 'AK', Arizona: 'AZ', Arkansas: 'AR', California: 'CA', Colorado: 'CO',
  Connecticut: 'CT', Delaware: 'DE', Florida: 'FL', Georgia: 'GA', Hawaii: 'HI', Idaho: 'ID',
  Illinois: 'IL', Indiana: 'IN', Iowa: 'IA', Kansas: 'KS', Kentucky: 'KY', Louisiana: 'LA',
  Maine: 'ME', Maryland: 'MD', Massachusetts: 'MA', Michigan: 'MI', Minnesota: 'MN',
  Mississippi: 'MS', Missouri: 'MO', Montana: 'MT', Nebraska: 'NE', Nevada: 'NV',
  'New Hampshire': 'NH', 'New Jersey': 'NJ', 'New Mexico': 'NM', 'New York': 'NY',
  'North Carolina': 'NC', 'North Dakota': 'ND', Ohio: 'OH', Oklahoma: 'OK', Oregon: 'OR',
  Pennsylvania: 'PA', 'Rhode Island': 'RI', 'South Carolina': 'SC', 'South Dakota': 'SD',
  Tennessee: 'TN', Texas: 'TX', Utah: 'UT', Vermont: 'VT', Virginia: 'VA', Washington: 'WA',
  'West Virginia': 'WV', Wisconsin: 'WI', Wyoming: 'WY', 'District of Columbia': 'DC',
  Alberta: 'AB', 'British Columbia': 'BC', Manitoba: 'MB', 'New Brunswick': 'NB',
  'Newfoundland and Labrador': 'NL', 'Nova Scotia': 'NS', Ontario: 'ON', 'Prince Edward Island': 'PE',
  Quebec: 'QC', Saskatchewan: 'SK',
};
const CODES = new Set(Object.values(STATES));
const STATE_WORDS = [...Object.keys(STATES), ...CODES].sort((a, b) => b.length - a.length);
const PLACE_STATE = new RegExp(`, ?(${STATE_WORDS.join('|')})(?![A-Za-z])`, 'g');
// Capitalised words that end a city rather than belong to it.
const NOT_CITY = new Set([
  'I', 'It', 'Its', "It's", 'That', 'This', 'The', 'And', 'But', 'So', 'Yes', 'Yeah', 'Okay', 'Ok', 'Sure',
  'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday',
]);

const CUES = {
  pickup: /\b(?:pick(?:s|ing)? ?up|pickup|loads? (?:in|at|out of)|loading (?:in|at)|out of|shipper|origin|from)\b/gi,
  delivery: /\b(?:deliver(?:s|ing|y|ed)?|drops? (?:in|at|off)|dropping (?:in|at|off)|going to|goes to|headed to|consignee|receiver|destination)\b/gi,
  driver: /\b(?:my truck|truck is|driver is|i'?m (?:in|at)|empty in|sitting in|located in|currently in)\b/gi,
  stop: /\b(?:stops? (?:in|at)|extra stop|second stop|stop off in)\b/gi,
};

const CUE_REACH = 160;

const WEEKDAYS = { monday: 'Mon', tuesday: 'Tue', wednesday: 'Wed', thursday: 'Thu', friday: 'Fri', saturday: 'Sat', sunday: 'Sun' };
const MONTHS = ['january', 'february', 'march', 'april', 'may', 'june', 'july', 'august', 'september', 'october', 'november', 'december'];
const WEEKDAY = /\b(monday|tuesday|wednesday|thursday|friday|saturday|sunday)\b/i;
const MONTH_DAY = new RegExp(`\\b(${MONTHS.join('|')}|${MONTHS.map((m) => m.slice(0, 3)).join('|')})\\.? (\\d{1,2})(?:st|nd|rd|th)?\\b`, 'i');
const NUMERIC_DATE = /(?<![\d/])(\d{1,2})\/(\d{1,2})(?![\d/])/;
const RELATIVE_DAY = /\b(today|tomorrow|tonight)\b/i;
const CLOCK = /(?<![\d:])(\d{1,2})(?::(\d\d))? ?([ap])\.? ?m\b\.?/i;
const NOON = /\bnoon\b/i;

const EQUIPMENT = [
  ['refrigerated', 'Reefer'], ['reefer', 'Reefer'], ['dry van', 'Dry Van'], ['flatbed', 'Flatbed'], ['flat bed', 'Flatbed'],
  ['step deck', 'Step Deck'], ['stepdeck', 'Step Deck'], ['conestoga', 'Conestoga'], ['double drop', 'Double Drop'],
  ['rgn', 'RGN'], ['lowboy', 'Lowboy'], ['hotshot', 'Hotshot'], ['hot shot', 'Hotshot'], ['power only', 'Power Only'],
  ['box truck', 'Box Truck'], ['tanker', 'Tanker'], ['sprinter', 'Sprinter Van'], ['van', 'Dry Van'],
];
const EQUIPMENT_LENGTH = /(\d\d)(?: |-)?(?:foot|feet|ft\.?|')\s?$/i;

const AMOUNT = String.raw`(?:\d{1,3}(?:,\d\d\d)+|\d+)`;
const TOTAL_RATE = new RegExp(String.raw`\$(${AMOUNT})(?:\.\d\d)?(?!\d)`, 'g');
// Amounts said without a dollar sign count only after rate words, or as a counter-offer
// ("could you do 2,300").
const SAID_RATE = new RegExp(String.raw`\b(?:rate is|paying|pays|offering|offer is|do|go)(?: about)? \$?(${AMOUNT})(?!,?\d)`, 'gi');
const PER_MILE_RATE = /\$?(\d{1,2}(?:\.\d\d?)?) ?(?:\/|per|a) ?(?:loaded )?mile\b/gi;
const NOT_RATE_SENTENCE = /\b(?:lumper|detention|layover|tonu|fuel|accessorial|per hour|an hour)\b/i;
const MILES = new RegExp(String.raw`(?<![\d,])(${AMOUNT}) ?(?:loaded )?(?:miles?|mi)\b`, 'gi');
const DEADHEAD_SENTENCE = /\b(?:deadhead|dead head|empty miles|away from (?:the )?(?:pickup|shipper))\b/i;
const DEADHEAD_NUMBER = /\bdead ?head(?: is| of)?(?: about| around)? (\d{1,4})\b/i;
const WEIGHT = new RegExp(String.raw`(?<![\d,.])(${AMOUNT}(?:\.\d+)?) ?(k|thousand)? ?(?:pounds|lbs?\b|#)`, 'i');
const COMMODITY_AFTER_WEIGHT = /(?:pounds|lbs?|#) of ([a-z][a-z -]{1,40}?)(?=[.,;!?]| and |$)/i;
const COMMODITY_SAID = /\b(?:commodity is|hauling|loaded with|it's all) ([a-z][a-z -]{1,40}?)(?=[.,;!?]| and |$)/i;
const NOTE_WORDS = /\b(?:lumper|detention|layover|hazmat|tarps?|straps|twic|team drivers?|tonu|overweight|scale ticket|no touch|driver assist)\b/i;
const TRAILER_WORDS = /\b(?:(?:pick up|grab|hook) (?:an? |the )?empty|drop (?:your|the) trailer|preloaded trailer|empty trailer)\b/i;

function sentencesOf(text) {
  return text.split(/(?<=[.!?])\s+/).map((sentence) => sentence.trim()).filter(Boolean);
}

function capitalizeFirst(text) {
  return text ? text.charAt(0).toUpperCase() + text.slice(1) : text;
}

function moneyText(amount) {
  return `$${Math.round(amount).toLocaleString('en-US')}`;
}

function numberOf(text) {
  return Number(text.replace(/,/g, ''));
}

/** The capitalised words right before `end`, at most three: the city of "City, ST". */
function cityBefore(sentence, end) {
  const from = Math.max(0, end - 80);
  const words = sentence.slice(from, end).split(' ');
  if (from > 0) words.shift(); // possibly a cut word
  const city = [];
  while (words.length > 0 && city.length < 3) {
    const word = words.pop();
    if (!/^[A-Z][a-zA-Z.'-]*$/.test(word) || NOT_CITY.has(word)) break;
    city.unshift(word);
  }
  return city.join(' ');
}

/** The kind of the cue closest before `index` in the sentence, with the cue's position. */
function cueBefore(sentence, index) {
  // Only the words shortly before count; a cue far back in a run-on sentence is about something else.
  const from = Math.max(0, index - CUE_REACH);
  let best = null;
  for (const [kind, pattern] of Object.entries(CUES)) {
    for (const match of sentence.slice(from, index).matchAll(pattern)) {
      if (!best || from + match.index >= best.index) best = { kind, index: from + match.index };
    }
  }
  return best;
}

function findPlaces(sentences) {
  const places = [];
  sentences.forEach((sentence, sentenceIndex) => {
    for (const match of sentence.matchAll(PLACE_STATE)) {
      const city = cityBefore(sentence, match.index);
      if (!city) continue;
      const word = match[1];
      const code = CODES.has(word) ? word : STATES[word];
      const cityStart = match.index - city.length;
      const cue = cueBefore(sentence, cityStart);
      places.push({ text: `${city}, ${code}`, sentenceIndex, cityStart, cue });
    }
  });
  return places;
}

/** The part of a sentence that speaks of one stop: from its cue to the next cue of another kind. */
function clauseOf(sentence, cue, kind) {
  if (!cue) return sentence;
  let end = sentence.length;
  for (const [other, pattern] of Object.entries(CUES)) {
    if (other === kind) continue;
    for (const match of sentence.matchAll(pattern)) {
      if (match.index > cue.index && match.index < end) end = match.index;
    }
  }
  return sentence.slice(cue.index, end);
}

/** "Thu 6/12, 8:00 AM" from the words of one clause; empty when it names no day or time. */
function dateTimeIn(clause) {
  const weekday = WEEKDAY.exec(clause);
  const monthDay = MONTH_DAY.exec(clause);
  const numeric = monthDay ? null : NUMERIC_DATE.exec(clause);
  const relative = RELATIVE_DAY.exec(clause);
  const clock = CLOCK.exec(clause);
  let day = weekday ? WEEKDAYS[weekday[1].toLowerCase()] : '';
  if (!day && relative) day = capitalizeFirst(relative[1].toLowerCase());
  let date = '';
  if (monthDay) {
    const month = MONTHS.findIndex((name) => name.startsWith(monthDay[1].toLowerCase().slice(0, 3))) + 1;
    date = `${month}/${Number(monthDay[2])}`;
  } else if (numeric && Number(numeric[1]) <= 12 && Number(numeric[2]) <= 31) {
    date = `${Number(numeric[1])}/${Number(numeric[2])}`;
  }
  let time = '';
  if (clock && Number(clock[1]) >= 1 && Number(clock[1]) <= 12) {
    time = `${Number(clock[1])}:${clock[2] ?? '00'} ${clock[3].toUpperCase()}M`;
  } else if (NOON.test(clause)) {
    time = '12:00 PM';
  }
  const when = [day, date].filter(Boolean).join(' ');
  return [when, time].filter(Boolean).join(', ');
}

function windowIn(clause) {
  const fcfs = /\b(?:fcfs|first come,? first serve[d]?)\b/i.test(clause);
  const appointment = /\bappointment\b/i.test(clause);
  if (!fcfs && !appointment) return '';
  const range = /(\d{1,2}(?::\d\d)? ?(?:[ap]m)?) ?(?:-|to|until|till) ?(\d{1,2}(?::\d\d)? ?(?:[ap]m)?)(?![\d:])/i.exec(clause);
  const label = fcfs ? 'FCFS' : 'Appointment';
  return range ? `${label} ${range[1].replace(/\s/g, '').toLowerCase()}-${range[2].replace(/\s/g, '').toLowerCase()}` : label;
}

function rateIn(sentences) {
  const candidates = [];
  sentences.forEach((sentence, sentenceIndex) => {
    if (NOT_RATE_SENTENCE.test(sentence)) return;
    for (const match of sentence.matchAll(PER_MILE_RATE)) {
      const rate = Number(match[1]);
      if (rate >= 0.5 && rate <= 20) candidates.push({ sentenceIndex, index: match.index, text: `$${rate.toFixed(2)}/mi` });
    }
    for (const pattern of [TOTAL_RATE, SAID_RATE]) {
      for (const match of sentence.matchAll(pattern)) {
        const amount = numberOf(match[1]);
        if (amount >= 100 && amount <= 500_000) candidates.push({ sentenceIndex, index: match.index, text: moneyText(amount) });
      }
    }
  });
  candidates.sort((a, b) => a.sentenceIndex - b.sentenceIndex || a.index - b.index);
  if (candidates.length === 0) return null;
  const agreed = candidates[candidates.length - 1].text;
  // A haggled rate is less certain than one said once.
  const distinct = new Set(candidates.map((candidate) => candidate.text)).size;
  return { text: agreed, confidence: distinct > 1 ? 0.8 : 0.9 };
}

function milesIn(sentences) {
  let loaded = '';
  let deadhead = '';
  for (const sentence of sentences) {
    const said = DEADHEAD_NUMBER.exec(sentence);
    if (said && !deadhead) deadhead = said[1];
    const aboutDeadhead = DEADHEAD_SENTENCE.test(sentence);
    for (const match of sentence.matchAll(MILES)) {
      const miles = String(numberOf(match[1]));
      const after = sentence.slice(match.index + match[0].length, match.index + match[0].length + 16).toLowerCase();
      const isDeadhead = aboutDeadhead || /^ ?(?:of )?dead ?head/.test(after);
      if (isDeadhead) deadhead ||= miles;
      else loaded ||= miles;
    }
  }
  return { loaded, deadhead };
}

function equipmentIn(text) {
  const lower = text.toLowerCase();
  let best = null;
  for (const [form, canonical] of EQUIPMENT) {
    const match = new RegExp(`\\b${form}s?\\b`).exec(lower);
    if (match && (!best || match.index < best.index)) best = { index: match.index, canonical };
  }
  if (!best) return '';
  const length = EQUIPMENT_LENGTH.exec(lower.slice(Math.max(0, best.index - 12), best.index));
  return length ? `${length[1]}' ${best.canonical}` : best.canonical;
}

function weightIn(text) {
  const match = WEIGHT.exec(text);
  if (!match) return '';
  const weight = numberOf(match[1]) * (match[2] ? 1000 : 1);
  return weight >= 100 ? `${Math.round(weight).toLocaleString('en-US')} lbs` : '';
}

function typeIn(text, words) {
  for (const [pattern, label] of words) if (pattern.test(text)) return label;
  return '';
}

/**
 * Reads a load from a call transcript.
 * @param {string} transcript
 * @returns {{data: Record<string, string>, confidence: Record<string, number>}}
 */
export function extractLoad(transcript) {
  if (typeof transcript !== 'string') throw new TypeError('The transcript must be text.');
  const data = Object.fromEntries(LOAD_FIELDS.map((field) => [field, '']));
  const confidence = {};
  const set = (field, value, certainty) => {
    if (!value || data[field]) return;
    data[field] = value;
    confidence[field] = certainty;
  };

  const text = transcript.replace(/\s+/g, ' ').trim();
  const sentences = sentencesOf(text);

  const places = findPlaces(sentences);
  const stops = [];
  const clauses = { pickup: null, delivery: null };
  for (const place of places) {
    const kind = place.cue?.kind;
    const sentence = sentences[place.sentenceIndex];
    if (kind === 'pickup' && !data.pickup_location) {
      set('pickup_location', place.text, 0.92);
      clauses.pickup = clauseOf(sentence, place.cue, 'pickup');
    } else if (kind === 'delivery' && !data.delivery_location) {
      set('delivery_location', place.text, 0.92);
      clauses.delivery = clauseOf(sentence, place.cue, 'delivery');
    } else if (kind === 'driver') {
      set('driver_location', place.text, 0.85);
    } else if (kind === 'stop') {
      if (!stops.includes(place.text)) stops.push(place.text);
    }
  }
  // Places said without a cue fill the pickup and then the delivery, less surely.
  for (const place of places.filter((one) => !one.cue)) {
    if (!data.pickup_location) set('pickup_location', place.text, 0.6);
    else if (!data.delivery_location && place.text !== data.pickup_location) set('delivery_location', place.text, 0.6);
  }
  set('stops', stops.join('; '), 0.75);

  for (const kind of ['pickup', 'delivery']) {
    const clause = clauses[kind];
    if (!clause) continue;
    set(`${kind}_datetime`, dateTimeIn(clause), 0.88);
    set(`${kind}_window`, windowIn(clause), 0.8);
  }

  const lower = text.toLowerCase();
  set('pickup_type', typeIn(lower, [[/\blive load\b/, 'Live load'], [/\bpre-?loaded\b/, 'Preloaded']]), 0.85);
  set('delivery_type', typeIn(lower, [[/\blive unload\b/, 'Live unload']]), 0.85);
  for (const sentence of sentences) {
    if (!/\bdrop (?:and|&|n) hook\b/i.test(sentence)) continue;
    set(cueBefore(sentence, sentence.length)?.kind === 'delivery' ? 'delivery_type' : 'pickup_type', 'Drop and hook', 0.8);
  }

  const rate = rateIn(sentences);
  if (rate) set('rate', rate.text, rate.confidence);
  const miles = milesIn(sentences);
  set('miles', miles.loaded, 0.88);
  set('deadhead_miles', miles.deadhead, 0.8);
  set('weight', weightIn(text), 0.9);
  set('equipment_type', equipmentIn(text), 0.9);
  const commodity = COMMODITY_AFTER_WEIGHT.exec(text) ?? COMMODITY_SAID.exec(text);
  set('commodity', commodity ? capitalizeFirst(commodity[1].trim()) : '', 0.8);
  set('trailer_instructions', sentences.filter((sentence) => TRAILER_WORDS.test(sentence)).join(' '), 0.7);
  set('additional_notes', sentences.filter((sentence) => NOTE_WORDS.test(sentence)).join(' '), 0.75);

  return { data, confidence };
}
