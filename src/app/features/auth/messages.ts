// Sentences the sign-in views share; kept apart from the views so that the dialog can
// load the code-entry views on first use.
import { EMAIL_CODE_LENGTH } from '../../../core/constants';

export const CODE_LENGTH_TEXT = `Enter the ${EMAIL_CODE_LENGTH}-digit code from the email`;
