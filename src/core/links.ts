// Addresses the pages open in the user's browser. The native open commands accept
// only these (open_legal by the storage prefix, open_rc_guide by equality), so they
// are built from the same build settings the shell is built with.
import { backendBaseUrl, rcGuideUrl } from './buildSettings';

const PUBLIC_STORAGE = `${backendBaseUrl}/storage/v1/object/public/`;

export const LEGAL_URLS = Object.freeze({
  terms: `${PUBLIC_STORAGE}legal/terms-of-service.txt`,
  privacy: `${PUBLIC_STORAGE}legal/privacy-policy.txt`,
});

/** The RingCentral setup guide, opened with open_rc_guide. */
export const RC_GUIDE_URL: string = rcGuideUrl;
