// Scripted call transcripts and the load the rule-based reader answers for each: the
// fields named here, every other field empty. Tests check the reader against them, and a
// speech script can play the same texts so that a whole capture is predictable.
import { DEMO_TRANSCRIPT } from '../../speech/demoCall.js';

export const EXTRACT_SCRIPTS = Object.freeze([
  {
    name: 'the demo broker call',
    transcript: DEMO_TRANSCRIPT,
    data: {
      driver_location: 'Fort Worth, TX',
      pickup_location: 'Dallas, TX',
      pickup_datetime: 'Thu 6/12, 8:00 AM',
      pickup_type: 'Live load',
      delivery_location: 'Atlanta, GA',
      delivery_datetime: 'Fri 6/13, 2:00 PM',
      delivery_type: 'Live unload',
      commodity: 'Canned goods',
      equipment_type: "53' Dry Van",
      rate: '$2,150',
      miles: '781',
      deadhead_miles: '35',
      weight: '42,000 lbs',
      additional_notes: 'No lumper on this one, and detention pays $50 an hour after 2 hours.',
    },
  },
  {
    name: 'a reefer at a per-mile rate with a stop',
    transcript:
      "Hey, it's Tom at Blue Ridge Brokerage. I've got a reefer load picking up in Amarillo, TX on 6/24 at 7 AM, " +
      'FCFS 7 AM to 11 AM. It has a stop in Joliet, Illinois. Then it delivers to Tulsa, Oklahoma on Thursday 6/26 ' +
      "at 6 AM, appointment. It's 43,000 pounds of frozen chicken. Rate is 2.80 per mile on 840 loaded miles.",
    data: {
      pickup_location: 'Amarillo, TX',
      pickup_datetime: '6/24, 7:00 AM',
      pickup_window: 'FCFS 7am-11am',
      stops: 'Joliet, IL',
      delivery_location: 'Tulsa, OK',
      delivery_datetime: 'Thu 6/26, 6:00 AM',
      delivery_window: 'Appointment',
      commodity: 'Frozen chicken',
      equipment_type: 'Reefer',
      rate: '$2.80/mi',
      miles: '840',
      weight: '43,000 lbs',
    },
  },
  {
    name: 'a flatbed with the truck nearby and a rate said without a dollar sign',
    transcript:
      'Yeah, my driver is in Joplin, MO right now. Is your flatbed load still open? Yes, it loads out of ' +
      'Springfield, Missouri tomorrow morning at 9 AM and goes to Memphis, Tennessee. Deadhead is about 70. ' +
      "It's 45k pounds of steel coils and it needs tarps. We're paying 1,900 all in.",
    data: {
      driver_location: 'Joplin, MO',
      pickup_location: 'Springfield, MO',
      pickup_datetime: 'Tomorrow, 9:00 AM',
      delivery_location: 'Memphis, TN',
      commodity: 'Steel coils',
      equipment_type: 'Flatbed',
      rate: '$1,900',
      deadhead_miles: '70',
      weight: '45,000 lbs',
      additional_notes: "It's 45k pounds of steel coils and it needs tarps.",
    },
  },
  {
    name: 'a lane said without cue words, drop and hook at the receiver',
    transcript: 'Load is Columbus, OH to Chicago, IL, dry van, drop and hook at the receiver. Pays $1,250.',
    data: {
      pickup_location: 'Columbus, OH',
      delivery_location: 'Chicago, IL',
      delivery_type: 'Drop and hook',
      equipment_type: 'Dry Van',
      rate: '$1,250',
    },
  },
  {
    name: 'small talk without a load',
    transcript: "Hey, how's it going? Call me back later, I'm driving.",
    data: {},
  },
]);
