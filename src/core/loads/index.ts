export * from './driverMessage';
export * from './loadRow';
export * from './parsers';
