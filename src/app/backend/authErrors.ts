// The auth client's error tests, from its errors module alone: the package's index would
// bring the whole auth client onto the start path, which must not wait for it (client.ts).
export { isAuthRetryableFetchError, isAuthSessionMissingError } from '@supabase/auth-js/dist/module/lib/errors';
