// The command palette's guided definition of a chain: the predecessor (from the agent list), the
// successor's folder (from the system's picker), its instruction, then its name; Enter on the
// name sends one `define_chain`.
import { useRef, useState } from 'react';
import { backendApi } from '../bridge/backendApi';
import { failureText } from '../bridge/invoke';
import { ignoreFailure } from '../lib/failures';
import { pickFolder } from '../bridge/transport';
import { useAgentStore } from '../stores/agentStore';
import { chainArguments } from './paletteModel';
import type { WizardHost } from './useSpawnWizard';

export function useChainWizard(host: WizardHost) {
  const [predecessorId, setPredecessorId] = useState('');
  const [successorWorkspace, setSuccessorWorkspace] = useState('');
  const [successorInstruction, setSuccessorInstruction] = useState('');
  const [successorName, setSuccessorName] = useState('');
  // A second Enter while a request is out must not define a second chain.
  const inFlight = useRef(false);

  const start = () => {
    if (useAgentStore.getState().agents.length > 0) host.setMode('chain-predecessor');
  };

  const chooseSuccessorFolder = () => {
    // A picker that cannot open leaves the step as it is, with its own Enter to try again.
    ignoreFailure(
      pickFolder('Select successor workspace').then((folder) => {
        if (!folder) return;
        setSuccessorWorkspace(folder);
        host.setMode('chain-instruction');
      }),
    );
  };

  const choosePredecessor = (agentId: string) => {
    setPredecessorId(agentId);
    host.setMode('chain-workspace');
    chooseSuccessorFolder();
  };

  /** Enter on the instruction: on to the name once there is one. */
  const confirmInstruction = () => {
    if (successorInstruction.trim() === '') return;
    setSuccessorName('');
    host.setMode('chain-name');
  };

  const send = () => {
    if (inFlight.current) return;
    inFlight.current = true;
    host.setError('');
    const args = chainArguments({ predecessorId, successorWorkspace, successorInstruction, successorName });
    backendApi
      .defineChain(args.predecessorId, args.successorWorkspace, args.successorInstruction, args.successorName)
      .then(host.close, (reason) => host.setError(failureText(reason, 'Failed to define chain')))
      .finally(() => {
        inFlight.current = false;
      });
  };

  return {
    successorWorkspace,
    successorInstruction,
    setSuccessorInstruction,
    successorName,
    setSuccessorName,
    start,
    chooseSuccessorFolder,
    choosePredecessor,
    confirmInstruction,
    send,
  };
}
