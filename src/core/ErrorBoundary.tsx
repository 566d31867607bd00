// A part of a page that throws while it renders shows one sentence in its place; the rest
// of the page keeps working. Each window's root has one, and so has each surface loaded
// on first use, so one broken surface never blanks the window.
import { Component, type ErrorInfo, type ReactNode } from 'react';

export const SURFACE_FAILED_TEXT = "This part of the window couldn't be shown. Close it and try again.";
export const WINDOW_FAILED_TEXT = "Something went wrong in this window. Close it and open it again.";

interface ErrorBoundaryProps {
  /** Names the part in the console's message. */
  name: string;
  /** The sentence shown instead of the part. */
  text?: string;
  /** Whole-window fallback: fills the window so the sentence is readable on a transparent page. */
  window?: boolean;
  /** A new value tries the part again (the data it failed on has changed). */
  resetKey?: unknown;
  children?: ReactNode;
}

interface ErrorBoundaryState {
  failed: boolean;
}

// React catches render errors only in a class component; this is the whole of it.
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  override state: ErrorBoundaryState = { failed: false };

  static getDerivedStateFromError(): ErrorBoundaryState {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`${this.props.name} failed to render:`, error, info.componentStack);
  }

  override componentDidUpdate(previous: ErrorBoundaryProps): void {
    if (this.state.failed && previous.resetKey !== this.props.resetKey) this.setState({ failed: false });
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    const text = this.props.text ?? (this.props.window ? WINDOW_FAILED_TEXT : SURFACE_FAILED_TEXT);
    return (
      <p
        role="alert"
        data-failed-part={this.props.name}
        className={
          this.props.window
            ? 'lf-failed-window m-0 flex h-full min-h-[6rem] items-center justify-center rounded-2xl bg-slate-950/95 p-4 text-center text-sm text-slate-200'
            : 'lf-failed-part m-0 rounded-lg border border-white/10 bg-slate-950/90 px-3 py-2 text-sm text-slate-300'
        }
      >
        {text}
      </p>
    );
  }
}
