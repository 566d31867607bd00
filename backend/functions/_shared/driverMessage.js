// Generated from src/core/loads/driverMessage.ts by scripts/gen-driver-message.mjs: do not edit.
// The backend builds the same driver message as the pages copy.
function fieldText(value) {
  if (value === null || value === void 0) return "";
  return (typeof value === "string" ? value : String(value)).trim();
}

var HOLE_TEXT = "TBD";
var HOLE_WORDS = {
  pickup_location: "pickup location",
  delivery_location: "stop location",
  equipment_type: "equipment",
  weight: "weight",
  commodity: "commodity",
  rate: "rate"
};
var NONE_LIKE = /* @__PURE__ */ new Set(["none", "na", "n/a", "no stops", "direct", "nil", "-", "--"]);
function isNoneLike(text) {
  return text === "" || NONE_LIKE.has(text.toLowerCase());
}
function holeMarker(key) {
  return `?{${key}}?`;
}
var SegmentList = class {
  constructor() {
    this.segments = [];
  }
  text(text) {
    if (text === "") return this;
    const last = this.segments[this.segments.length - 1];
    if (last?.kind === "text") this.segments[this.segments.length - 1] = { kind: "text", text: last.text + text };
    else this.segments.push({ kind: "text", text });
    return this;
  }
  hole(key) {
    this.segments.push({ kind: "hole", key });
    return this;
  }
  /** The value as text, or the hole of the key when it is empty. */
  valueOr(value, key) {
    return value === "" ? this.hole(key) : this.text(value);
  }
};
function stopBlock(label, stop, holeKey) {
  return (list) => {
    list.text(stop.action ? `${label}: ${stop.action}
` : `${label}: `);
    list.valueOr(stop.location, holeKey);
    if (stop.when) list.text(` - ${stop.when}`);
  };
}
function lineBlock(label, value, holeKey) {
  return (list) => list.text(`${label}: `).valueOr(value, holeKey);
}
function stopsOf(stopsText) {
  const text = fieldText(stopsText);
  if (isNoneLike(text)) return [];
  const stops = [];
  for (const part of text.split(/[;\r\n]+/)) {
    const trimmed = part.trim();
    if (isNoneLike(trimmed)) continue;
    const pieces = trimmed.includes("|") ? [trimmed] : trimmed.split(/->|→/);
    for (const piece of pieces) {
      const parts = piece.split("|").map((one) => one.trim());
      const stop = parts.length === 1 ? { action: "", location: parts[0], when: "" } : { action: parts[0], location: parts[1], when: parts[2] ?? "" };
      if (!isNoneLike(stop.location)) stops.push(stop);
    }
  }
  return stops;
}
var WEIGHT_UNIT_AT_END = /(?<![a-z])(?:lbs?|pounds?|kg|tons?)\.?$/i;
function weightText(weight) {
  const text = fieldText(weight);
  if (text === "" || WEIGHT_UNIT_AT_END.test(text)) return text;
  return `${text} lbs`;
}
function deadheadText(deadhead) {
  const text = fieldText(deadhead);
  if (text === "" || /(?<![a-z])mi/i.test(text)) return text;
  return `${text} mi`;
}
var CLOCK_12H = /(?<![\d:])(1[0-2]|0?[1-9])(?::([0-5]\d))? {0,3}([ap])\.? ?m\b\.?/gi;
var CLOCK_24H = /(?<![\d:])(0\d|1[3-9]|2[0-3]):([0-5]\d)(?![\d:])/g;
function clockTimesIn(text) {
  const found = [];
  for (const match of text.matchAll(CLOCK_12H)) {
    const hour = Number(match[1]) % 12 + (match[3].toLowerCase() === "p" ? 12 : 0);
    const start = match.index;
    found.push({ start, end: start + match[0].length, minutes: hour * 60 + Number(match[2] ?? 0) });
  }
  for (const match of text.matchAll(CLOCK_24H)) {
    const start = match.index;
    const end = start + match[0].length;
    if (found.some((time) => start < time.end && end > time.start)) continue;
    found.push({ start, end, minutes: Number(match[1]) * 60 + Number(match[2]) });
  }
  return found.sort((a, b) => a.start - b.start);
}
function withoutTrailingAt(text) {
  const trimmed = text.trimEnd();
  const lower = trimmed.toLowerCase();
  if (lower.endsWith("at") && (trimmed.length === 2 || /\s/.test(trimmed.charAt(trimmed.length - 3)))) {
    return trimmed.slice(0, -2);
  }
  if (trimmed.endsWith("@") && /[\p{L}\d]/u.test(trimmed.charAt(trimmed.length - 2))) return trimmed.slice(0, -1);
  return trimmed;
}
function combineWhen(dateTime, window) {
  const when = fieldText(dateTime);
  let span = fieldText(window);
  if (when === "" || span === "") return when || span;
  const spanTimes = clockTimesIn(span);
  const whenMinutes = new Set(clockTimesIn(when).map((time) => time.minutes));
  if (spanTimes.length > 0 && spanTimes.every((time) => whenMinutes.has(time.minutes))) {
    for (const time of [...spanTimes].reverse()) span = span.slice(0, time.start) + span.slice(time.end);
    span = withoutTrailingAt(span).replace(/\s+/g, " ").trim();
    if (span === "") return when;
  }
  const whenLower = when.toLowerCase();
  const spanLower = span.toLowerCase();
  if (whenLower.includes(spanLower)) return when;
  if (spanLower.includes(whenLower)) return span;
  return `${when} ${span}`;
}
function buildDriverMessage(load) {
  const field = (key) => fieldText(load?.[key]);
  const blocks = [];
  blocks.push(
    stopBlock(
      "Pick up",
      {
        action: field("pickup_type"),
        location: field("pickup_location"),
        when: combineWhen(field("pickup_datetime"), field("pickup_window"))
      },
      "pickup_location"
    )
  );
  const stops = [
    ...stopsOf(load?.stops),
    {
      action: field("delivery_type"),
      location: field("delivery_location"),
      when: combineWhen(field("delivery_datetime"), field("delivery_window"))
    }
  ];
  stops.forEach((stop, index) => blocks.push(stopBlock(`Stop ${index + 1}`, stop, "delivery_location")));
  blocks.push(lineBlock("Equipment", field("equipment_type"), "equipment_type"));
  blocks.push(lineBlock("Weight", weightText(load?.weight), "weight"));
  blocks.push(lineBlock("Commodity", field("commodity"), "commodity"));
  const notes = field("additional_notes");
  if (notes) blocks.push(lineBlock("Notes", notes, "additional_notes"));
  const deadhead = deadheadText(load?.deadhead_miles);
  if (deadhead) blocks.push(lineBlock("Deadhead", deadhead, "deadhead_miles"));
  blocks.push(lineBlock("Rate", field("rate"), "rate"));
  const list = new SegmentList();
  blocks.forEach((block, index) => {
    if (index > 0) list.text("\n\n");
    block(list);
  });
  return { segments: Object.freeze(list.segments) };
}
var HOLE_IN_TEXT = /\?\{([a-z][a-z0-9_]*)\}\?/g;
function isDriverMessage(value) {
  return typeof value === "object" && value !== null && Array.isArray(value.segments);
}
function driverMessageSegments(message) {
  if (isDriverMessage(message)) return [...message.segments];
  const text = typeof message === "string" ? message : "";
  const segments = [];
  let at = 0;
  for (const match of text.matchAll(HOLE_IN_TEXT)) {
    const start = match.index;
    if (start > at) segments.push({ kind: "text", text: text.slice(at, start) });
    segments.push({ kind: "hole", key: match[1] });
    at = start + match[0].length;
  }
  if (at < text.length) segments.push({ kind: "text", text: text.slice(at) });
  return segments;
}
function driverMessageText(message) {
  if (!isDriverMessage(message)) return typeof message === "string" ? message : "";
  return message.segments.map((segment) => segment.kind === "hole" ? holeMarker(segment.key) : segment.text).join("");
}
function driverMessageCopyText(message) {
  return driverMessageSegments(message).map((segment) => segment.kind === "hole" ? HOLE_TEXT : segment.text).join("");
}
function driverMessageHoles(message) {
  const words = [];
  for (const segment of driverMessageSegments(message)) {
    if (segment.kind !== "hole") continue;
    const word = HOLE_WORDS[segment.key] ?? segment.key.replace(/_/g, " ");
    if (!words.includes(word)) words.push(word);
  }
  return words;
}
export {
  HOLE_TEXT,
  buildDriverMessage,
  clockTimesIn,
  combineWhen,
  deadheadText,
  driverMessageCopyText,
  driverMessageHoles,
  driverMessageSegments,
  driverMessageText,
  holeMarker,
  stopsOf,
  weightText
};
