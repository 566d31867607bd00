import '../../styles/interFonts';
import '../../styles/callprompt.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

// The call popup's application replaces this empty surface later.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <div data-page="callprompt" className="h-full" />
  </StrictMode>,
);
