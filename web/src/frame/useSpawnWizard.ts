// The command palette's guided start of a workspace agent: the folder (from the system's picker),
// the instruction, then the name; Enter on the name sends one `spawn_agent`.
import { useRef, useState } from 'react';
import { backendApi } from '../bridge/backendApi';
import { failureWithReason } from '../bridge/invoke';
import { pickFolder } from '../bridge/transport';
import { conversationSize } from '../lib/conversationSize';
import { useAgentStore } from '../stores/agentStore';
import type { AgentType } from '../types/agent';
import { spawnArguments, type PaletteMode } from './paletteModel';

export interface WizardHost {
  setMode: (mode: PaletteMode) => void;
  setError: (text: string) => void;
  close: () => void;
}

export function useSpawnWizard(host: WizardHost, defaultAgentType: () => AgentType) {
  const [workspace, setWorkspace] = useState('');
  const [instruction, setInstruction] = useState('');
  const [name, setName] = useState('');
  const [agentType, setAgentType] = useState<AgentType>('ClaudeCode');
  const [webSearch, setWebSearch] = useState(false);
  // A second Enter while a request is out must not start a second agent.
  const inFlight = useRef(false);

  /** Back to an empty form, at each opening of the palette. */
  const reset = () => {
    setWorkspace('');
    setInstruction('');
    setName('');
    setWebSearch(false);
  };

  const start = (type?: AgentType) => {
    setAgentType(type ?? defaultAgentType());
    host.setError('');
    pickFolder('Select workspace folder').then(
      (folder) => {
        if (!folder) return;
        setWorkspace(folder);
        host.setMode('spawn-instruction');
      },
      (reason) => host.setError(failureWithReason(reason, 'Failed to open folder dialog')),
    );
  };

  /** Enter on the instruction: on to the name once there is one. */
  const confirmInstruction = () => {
    if (instruction.trim() === '') return;
    setName('');
    host.setMode('spawn-name');
  };

  const send = () => {
    if (inFlight.current) return;
    inFlight.current = true;
    host.setError('');
    const args = spawnArguments({ workspace, instruction, name, agentType, webSearch });
    backendApi
      .spawnAgent(
        args.workspace,
        args.instruction,
        args.name,
        args.agentType,
        undefined,
        undefined,
        args.webSearch,
        undefined,
        undefined,
        conversationSize(),
      )
      .then(
        (info) => {
          const store = useAgentStore.getState();
          store.setAgentTask(info.id, args.instruction);
          store.selectAgent(info.id);
          host.close();
        },
        (reason) => host.setError(failureWithReason(reason, 'Failed to spawn agent')),
      )
      .finally(() => {
        inFlight.current = false;
      });
  };

  return {
    workspace,
    instruction,
    setInstruction,
    name,
    setName,
    agentType,
    webSearch,
    setWebSearch,
    reset,
    start,
    confirmInstruction,
    send,
  };
}
