import base from './vite.config';
export default {
  ...base,
  plugins: [
    ...(base as any).plugins.filter((p: any) => p?.name !== 'rozeviz-page-budget'),
    {
      name: 'an',
      generateBundle(_o: any, bundle: any) {
        const rows: [number, string, string][] = [];
        for (const c of Object.values(bundle) as any[]) {
          if (c.type !== 'chunk' || !/^assets\/(main|pageStart|FieldList)-/.test(c.fileName)) continue;
          for (const [id, m] of Object.entries(c.modules) as any) rows.push([m.renderedLength, c.fileName.slice(7,12), id.replace(/.*node_modules\//, 'nm/').replace(process.cwd(), '')]);
        }
        rows.sort((a, b) => b[0] - a[0]);
        console.log(rows.filter(r=>r[2].startsWith('/src')).map((r) => r.join('  ')).join('\n'));
      },
    },
  ],
};
