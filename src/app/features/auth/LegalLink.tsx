// A link to one of the legal texts. The shell opens it in the browser; where it cannot
// (outside the desktop app, or refused) a plain new browser window does.
import type { ReactNode } from 'react';
import { openLegal } from '../../../core/commands';

export function LegalLink({ href, children }: { href: string; children: ReactNode }) {
  return (
    <a
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      className="font-medium text-accent-400 underline-offset-2 hover:underline"
      onClick={(event) => {
        event.preventDefault();
        openLegal(href).catch(() => {
          window.open(href, '_blank', 'noopener,noreferrer');
        });
      }}
    >
      {children}
    </a>
  );
}
