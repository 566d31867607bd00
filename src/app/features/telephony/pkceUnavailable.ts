// The telephony client's own Node entry pulls in Node's crypto for the authorisation-code
// sign-in's PKCE only. This app signs in with a JWT and never takes that road; should it
// ever be taken, it fails with a sentence rather than with a missing module.
const unavailable = () => {
  throw new Error('PKCE sign-in is not available in this app');
};

export const createHash = unavailable;
export const randomBytes = unavailable;
