import { joinClasses } from './joinClasses';

export interface RollLabelProps {
  on: boolean;
  /** Shown while `on` is false. */
  off: string;
  /** Shown while `on` is true. */
  onLabel: string;
  /** "is-start" aligns the two texts to the start instead of the end. */
  className?: string;
}

/** A label that rolls from one text to the other; both stay in the layout so its width holds. */
export function RollLabel({ on, off, onLabel, className }: RollLabelProps) {
  return (
    <span className={joinClasses('lf-roll', on && 'is-on', className)}>
      <span className="lf-roll-off" aria-hidden={on ? true : undefined}>
        {off}
      </span>
      <span className="lf-roll-on" aria-hidden={on ? undefined : true}>
        {onLabel}
      </span>
    </span>
  );
}
