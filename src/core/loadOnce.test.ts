import { describe, expect, it, vi } from 'vitest';
import { loadOnce } from './loadOnce';

describe('loadOnce', () => {
  it('asks once for every caller, and again only after a failure', async () => {
    const fetches = vi
      .fn<() => Promise<string>>()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValue('code');
    const load = loadOnce(fetches);

    const [a, b] = [load(), load()];
    expect(a).toBe(b);
    await expect(a).rejects.toThrow('offline');
    expect(fetches).toHaveBeenCalledTimes(1);

    // The failure is not kept: the next use fetches again, and its success is kept.
    await expect(load()).resolves.toBe('code');
    await expect(load()).resolves.toBe('code');
    expect(fetches).toHaveBeenCalledTimes(2);
  });

  it('keeps a fetch that is still running when a caller arrives', async () => {
    let finish!: (v: number) => void;
    const fetches = vi.fn(() => new Promise<number>((resolve) => (finish = resolve)));
    const load = loadOnce(fetches);
    const first = load();
    const second = load();
    finish(7);
    await expect(Promise.all([first, second])).resolves.toEqual([7, 7]);
    expect(fetches).toHaveBeenCalledTimes(1);
  });
});
