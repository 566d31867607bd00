import { fireEvent } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { suppressContextMenu } from './contextMenu';

let undo: () => void;

beforeEach(() => {
  document.body.innerHTML = `
    <p id="plain">Pickup in Dallas</p>
    <input id="input" value="Dallas" />
    <textarea id="textarea">notes</textarea>
    <div id="editable-empty" contenteditable="">a</div>
    <div id="editable-true" contenteditable="true"><b id="inside-editable">b</b></div>
    <div id="editable-upper" contenteditable="TRUE">c</div>
    <div id="editable-false" contenteditable="false">d</div>
    <p id="blank">   </p>
  `;
  undo = suppressContextMenu();
});

afterEach(() => {
  undo();
  document.getSelection()?.removeAllRanges();
  document.body.innerHTML = '';
});

/** True when the browser's menu would open. */
function menuOpensOn(id: string): boolean {
  return fireEvent.contextMenu(document.getElementById(id)!);
}

function select(id: string) {
  const range = document.createRange();
  range.selectNodeContents(document.getElementById(id)!);
  document.getSelection()!.removeAllRanges();
  document.getSelection()!.addRange(range);
}

describe('suppressContextMenu', () => {
  it.each([
    ['plain text with nothing selected', 'plain', false],
    ['a text input', 'input', true],
    ['a text area', 'textarea', true],
    ['an element with an empty contenteditable', 'editable-empty', true],
    ['an element inside contenteditable="true"', 'inside-editable', true],
    ['contenteditable written in capitals', 'editable-upper', true],
    ['contenteditable="false"', 'editable-false', false],
  ])('on %s: menu %s', (_case, id, opens) => {
    expect(menuOpensOn(id)).toBe(opens);
  });

  it('allows the menu anywhere while some text is selected', () => {
    select('plain');
    expect(menuOpensOn('editable-false')).toBe(true);
  });

  it('treats a selection of white space as no selection', () => {
    select('blank');
    expect(menuOpensOn('plain')).toBe(false);
  });

  it('installs nothing when disabled', () => {
    undo();
    undo = suppressContextMenu(false);
    expect(menuOpensOn('plain')).toBe(true);
  });

  it('ignores a request whose target is not an element', () => {
    expect(fireEvent.contextMenu(document)).toBe(false);
  });
});
