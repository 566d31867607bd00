// jsdom has no PointerEvent; without it Testing Library sends plain events that carry
// no button. A MouseEvent with the pointer fields is enough for the page code.
if (typeof window.PointerEvent === 'undefined') {
  class PointerEventShim extends MouseEvent {
    readonly pointerId: number;
    readonly pointerType: string;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 1;
      this.pointerType = init.pointerType ?? 'mouse';
    }
  }
  window.PointerEvent = PointerEventShim as unknown as typeof PointerEvent;
}

// Nor the elements' onpointer… handler properties, by which the renderer learns that an
// event's name is lower case (every engine has them); without them it would listen for
// "PointerMove" and never hear Testing Library's "pointermove".
for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel', 'pointerover', 'pointerout', 'pointerenter', 'pointerleave']) {
  if (!(`on${type}` in HTMLElement.prototype))
    Object.defineProperty(HTMLElement.prototype, `on${type}`, { value: null, writable: true, configurable: true });
}

export {};
