// The program's version as the front end reports it; the core's `--version` prints the same.
export const APP_VERSION = '0.2.10';
