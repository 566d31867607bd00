// The driver message as text, its holes marked: shared by the capture screen and the widget.
import { driverMessageSegments, type DriverMessage } from '../../core/loads';

export function DriverMessageText({
  text,
  className = '',
  holeClassName = '',
}: {
  text: DriverMessage | string;
  className?: string;
  holeClassName?: string;
}) {
  return (
    <pre className={`whitespace-pre-wrap font-sans ${className}`} data-testid="driver-message">
      {driverMessageSegments(text).map((piece, i) =>
        piece.kind === 'hole' ? (
          <mark key={i} className={holeClassName} title="Not heard on the call. The driver gets TBD here.">
            TBD
          </mark>
        ) : (
          <span key={i}>{piece.text}</span>
        ),
      )}
    </pre>
  );
}
