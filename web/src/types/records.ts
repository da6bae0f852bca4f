// Records of the session, run, shell and update commands.
import type { AgentInfo, AgentType } from './agent';

export type ChainStatus = 'Pending' | 'Triggered' | 'Skipped' | 'Failed';

export interface SuccessorConfig {
  workspace: string;
  instruction: string;
  name: string;
  agent_type: AgentType;
}

export interface ChainLink {
  chain_id: string;
  predecessor_id: string;
  successor_config: SuccessorConfig;
  status: ChainStatus;
}

export interface PersistedAgent {
  info: AgentInfo;
  pid: number | null;
  session_id: string | null;
  title: string | null;
  terminal_buffer: string[];
}

export interface SessionData {
  agents: PersistedAgent[];
  chains: ChainLink[];
  saved_at: string;
}

/** The free-form preferences object; the page owns its keys (camelCase). */
export type Preferences = Record<string, unknown>;

export interface LayoutPreset {
  name: string;
  data: unknown;
}

/** The layouts record the page stores whole through `save_layouts`. */
export interface LayoutsRecord {
  activePreset: string;
  presets: Record<string, LayoutPreset>;
}

/**
 * A run's health: the bare texts "Starting", "Running", "Stopped", "Failed", or
 * {Crashed: exit code}.
 */
export type RunHealth = 'Starting' | 'Running' | 'Stopped' | 'Failed' | { Crashed: number } | (string & {});

export interface RunInfo {
  run_id: string;
  agent_id: string;
  command: string;
  cwd: string;
  health: RunHealth;
  detected_urls: string[];
  retry_count: number;
}

export interface ProjectScript {
  name: string;
  command: string;
}

export interface ProjectInfo {
  scripts: ProjectScript[];
  project_type: string | null;
}

export interface PortStatus {
  available: boolean;
  pid: number | null;
}

/** The review-pipeline reply; its members keep the outside skill pack's camelCase keys. */
export interface GStackData {
  reviews: unknown[];
  skillHistory: unknown[];
}

export interface RollbackInfo {
  current_version: string;
  previous_version: string;
}

/** What `check_for_update` answers when a newer version is offered. */
export interface FoundUpdateRecord {
  version: string;
  date: string | null;
  body: string | null;
}

export interface ShellSpawnResult {
  shell_id: string;
}
