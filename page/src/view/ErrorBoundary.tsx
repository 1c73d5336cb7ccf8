// Replaces the view with a readable report when rendering throws, and hands the report to the
// native side when it listens for one.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { colors, fonts, sizes } from '../theme';

interface Props {
  children: ReactNode;
}
interface State {
  error: { message: string; stack: string; componentStack: string } | null;
}

type ReportFn = (report: string) => void;

export function composeErrorReport(error: unknown, componentStack: string): { message: string; stack: string; report: string } {
  const message = error instanceof Error ? error.message : String(error);
  const stack = error instanceof Error && error.stack ? error.stack : '';
  return { message, stack, report: `${message}\n${stack}\n--- componentStack ---\n${componentStack}` };
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    const { message, stack } = composeErrorReport(error, '');
    return { error: { message, stack, componentStack: '' } };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const componentStack = info.componentStack ?? '';
    const { message, stack, report } = composeErrorReport(error, componentStack);
    const hook = (window as unknown as { SynthReportJsError?: ReportFn }).SynthReportJsError;
    if (typeof hook === 'function') {
      try {
        hook(report);
      } catch {
        // The report is a courtesy; the panel below is what counts.
      }
    }
    console.error('[ErrorBoundary]', report);
    this.setState({ error: { message, stack, componentStack } });
  }

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div
        role="alert"
        style={{
          position: 'fixed',
          inset: 0,
          overflow: 'auto',
          zIndex: 999999,
          background: colors.errorBackground,
          color: colors.errorText,
          font: `${sizes.errorText}px/1.5 ${fonts.errorMono}`,
          padding: sizes.errorPadding,
          whiteSpace: 'pre-wrap',
          boxSizing: 'border-box',
        }}
      >
        <div style={{ fontWeight: 'bold', color: colors.errorTitle, marginBottom: 8 }}>Morva-7 UI error</div>
        {`${error.message}\n\n${error.stack}\n\n--- component stack ---\n${error.componentStack}`}
      </div>
    );
  }
}
