import '../../styles/interFonts';
import '../../styles/callprompt.css';
import { followAccent } from '../../core/accent';
import { startPage } from '../../core/pageStart';

// The accent is chosen in the main window; this window copies it as it changes.
void followAccent();

// The call popup's application replaces this empty surface later.
startPage(<div data-page="callprompt" className="h-full" />);
