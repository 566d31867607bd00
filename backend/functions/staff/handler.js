// The back office. Nobody is staff until the staff list exists.
import { fail, serve } from '../_shared/http.js';

export default serve(async ({ body }) => {
  if (body.action === 'me') return { staff: false };
  throw fail(403, 'Only staff can do that.');
});
