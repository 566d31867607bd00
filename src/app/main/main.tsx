import '../../styles/interFonts';
import '@fontsource/inter/800.css';
import '@fontsource/jetbrains-mono/400.css';
import '@fontsource/jetbrains-mono/500.css';
import '../../styles/main.css';
import { startPage } from '../../core/pageStart';
import { MainApp } from './MainApp';

startPage(<MainApp />);
