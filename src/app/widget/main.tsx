import '../../styles/interFonts';
import '../../styles/widget.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

// The floating widget's application replaces this empty surface later.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <div data-page="widget" className="h-full" />
  </StrictMode>,
);
