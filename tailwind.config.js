import { fileURLToPath } from 'node:url';
import defaultTheme from 'tailwindcss/defaultTheme';
import { pageSources } from './config/pageSources.ts';

const srcDir = fileURLToPath(new URL('./src/', import.meta.url));

/**
 * The style build of one page (its HTML file under src/): the classes of the modules that
 * page can run, and no others. A development server also scans every other source, so a
 * module newly imported while it runs has its classes too; a build takes the exact list.
 * @returns {import('tailwindcss').Config}
 */
export function pageTailwindConfig(htmlName) {
  const own = pageSources(`${srcDir}${htmlName}`);
  const files = process.env.NODE_ENV === 'development' ? [...own, `${srcDir}**/*.{ts,tsx,html}`] : own;
  return {
    content: { files },
    theme: {
      extend: {
        // The dispatcher's accent, from the theme variables: bg-accent-500/20 and the like.
        colors: {
          accent: {
            300: 'rgb(var(--lf-accent-300) / <alpha-value>)',
            400: 'rgb(var(--lf-accent-400) / <alpha-value>)',
            500: 'rgb(var(--lf-accent-500) / <alpha-value>)',
            600: 'rgb(var(--lf-accent-600) / <alpha-value>)',
            ink: 'rgb(var(--lf-accent-ink) / <alpha-value>)',
          },
        },
        fontFamily: {
          sans: ['Inter', ...defaultTheme.fontFamily.sans],
          mono: ['"JetBrains Mono"', ...defaultTheme.fontFamily.mono],
        },
      },
    },
    plugins: [],
  };
}

// The main window's; the other pages name theirs with @config in their stylesheet.
export default pageTailwindConfig('index.html');
