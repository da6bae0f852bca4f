// Shared set-up for every page test.
import { afterEach } from 'vitest';
import { memoryTransport } from '../bridge/transport';

afterEach(() => {
  localStorage.clear();
  // Each test starts with no recorded calls, answers or subscriptions on the stand-in host.
  memoryTransport.reset();
});
