import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryTransport } from '../bridge/transport';
import { useAgentStore } from '../stores/agentStore';
import { addAgents, agentRecord, resetPageState } from '../test/pageFixtures';
import { CommandPalette, PALETTE_FOCUS_DELAY_MS } from './CommandPalette';
import { provideFrameServices, resetFrameServices, testActions } from '../test/frameTestSupport';
import { deferred } from '../test/scmTestSupport';

// The folder picker as the user answers it; the page reaches it through the transport.
let chooseFolder: ReturnType<typeof vi.fn<(title: string) => Promise<string | null>>>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  resetPageState();
  resetFrameServices();
  chooseFolder = vi.fn(async () => '/repo');
  memoryTransport.answer('plugin:dialog|open', (args) => chooseFolder(String(args.title)));
});

afterEach(() => {
  vi.useRealTimers();
  resetFrameServices();
});

/** Lets settled promises run their callbacks inside React's act. */
async function settle() {
  for (let turn = 0; turn < 4; turn++) await act(async () => undefined);
}

function renderPalette() {
  render(<CommandPalette actions={testActions} />);
}

function openPalette() {
  act(() => useAgentStore.getState().setCommandPaletteOpen(true));
  act(() => vi.advanceTimersByTime(PALETTE_FOCUS_DELAY_MS));
}

const isOpen = () => useAgentStore.getState().commandPaletteOpen;
const box = () => screen.getByRole('dialog', { name: 'Command palette' });
const field = () => screen.getByRole('textbox') as HTMLInputElement;
const press = (key: string) => fireEvent.keyDown(document.activeElement ?? box(), { key });
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const rows = () => screen.queryAllByRole('option').map((row) => row.textContent);
const highlighted = () =>
  screen.queryAllByRole('option').findIndex((row) => row.getAttribute('aria-selected') === 'true');
const caption = () => screen.queryByTestId('palette-caption')?.textContent ?? null;
const errorStrip = () => screen.queryByRole('alert')?.textContent ?? null;

