// Shows the toast store's notices in a column at the bottom right, above the modal dialogs and
// below menus. Mounted once by the application root.
import { useEffect, useState } from 'react';
import { useToastStore, type Toast } from '../../stores/toastStore';

/** A leaving toast is removed before its 150 ms fade has quite finished. */
export const TOAST_REMOVE_DELAY_MS = 100;

export function Toaster() {
  const toasts = useToastStore((state) => state.toasts);
  if (toasts.length === 0) return null;
  return (
    <div className="pointer-events-none fixed right-4 bottom-10 z-[1001] flex flex-col gap-2">
      {toasts.map((toast) => (
        <ToastItem key={toast.id} toast={toast} />
      ))}
    </div>
  );
}

export function ToastItem({ toast }: { toast: Toast }) {
  const [leaving, setLeaving] = useState(false);

  useEffect(() => {
    let removeTimer: ReturnType<typeof setTimeout> | undefined;
    const leaveTimer = setTimeout(() => {
      setLeaving(true);
      removeTimer = setTimeout(() => useToastStore.getState().removeToast(toast.id), TOAST_REMOVE_DELAY_MS);
    }, toast.duration);
    return () => {
      clearTimeout(leaveTimer);
      clearTimeout(removeTimer);
    };
  }, [toast.id, toast.duration]);

  const look =
    toast.variant === 'error'
      ? 'text-status-error border-[color-mix(in_srgb,var(--error)_30%,transparent)]'
      : 'text-text-1 border-border';
  return (
    <div
      role="status"
      aria-live="polite"
      data-leaving={leaving || undefined}
      className={`rounded-lg border bg-bg-1 px-3 py-2 font-body text-[13px] shadow-2xl transition-[opacity,translate] duration-150 ease-out ${look} ${
        leaving ? 'translate-y-2 opacity-0' : 'animate-[toast-enter_150ms_ease-out]'
      }`}
    >
      {toast.message}
    </div>
  );
}
