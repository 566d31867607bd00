/**
 * A ref that gives its element the focus when the element appears. Use it instead of the
 * `autoFocus` prop: the pages' renderer leaves that to the engine as the plain attribute,
 * which the engine honours at most once per document, so a dialog's field or button shown
 * later would not get the focus.
 */
export function focusOnMount(element: HTMLElement | null): void {
  element?.focus();
}
