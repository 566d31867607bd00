import '../../styles/interFonts';
import '../../styles/widget.css';
import { followAccent } from '../../core/accent';
import { startPage } from '../../core/pageStart';

// The accent is chosen in the main window; this window copies it as it changes.
void followAccent();

// The floating widget's application replaces this empty surface later.
startPage(<div data-page="widget" className="h-full" />);
