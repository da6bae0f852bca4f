// The page's entry: the stored theme is applied before anything is rendered, so the first paint
// already has it; then the root is rendered in strict mode.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { initTheme } from './lib/theme';
import { keepFocusInPanels } from './ui/focusHome';
import { watchUserActivity } from './lib/userActivity';
import { App } from './App';
import './styles/index.css';

initTheme();
keepFocusInPanels();
// From the start, so that the page's own work keeps clear of the user's first keys too.
watchUserActivity();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
