import '../../styles/interFonts';
import '../../styles/callprompt.css';
import { followAccent } from '../../core/accent';
import { startPage } from '../../core/pageStart';
import { CallPromptApp } from './CallPromptApp';

// The accent is chosen in the main window; this window copies it as it changes.
void followAccent();

if (!document.getElementById('root')) throw new Error('#root not found — src/callprompt.html must contain the mount point.');

startPage(<CallPromptApp />);
