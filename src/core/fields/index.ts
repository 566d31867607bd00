export * from './fieldDefs';
export * from './normalize';
export * from './states';
export * from './textForms';
