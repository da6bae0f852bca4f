// Transient notices at the bottom right. Any code calls showToast; the single Toaster shows them,
// and each toast removes itself when its time is up (see ui/toasts/Toaster.tsx).
import { create } from './state';

export type ToastVariant = 'info' | 'error';

export interface Toast {
  /** From a page-wide counter that only grows; ids are never reused. */
  id: number;
  message: string;
  variant: ToastVariant;
  /** Milliseconds on screen before the toast starts to leave. */
  duration: number;
}

interface ToastState {
  /** The toasts on screen, oldest first. */
  toasts: Toast[];
  addToast: (toast: Omit<Toast, 'id'>) => void;
  removeToast: (id: number) => void;
}

export const DEFAULT_TOAST_DURATION_MS = 3000;

let nextToastId = 0;

export const useToastStore = create<ToastState>((set) => ({
  toasts: [],
  addToast: (toast) => set((state) => ({ toasts: [...state.toasts, { ...toast, id: nextToastId++ }] })),
  removeToast: (id) =>
    set((state) =>
      state.toasts.some((toast) => toast.id === id)
        ? { toasts: state.toasts.filter((toast) => toast.id !== id) }
        : state,
    ),
}));

export function showToast(
  message: string,
  variant: ToastVariant = 'info',
  duration: number = DEFAULT_TOAST_DURATION_MS,
): void {
  useToastStore.getState().addToast({ message, variant, duration });
}
