import { describe, expect, it } from 'vitest';
import pkg from '../../package.json';
import { APP_VERSION } from './version';

describe('version', () => {
  it('matches the package version', () => {
    expect(APP_VERSION).toBe(pkg.version);
  });
});
