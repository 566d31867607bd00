import defaultTheme from 'tailwindcss/defaultTheme';

/** @type {import('tailwindcss').Config} */
export default {
  // Relative to this file, whatever the working directory of the build.
  content: { relative: true, files: ['./src/**/*.{ts,tsx,html}'] },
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
