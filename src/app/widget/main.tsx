import '../../styles/interFonts';
import '../../styles/widget.css';
import { startPage } from '../../core/pageStart';

// The floating widget's application replaces this empty surface later.
startPage(<div data-page="widget" className="h-full" />);
