// Restarting the application through the framework's process facility.
import { restartProcess } from '../bridge/transport';

export function restartApp(): Promise<unknown> {
  return restartProcess();
}
