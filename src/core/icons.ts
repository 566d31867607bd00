// The icon set: each name maps to the inner drawing of a 24 × 24 stroke icon. Most
// drawings come from the lucide set (as data, not components); the few that are
// particular to this app are drawn here.
import {
  Archive,
  ArchiveArrowUp,
  ArrowLeft,
  ArrowRight,
  Building,
  Calendar,
  CalendarCheck,
  ChartColumn,
  ChartLine,
  Check,
  ChevronDown,
  ChevronRight,
  ChevronUp,
  CircleCheck,
  CircleDashed,
  CirclePlus,
  CircleQuestionMark,
  CircleX,
  ClipboardList,
  Clock,
  Copy,
  DollarSign,
  Download,
  Ellipsis,
  ExternalLink,
  Eye,
  EyeOff,
  Flag,
  FlaskConical,
  Keyboard,
  List,
  ListFilter,
  Lock,
  LogOut,
  MapPin,
  MessageSquare,
  Mic,
  Minus,
  Package,
  PackageCheck,
  Palette,
  Phone,
  RefreshCw,
  RotateCcwClock,
  Route,
  Settings,
  Shield,
  Square,
  StickyNote,
  Trash,
  TrendingUp,
  TriangleExclamationPoint,
  Truck,
  User,
  Users,
  Volume2,
  Weight,
  X,
  type IconNode,
} from 'lucide';

/** One drawing: SVG elements with their attributes. */
export type IconDrawing = IconNode;

// A window with a title band and a side column.
const WIDGET: IconDrawing = [
  ['rect', { x: '3', y: '3', width: '18', height: '18', rx: '3' }],
  ['path', { d: 'M3 8.5h18' }],
  ['path', { d: 'M8.5 8.5V21' }],
];

// A window split a third of the way across, with a short rule in its left part.
const MAXIMIZE: IconDrawing = [
  ['rect', { x: '3', y: '4', width: '18', height: '16', rx: '2.5' }],
  ['path', { d: 'M9 4v16' }],
  ['path', { d: 'M5.5 9h1.5' }],
];

// Four corner brackets around a small square: a framed record.
const HISTORY_FRAME: IconDrawing = [
  ['path', { d: 'M3 8V5a2 2 0 0 1 2-2h3' }],
  ['path', { d: 'M16 3h3a2 2 0 0 1 2 2v3' }],
  ['path', { d: 'M21 16v3a2 2 0 0 1-2 2h-3' }],
  ['path', { d: 'M8 21H5a2 2 0 0 1-2-2v-3' }],
  ['rect', { x: '9', y: '9', width: '6', height: '6', rx: '1' }],
];

export const ICONS = Object.freeze({
  user: User,
  building: Building,
  phone: Phone,
  keyboard: Keyboard,
  palette: Palette,
  flask: FlaskConical,
  'log-out': LogOut,
  'chevron-right': ChevronRight,
  'external-link': ExternalLink,
  lock: Lock,
  'map-pin': MapPin,
  users: Users,
  settings: Settings,
  widget: WIDGET,
  download: Download,
  'help-circle': CircleQuestionMark,
  'plus-circle': CirclePlus,
  'line-chart': ChartLine,
  'history-frame': HISTORY_FRAME,
  shield: Shield,
  'message-square': MessageSquare,
  flag: Flag,
  calendar: Calendar,
  'calendar-check': CalendarCheck,
  'dollar-sign': DollarSign,
  weight: Weight,
  package: Package,
  truck: Truck,
  'sticky-note': StickyNote,
  clock: Clock,
  'package-check': PackageCheck,
  list: List,
  route: Route,
  check: Check,
  copy: Copy,
  close: X,
  minimize: Minus,
  maximize: MAXIMIZE,
  arrowRight: ArrowRight,
  mic: Mic,
  rotate: RefreshCw,
  stop: Square,
  // A loudspeaker with two waves: the sound the computer plays.
  headphones: Volume2,
  refresh: RefreshCw,
  tick: Check,
  'chevron-down': ChevronDown,
  'chevron-up': ChevronUp,
  'arrow-left': ArrowLeft,
  'arrow-right': ArrowRight,
  'more-horizontal': Ellipsis,
  archive: Archive,
  'archive-restore': ArchiveArrowUp,
  trash: Trash,
  'circle-check': CircleCheck,
  'circle-x': CircleX,
  'circle-dashed': CircleDashed,
  history: RotateCcwClock,
  'bar-chart': ChartColumn,
  'clipboard-list': ClipboardList,
  'filter-lines': ListFilter,
  'trending-up': TrendingUp,
  eye: Eye,
  'eye-off': EyeOff,
  'triangle-alert': TriangleExclamationPoint,
} satisfies Record<string, IconDrawing>);

export type IconName = keyof typeof ICONS;

export const FALLBACK_ICON: IconName = 'map-pin';

/** The drawing for a name; map-pin for a name the set does not have. */
export function iconDrawing(name: string): IconDrawing {
  return Object.prototype.hasOwnProperty.call(ICONS, name) ? ICONS[name as IconName] : ICONS[FALLBACK_ICON];
}
