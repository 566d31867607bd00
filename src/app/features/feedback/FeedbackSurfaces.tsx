// The feedback form and its offer card, which arrive together after the first paint.
import { FeedbackDialog } from './FeedbackDialog';
import { FeedbackPrompt } from './FeedbackPrompt';

export default function FeedbackSurfaces() {
  return (
    <>
      <FeedbackDialog />
      <FeedbackPrompt />
    </>
  );
}
