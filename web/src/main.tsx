import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { useBackendEvents } from './bridge/eventBridge';
import './styles/index.css';

function App() {
  // The agent store follows the core's events for as long as the page's root is mounted.
  useBackendEvents();
  return <div data-testid="app-root">Vorn</div>;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
