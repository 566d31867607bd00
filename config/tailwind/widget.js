// The floating widget's style build: its stylesheet names this file with @config.
import { pageTailwindConfig } from '../../tailwind.config.js';

export default pageTailwindConfig('widget.html');
