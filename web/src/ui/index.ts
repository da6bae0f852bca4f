// The shared widgets of the page, for the application root and every panel.
export * from './menus';
export { DialogHost } from './dialogs/DialogHost';
export { ErrorDialog } from './dialogs/ErrorDialog';
export { Toaster, ToastItem } from './toasts/Toaster';
export { Spinner } from './toasts/Spinner';
export { GeneratingIndicator, LoadingAnimation, agentShortName } from './toasts/GeneratingIndicator';
export { showConfirm, showPrompt, resolveDialog, useDialogStore } from '../stores/dialogStore';
export { showToast, useToastStore } from '../stores/toastStore';
