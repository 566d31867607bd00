import '../../styles/interFonts';
import '@fontsource/inter/800.css';
import '@fontsource/jetbrains-mono/400.css';
import '@fontsource/jetbrains-mono/500.css';
import '../../styles/main.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { MainPlaceholder } from './MainPlaceholder';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <MainPlaceholder />
  </StrictMode>,
);