describe('search', () => {
  it('opens empty with the focus in its field, and reopens reset', () => {
    renderPalette();
    expect(screen.queryByRole('dialog')).toBeNull();
    openPalette();
    expect(document.activeElement).toBe(field());
    expect(field().placeholder).toBe('Type a command...');
    type('layout');
    press('ArrowDown');
    press('Escape');
    expect(isOpen()).toBe(false);
    openPalette();
    expect(field().value).toBe('');
    expect(highlighted()).toBe(0);
  });

  it('filters, moves the highlight without wrapping and runs the highlighted row', () => {
    const focus = vi.fn();
    window.addEventListener('vorn:focus-panel', focus);
    renderPalette();
    openPalette();
    type('focus');
    expect(rows()).toEqual([
      'Focus Conversation panelCtrl+Shift+1',
      'Focus Source Control panelCtrl+Shift+2',
      'Focus TerminalCtrl+Shift+3',
    ]);
    press('ArrowUp');
    expect(highlighted()).toBe(0);
    for (let count = 0; count < 5; count++) press('ArrowDown');
    expect(highlighted()).toBe(2);
    press('Enter');
    expect((focus.mock.calls[0][0] as CustomEvent).detail).toEqual({ type: 'terminal' });
    expect(isOpen()).toBe(false);
    window.removeEventListener('vorn:focus-panel', focus);
  });

  it('shows when nothing matches, where Enter does nothing', () => {
    renderPalette();
    openPalette();
    type('nothing like this');
    expect(screen.getByText('No matching commands')).toBeTruthy();
    press('Enter');
    expect(isOpen()).toBe(true);
  });

  it('keeps the highlight as an index when the list shrinks under it', () => {
    addAgents(agentRecord('a'), agentRecord('b'));
    renderPalette();
    openPalette();
    type('kill');
    press('ArrowDown');
    expect(highlighted()).toBe(1);
    act(() => useAgentStore.getState().updateAgent(agentRecord('b', { state: { type: 'Idle' } })));
    expect(rows()).toEqual(['Kill agent: Agent a']);
    expect(highlighted()).toBe(-1);
    const removals = vi.fn(async () => undefined);
    provideFrameServices({ removeAgentWithConfirm: removals });
    press('Enter');
    expect(isOpen()).toBe(true);
    press('ArrowDown');
    press('Enter');
    expect(removals).toHaveBeenCalledWith('a');
  });

  it('shows rows whose operation is missing as disabled, and they do nothing', () => {
    addAgents(agentRecord('a'));
    renderPalette();
    openPalette();
    const free = screen.getByText('New Free Agent').closest('[role="option"]')!;
    expect(free.getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(free);
    expect(screen.getByText('Kill agent: Agent a').closest('[role="option"]')!.getAttribute('aria-disabled')).toBe(
      'true',
    );
    expect(isOpen()).toBe(true);
  });

  it('closes once a free spawn or a kill has finished', async () => {
    const spawn = deferred<void>();
    const quickSpawnFree = vi.fn(() => spawn.promise);
    provideFrameServices({ quickSpawnFree });
    act(() => useAgentStore.setState({ availableAgentTypes: ['ClaudeCode', 'Codex'] }));
    renderPalette();
    openPalette();
    fireEvent.click(screen.getByText('New Codex Free Agent'));
    expect(quickSpawnFree).toHaveBeenCalledWith('Codex');
    await settle();
    expect(isOpen()).toBe(true);
    spawn.resolve();
    await settle();
    expect(isOpen()).toBe(false);
  });

  it('closes on a backdrop click and sends layout requests', () => {
    const save = vi.fn();
    window.addEventListener('vorn:save-layout', save);
    renderPalette();
    openPalette();
    fireEvent.click(screen.getByText('Save current layout'));
    expect(save).toHaveBeenCalledTimes(1);
    expect(isOpen()).toBe(false);
    openPalette();
    fireEvent.click(screen.getByTestId('palette-backdrop'));
    expect(isOpen()).toBe(false);
    window.removeEventListener('vorn:save-layout', save);
  });
});

describe('starting a workspace agent', () => {
  beforeEach(() => {
    memoryTransport.answer('spawn_agent', (args) => agentRecord('new-agent', { name: String(args.name) }));
  });

  async function reachName(instruction = 'fix the tests') {
    renderPalette();
    openPalette();
    press('Enter');
    await settle();
    expect(chooseFolder).toHaveBeenCalledWith('Select workspace folder');
    expect(caption()).toBe('Workspace: /repo');
    act(() => vi.advanceTimersByTime(PALETTE_FOCUS_DELAY_MS));
    type('   ');
    press('Enter');
    expect(field().placeholder).toBe('Enter instruction for the agent...');
    type(instruction);
    press('Enter');
    act(() => vi.advanceTimersByTime(PALETTE_FOCUS_DELAY_MS));
    expect(field().placeholder).toBe('Agent name (Enter to use default)...');
    expect(caption()).toBe(`Instruction: ${instruction}`);
  }

  it('sends one spawn with the trimmed texts, records the task and selects the agent', async () => {
    await reachName('  fix the tests ');
    press('Enter');
    press('Enter');
    await settle();
    expect(memoryTransport.callsOf('spawn_agent').map((call) => call.args)).toEqual([
      { workspace: '/repo', instruction: 'fix the tests', name: 'Agent', agentType: 'ClaudeCode' },
    ]);
    const store = useAgentStore.getState();
    expect(store.agentTasks['new-agent']).toBe('fix the tests');
    expect(store.selectedAgentId).toBe('new-agent');
    expect(isOpen()).toBe(false);
  });

  it('stays on the name with the fixed text and the reason when the spawn is refused, and may try again', async () => {
    memoryTransport.answer('spawn_agent', () => {
      throw 'Workspace path cannot be empty. Use a free agent (no workspace) instead.';
    });
    await reachName();
    type('Scout');
    press('Enter');
    await settle();
    expect(errorStrip()).toBe(
      'Failed to spawn agent: Workspace path cannot be empty. Use a free agent (no workspace) instead.',
    );
    expect(field().value).toBe('Scout');
    expect(isOpen()).toBe(true);
    memoryTransport.answer('spawn_agent', () => agentRecord('x'));
    press('Enter');
    await settle();
    expect(memoryTransport.callsOf('spawn_agent').map((call) => call.args.name)).toEqual(['Scout', 'Scout']);
    expect(isOpen()).toBe(false);
  });

  it.each<[string, boolean]>([
    ['unticked', false],
    ['ticked', true],
  ])('sends the web-search box of a Codex agent, %s', async (_name, ticked) => {
    act(() => useAgentStore.setState({ availableAgentTypes: ['ClaudeCode', 'Codex'] }));
    renderPalette();
    openPalette();
    fireEvent.click(screen.getByText('New Codex Workspace Agent'));
    await settle();
    if (ticked) fireEvent.click(screen.getByLabelText('Enable web search'));
    type('go');
    press('Enter');
    press('Enter');
    await settle();
    expect(memoryTransport.callsOf('spawn_agent')[0].args).toMatchObject({ agentType: 'Codex', webSearch: ticked });
  });

  it('starts the default agent type when the row names none', async () => {
    provideFrameServices({ getDefaultAgentType: () => 'Codex' });
    renderPalette();
    openPalette();
    press('Enter');
    await settle();
    expect(screen.getByLabelText('Enable web search')).toBeTruthy();
    type('go');
    press('Enter');
    press('Enter');
    await settle();
    expect(memoryTransport.callsOf('spawn_agent')[0].args).toMatchObject({ agentType: 'Codex', webSearch: false });
  });

  it.each<[string, () => Promise<string | null>, string | null]>([
    ['cancelled', async () => null, null],
    ['failing with an error object', async () => Promise.reject(new Error('portal gone')), 'portal gone'],
    ['failing with a text', async () => Promise.reject('no dialog'), 'Failed to open folder dialog: no dialog'],
    ['failing without a text', async () => Promise.reject(''), 'Failed to open folder dialog'],
  ])('stays in search with its query when the folder dialog is %s', async (_name, answer, shown) => {
    chooseFolder.mockImplementation(answer);
    renderPalette();
    openPalette();
    type('workspace');
    press('Enter');
    await settle();
    expect(field().value).toBe('workspace');
    expect(field().placeholder).toBe('Type a command...');
    expect(errorStrip()).toBe(shown);
  });
});

describe('defining a chain', () => {
  beforeEach(() => {
    addAgents(agentRecord('a', { state: { type: 'Idle' } }), agentRecord('b'));
    memoryTransport.answer('define_chain', () => 'chain-1');
  });

  async function defineChain(instruction: string) {
    openPalette();
    type('chain');
    press('Enter');
    act(() => vi.advanceTimersByTime(PALETTE_FOCUS_DELAY_MS));
    expect(caption()).toBe('Select predecessor agent:');
    expect(rows()).toEqual(['Agent a', 'Agent b']);
    // No text field here: the box itself takes the keys.
    expect(document.activeElement).toBe(box());
    press('ArrowDown');
    chooseFolder.mockResolvedValueOnce(null);
    press('Enter');
    await settle();
    expect(chooseFolder).toHaveBeenLastCalledWith('Select successor workspace');
    expect(screen.getByText('Press Enter to continue · Escape to cancel')).toBeTruthy();
    act(() => vi.advanceTimersByTime(PALETTE_FOCUS_DELAY_MS));
    chooseFolder.mockResolvedValueOnce('/next');
    press('Enter');
    await settle();
    expect(caption()).toBe('Chain: after predecessor finishes → workspace: /next');
    act(() => vi.advanceTimersByTime(PALETTE_FOCUS_DELAY_MS));
    if (instruction) type(instruction);
    press('Enter');
    act(() => vi.advanceTimersByTime(PALETTE_FOCUS_DELAY_MS));
    expect(field().placeholder).toBe('Successor agent name (Enter for default)...');
  }

  it('sends the chain once without an agent type and closes', async () => {
    renderPalette();
    await defineChain(' review it ');
    press('Enter');
    press('Enter');
    await settle();
    expect(memoryTransport.callsOf('define_chain').map((call) => call.args)).toEqual([
      {
        predecessorId: 'b',
        successorWorkspace: '/next',
        successorInstruction: 'review it',
        successorName: 'Successor',
      },
    ]);
    expect(isOpen()).toBe(false);
    // The next chain starts from the instruction typed for this one.
    await defineChain('');
    expect(caption()).toBe('Instruction:  review it ');
  });

  it('shows a refused chain in the error strip and stays open', async () => {
    memoryTransport.answer('define_chain', () => {
      throw 'Invalid chain configuration: Successor workspace does not exist: /next';
    });
    renderPalette();
    await defineChain('go');
    press('Enter');
    await settle();
    expect(errorStrip()).toBe('Invalid chain configuration: Successor workspace does not exist: /next');
    expect(isOpen()).toBe(true);
  });

  it('closes with Escape from a step without a text field', async () => {
    renderPalette();
    openPalette();
    type('chain');
    press('Enter');
    act(() => vi.advanceTimersByTime(PALETTE_FOCUS_DELAY_MS));
    press('Escape');
    expect(isOpen()).toBe(false);
  });
});
