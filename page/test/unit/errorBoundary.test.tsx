import { render, screen } from '@testing-library/react';
import { ErrorBoundary } from '../../src/view/ErrorBoundary';

function Broken(): never {
  throw new Error('knob exploded');
}

describe('error boundary', () => {
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>).SynthReportJsError;
    vi.restoreAllMocks();
  });

  it('shows the error panel and reports to the host', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const report = vi.fn((_report: string) => {
      throw new Error('host side failed'); // ignored by the boundary
    });
    (window as unknown as Record<string, unknown>).SynthReportJsError = report;
    render(
      <ErrorBoundary>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByText('Morva-7 UI error')).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent(/knob exploded[\s\S]*--- component stack ---[\s\S]*Broken/);
    expect(report).toHaveBeenCalledTimes(1);
    expect(report.mock.calls[0][0]).toMatch(/^knob exploded\n[\s\S]*\n--- componentStack ---\n[\s\S]*Broken/);
  });

  it('renders its children when nothing throws', () => {
    render(
      <ErrorBoundary>
        <span>panel</span>
      </ErrorBoundary>,
    );
    expect(screen.getByText('panel')).toBeInTheDocument();
  });
});
