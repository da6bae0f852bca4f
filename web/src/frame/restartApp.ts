// Restarting the application: the core ends the shells and runs and starts the installed program
// anew, which after an installed update is the new version.
import { backendApi } from '../bridge/backendApi';

export function restartApp(): Promise<unknown> {
  return backendApi.restartApp();
}
