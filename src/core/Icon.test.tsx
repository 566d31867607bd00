import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Icon } from './Icon';
import { ICONS } from './icons';
import { joinClasses } from './joinClasses';
import { ProcessingDots } from './ProcessingDots';
import { RollLabel } from './RollLabel';

// The names other screens ask for, in the set's order.
const NAMES = `user building phone keyboard palette flask log-out chevron-right external-link lock
map-pin users settings widget download help-circle plus-circle line-chart history-frame shield
message-square flag calendar calendar-check dollar-sign weight package truck sticky-note clock
package-check list route check copy close minimize maximize arrowRight mic rotate stop headphones
refresh tick chevron-down chevron-up arrow-left arrow-right more-horizontal archive archive-restore
trash circle-check circle-x circle-dashed history bar-chart clipboard-list filter-lines trending-up
eye eye-off triangle-alert`.split(/\s+/);

describe('the icon set', () => {
  it('has every name, in order, each with a drawing', () => {
    expect(Object.keys(ICONS)).toEqual(NAMES);
    for (const drawing of Object.values(ICONS)) expect(drawing.length).toBeGreaterThan(0);
  });

  it('draws the paired names alike', () => {
    expect(ICONS.rotate).toEqual(ICONS.refresh);
    expect(ICONS.arrowRight).toEqual(ICONS['arrow-right']);
  });

  it('fills the palette\'s paint dots and nothing else', () => {
    const filled = (name: keyof typeof ICONS) => ICONS[name].filter(([, attrs]) => attrs.fill === 'currentColor');
    expect(filled('palette')).toHaveLength(4);
    expect(filled('widget')).toHaveLength(0);
  });
});

describe('Icon', () => {
  it('is a 24 × 24 stroke drawing in the text colour, hidden from assistive technology', () => {
    const { container } = render(<Icon name="truck" className="h-4 w-4" />);
    const svg = container.querySelector('svg') as SVGSVGElement;
    expect(svg).toHaveAttribute('viewBox', '0 0 24 24');
    expect(svg).toHaveAttribute('fill', 'none');
    expect(svg).toHaveAttribute('stroke', 'currentColor');
    expect(svg).toHaveAttribute('stroke-width', '1.75');
    expect(svg).toHaveAttribute('stroke-linecap', 'round');
    expect(svg).toHaveAttribute('stroke-linejoin', 'round');
    expect(svg).toHaveAttribute('aria-hidden', 'true');
    expect(svg).toHaveClass('h-4', 'w-4');
    expect(svg.children).toHaveLength(ICONS.truck.length);
  });

  it('with a label is an image with that name', () => {
    render(<Icon name="mic" label="Microphone" strokeWidth={2} />);
    const img = screen.getByRole('img', { name: 'Microphone' });
    expect(img).toHaveAttribute('stroke-width', '2');
    expect(img).not.toHaveAttribute('aria-hidden');
  });

  it.each(['no-such-icon', 'toString', ''])('draws map-pin for %j', (name) => {
    const { container } = render(<Icon name={name} />);
    const { container: pin } = render(<Icon name="map-pin" />);
    expect(container.querySelector('svg')?.innerHTML).toBe(pin.querySelector('svg')?.innerHTML);
  });
});

describe('small pieces', () => {
  it.each([
    [['a', '', false, 'b', null, undefined, 'c'], 'a b c'],
    [[false, ''], ''],
  ] as const)('joinClasses(%j) is %j', (values, joined) => {
    expect(joinClasses(...values)).toBe(joined);
  });

  it('RollLabel shows one text to assistive technology at a time', () => {
    const { container, rerender } = render(<RollLabel on={false} off="Copy" onLabel="Copied" className="is-start" />);
    const roll = container.firstElementChild as HTMLElement;
    expect(roll).toHaveClass('lf-roll', 'is-start');
    expect(roll).not.toHaveClass('is-on');
    expect(roll.querySelector('.lf-roll-on')).toHaveAttribute('aria-hidden', 'true');
    expect(roll.querySelector('.lf-roll-off')).not.toHaveAttribute('aria-hidden');

    rerender(<RollLabel on off="Copy" onLabel="Copied" />);
    expect(roll).toHaveClass('is-on');
    expect(roll.querySelector('.lf-roll-off')).toHaveAttribute('aria-hidden', 'true');
    expect(roll.querySelector('.lf-roll-on')).not.toHaveAttribute('aria-hidden');
  });

  it('ProcessingDots pulses three dots one after the other', () => {
    const { container } = render(<ProcessingDots />);
    const dots = [...container.querySelectorAll<HTMLElement>('.lf-orb-dots > .lf-orb-dot')];
    expect(dots.map((dot) => dot.style.animationDelay)).toEqual(['0s', '0.15s', '0.3s']);
  });
});
