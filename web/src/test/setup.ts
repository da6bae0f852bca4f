// Shared set-up for every page test.
import { afterEach } from 'vitest';

afterEach(() => {
  localStorage.clear();
});
