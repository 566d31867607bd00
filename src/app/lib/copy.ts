// Putting text on the clipboard from the main page: the page's clipboard when it has
// one, else the shell's command, else a selected text area and the copy command.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invokeCommand, isShell } from '../../core/bridge';
import { COMMANDS } from '../../core/commands';
import { useUiStore } from '../stores/uiStore';

export const COPY_FAILED_TEXT = "Couldn't copy. Select the text and press Ctrl+C.";

function copyThroughTextArea(text: string): void {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.top = '-1000px';
  area.style.opacity = '0';
  document.body.appendChild(area);
  try {
    area.select();
    if (!document.execCommand('copy')) throw new Error('The copy command was refused');
  } finally {
    area.remove();
  }
}

/** True when the text is on the clipboard; on failure a notice says what to do instead. */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (typeof navigator !== 'undefined' && navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
      // A refusal here is final: the command would meet the same clipboard.
      await navigator.clipboard.writeText(text);
    } else if (isShell()) {
      await invokeCommand(COMMANDS.copyToClipboard, { text });
    } else {
      copyThroughTextArea(text);
    }
    return true;
  } catch (err) {
    console.error('Failed to copy:', err);
    useUiStore.getState().showNotice({ kind: 'error', id: 'copy', message: COPY_FAILED_TEXT });
    return false;
  }
}

/** `copy` puts text on the clipboard; `copied` stays true for `durationMs` after a success. */
export function useCopy(durationMs = 2000): { copy: (text: string) => Promise<boolean>; copied: boolean } {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const copy = useCallback(
    async (text: string) => {
      const ok = await copyText(text);
      if (ok) {
        setCopied(true);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), durationMs);
      }
      return ok;
    },
    [durationMs],
  );

  return { copy, copied };
}
