import { createElement, type SVGProps } from 'react';
import { iconDrawing, type IconName } from './icons';

export interface IconProps {
  /** A name of ICONS; an unknown name draws map-pin. */
  name: IconName | (string & {});
  className?: string;
  strokeWidth?: number;
  /** The accessible name; without it the icon is decoration and hidden from assistive technology. */
  label?: string;
}

export function Icon({ name, className, strokeWidth = 1.75, label }: IconProps) {
  const a11y: SVGProps<SVGSVGElement> = label ? { role: 'img', 'aria-label': label } : { 'aria-hidden': true };
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={className}
      focusable="false"
      {...a11y}
    >
      {iconDrawing(name).map(([tag, attrs], index) => createElement(tag, { key: index, ...attrs }))}
    </svg>
  );
}
