import { describe, expect, it } from 'vitest';
import { ShellOutputRouter } from './shellOutputRouter';

const sink = () => {
  const writes: string[] = [];
  return { writes, write: (data: string) => writes.push(data) };
};

describe('ShellOutputRouter', () => {
  it('holds output that arrives before the terminal and gives it to every terminal built for the shell', () => {
    const router = new ShellOutputRouter();
    router.deliver('s1', 'PS> ');
    router.deliver('s1', 'ready');
    const first = sink();
    const detachFirst = router.attach('s1', first);
    router.deliver('s1', ' a');
    detachFirst();
    // While no terminal is attached after the first one, output has nowhere to go.
    router.deliver('s1', ' lost');
    const second = sink();
    router.attach('s1', second);
    router.deliver('s1', ' b');
    router.deliver('s2', 'other shell');
    expect(first.writes).toEqual(['PS> ready', ' a']);
    expect(second.writes).toEqual(['PS> ready', ' b']);

    router.forget('s1');
    router.deliver('s1', 'after the end');
    expect(second.writes).toEqual(['PS> ready', ' b']);
  });
});
