import tailwindcss from 'tailwindcss';
import autoprefixer from 'autoprefixer';

// The pages only ever run in the shell's engine, which takes the first (woff2)
// source of every @font-face. The woff fallbacks that @fontsource lists would
// only add dead bytes to the executable's page table, so they are dropped here
// and Vite never emits them.
const WOFF_FALLBACK = /,\s*url\([^)]*\.woff\)\s*format\((['"])woff\1\)/g;

function dropWoffFallbacks() {
  return {
    postcssPlugin: 'drop-woff-fallbacks',
    // `Once`, not a visitor: Vite rewrites url() in its own `Once` step, and every
    // `Once` runs before any visitor.
    Once(root) {
      root.walkAtRules('font-face', (rule) => {
        rule.walkDecls('src', (decl) => {
          if (decl.value.includes('.woff2')) decl.value = decl.value.replace(WOFF_FALLBACK, '');
        });
      });
    },
  };
}
dropWoffFallbacks.postcss = true;

export default {
  plugins: [dropWoffFallbacks(), tailwindcss, autoprefixer],
};
