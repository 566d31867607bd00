// The tutorial's code is fetched only when a tutorial may be shown.
import type { TutorialOptions } from './tutorial';

type TutorialModule = typeof import('./tutorial');
let loaded: TutorialModule | null = null;

export async function loadTutorial(): Promise<TutorialModule> {
  loaded = await import('./tutorial');
  return loaded;
}

/** `stillWanted` is asked once the code has arrived: the user or the screen may have changed. */
export async function showTutorialIfUnseen(
  userId: string,
  options: TutorialOptions = {},
  stillWanted: () => boolean = () => true,
): Promise<void> {
  const tutorial = await loadTutorial();
  if (stillWanted()) tutorial.showTutorialIfUnseen(userId, options);
}

/** Nothing to cancel before the tutorial's code was ever fetched. */
export function cancelTutorial(): void {
  loaded?.cancelTutorial();
}
