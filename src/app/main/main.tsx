import '../../styles/interFonts';
import '@fontsource/inter/800.css';
import '@fontsource/jetbrains-mono/400.css';
import '@fontsource/jetbrains-mono/500.css';
import '../../styles/main.css';
import { startPage } from '../../core/pageStart';
import '../capture/register';
import '../features/history/register';
import '../features/shortcuts/register';
import '../features/telephony/register';
import '../features/team/register';
import '../features/update/register';
import '../features/backOffice/register';
import { MainApp } from './MainApp';

// Said in the developer's terms: only a broken page shell can get here.
if (!document.getElementById('root')) throw new Error('#root not found — src/index.html must contain the mount point.');

startPage(<MainApp />);
