import { describe, expect, it } from 'vitest';
import { fakeBackendClient } from '../../test/fakeBackendClient';
import { EXTRACT_TRANSCRIPT_MAX_CHARS } from '../../core/constants';
import { extractLoadFields } from './api';
import type { BackendClient } from './client';
import { FunctionError } from './errors';
// @ts-expect-error the backend's functions are plain JavaScript without types
import extractHandler, { MAX_TRANSCRIPT } from '../../../backend/functions/extract/handler.js';

describe('extractLoadFields', () => {
  it('sends a transcript up to the longest the function reads, and refuses a longer one as the function would, without sending it', async () => {
    const fake = fakeBackendClient();
    fake.functionHandler.mockImplementation(() => ({ data: { data: {}, confidence: {} }, error: null }));
    const client = fake as unknown as BackendClient;

    await extractLoadFields('x'.repeat(EXTRACT_TRANSCRIPT_MAX_CHARS), 'cap1', client);
    expect(fake.functions.invoke).toHaveBeenCalledTimes(1);

    const refused = await extractLoadFields(`Dallas ${'x'.repeat(5 * 1024 * 1024)}`, 'cap1', client).catch((e: unknown) => e);
    expect(refused).toBeInstanceOf(FunctionError);
    expect(refused).toMatchObject({ status: 413, message: 'The transcript is too long to read at once.' });
    expect(fake.functions.invoke).toHaveBeenCalledTimes(1);
  });

  it('refuses what the extract function refuses, with its status and sentence', async () => {
    expect(EXTRACT_TRANSCRIPT_MAX_CHARS).toBe(MAX_TRANSCRIPT);
    const env = { verify: async () => ({ sub: 'u1', role: 'authenticated' }) };
    const request = new Request('http://functions.test/extract', {
      method: 'POST',
      headers: { authorization: 'Bearer t', 'content-type': 'application/json' },
      body: JSON.stringify({ transcript: 'x'.repeat(MAX_TRANSCRIPT + 1) }),
    });
    const answer: Response = await extractHandler(request, env);
    const onThePage = (await extractLoadFields('x'.repeat(MAX_TRANSCRIPT + 1), null).catch((e: unknown) => e)) as FunctionError;
    expect(answer.status).toBe(onThePage.status);
    expect(JSON.stringify(await answer.json())).toContain(onThePage.message);
  });
});
