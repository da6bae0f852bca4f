// Catches a failure while rendering the dock and offers to start again from the default layout.
import { Component, type ErrorInfo, type ReactNode } from 'react';

interface Props {
  onReset: () => void;
  children: ReactNode;
}

interface State {
  failed: boolean;
}

export class LayoutErrorBoundary extends Component<Props, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[DockLayout] Render error:', error, info.componentStack);
  }

  private readonly reset = () => {
    this.setState({ failed: false });
    this.props.onReset();
  };

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="flex h-full w-full flex-col items-center justify-center gap-2 bg-bg-0" role="alert">
        <svg
          width="40"
          height="40"
          viewBox="0 0 24 24"
          fill="none"
          stroke="currentColor"
          strokeWidth="1.5"
          className="text-accent opacity-40"
          aria-hidden="true"
        >
          <path d="M12 3l9.5 17h-19L12 3z" strokeLinejoin="round" />
          <path d="M12 10v4M12 17.5v.5" strokeLinecap="round" />
        </svg>
        <span className="text-[13px] text-text-2">Layout failed to load.</span>
        <span className="text-[12px] text-text-3">Try resetting to the default layout</span>
        <button
          type="button"
          onClick={this.reset}
          className="mt-1 flex items-center gap-1.5 rounded-[4px] border border-border px-3 py-1 text-[12px] text-text-1 hover:bg-bg-2"
        >
          <svg
            width="12"
            height="12"
            viewBox="0 0 16 16"
            fill="none"
            stroke="currentColor"
            strokeWidth="1.5"
            strokeLinecap="round"
            aria-hidden="true"
          >
            <path d="M13 8a5 5 0 1 1-1.5-3.5M13 2.5V5h-2.5" />
          </svg>
          Reset to default
        </button>
      </div>
    );
  }
}
