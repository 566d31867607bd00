// Records that cross the bridge, as the native side writes them. Field names are the
// wire names (snake_case for native records, camelCase for command arguments).
// Payloads from the bridge are still untrusted JSON: a listener checks the fields it
// relies on before using them.

/** The eighteen text fields of a load, in their fixed order. */
export type LoadFieldKey =
  | 'driver_location'
  | 'pickup_location'
  | 'pickup_datetime'
  | 'pickup_type'
  | 'pickup_window'
  | 'delivery_location'
  | 'delivery_datetime'
  | 'delivery_type'
  | 'delivery_window'
  | 'stops'
  | 'commodity'
  | 'equipment_type'
  | 'trailer_instructions'
  | 'rate'
  | 'miles'
  | 'deadhead_miles'
  | 'weight'
  | 'additional_notes';

/** A load: an empty string means the call has not stated that field. */
export type RozevIZData = Record<LoadFieldKey, string>;

/** Field name to a number from 0 to 1. */
export type ConfidenceMap = Partial<Record<LoadFieldKey, number>>;

export interface RozevIZDataWithConfidence {
  data: RozevIZData;
  confidence: ConfidenceMap;
  /** Written by the native side only when it has entries. */
  model_confidence?: ConfidenceMap;
}

export interface AudioDevice {
  /** "mic:" and an index, or "system:default". */
  id: string;
  name: string;
  device_type: 'microphone' | 'system';
}

export interface TranscriptChunk {
  text: string;
  is_final: boolean;
  confidence: number;
  /** Milliseconds since the Unix epoch. */
  timestamp: number;
}

export interface AudioLevel {
  source: 'mic' | 'system';
  /** Bar heights from 0 to 1. */
  bars: number[];
}

export interface UpdateProgress {
  downloaded: number;
  total: number | null;
}

export interface WidgetGeometry {
  x: number;
  y: number;
  screen_w: number;
  screen_h: number;
  uses_layer_shell: boolean;
}

export type ShortcutAction = 'toggle_recording' | 'toggle_widget' | 'show_main' | 'read_selection';

export interface ShortcutBinding {
  action: ShortcutAction;
  label: string;
  /** The effective accelerator; null when the shortcut is off. */
  accelerator: string | null;
  default: string;
  /** Why the last registration of this shortcut failed, if it did. */
  error: string | null;
}

export interface ShortcutsView {
  bindings: ShortcutBinding[];
  close_to_tray: boolean;
  platform_note: string | null;
}

export interface RcCredentials {
  clientId: string;
  clientSecret: string;
  jwt: string;
  server: string;
}

/** "direct" installs its own updates, "store" defers to the Store, "unmanaged" never checks. */
export type InstallChannel = 'direct' | 'store' | 'unmanaged';
