import '../../styles/interFonts';
import '../../styles/callprompt.css';
import { startPage } from '../../core/pageStart';

// The call popup's application replaces this empty surface later.
startPage(<div data-page="callprompt" className="h-full" />);
