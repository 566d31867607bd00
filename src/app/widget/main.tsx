import '../../styles/interFonts';
import '../../styles/widget.css';
import { followAccent } from '../../core/accent';
import { startPage } from '../../core/pageStart';
import { WidgetApp } from './WidgetApp';

// The accent is chosen in the main window; this window copies it as it changes.
void followAccent();

if (!document.getElementById('root')) {
  throw new Error('#root not found — src/widget.html must contain the mount point.');
}
startPage(<WidgetApp />);
