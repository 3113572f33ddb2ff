import { describe, expect, it } from 'vitest';
import { darken, isColorLike, lighten, luminance } from './color';

describe('luminance', () => {
  it.each([
    ['#ffffff', 1],
    ['#000', 0],
    ['#FFF', 1],
    ['#ff000080', 0.2126],
    ['rgb(0, 255, 0)', 0.7152],
    ['rgba(0,0,255,0.5)', 0.0722],
    ['red', 0.5],
    ['var(--x)', 0.5],
    ['#abcd', 0.5],
  ])('%s is %f', (color, expected) => {
    expect(luminance(color)).toBeCloseTo(expected, 6);
  });
});

describe('lighten and darken', () => {
  it.each([
    [lighten, '#000000', 0.5, '#808080'],
    [lighten, '#1E1E1E', 0.05, '#292929'],
    [lighten, '#ffffff', 0.5, '#ffffff'],
    [darken, '#ffffff', 0.03, '#f7f7f7'],
    [darken, '#000000', 0.5, '#000000'],
    [darken, '#123', 0.5, '#123'],
    [lighten, 'rgb(1, 2, 3)', 0.5, 'rgb(1, 2, 3)'],
    [lighten, '#11223344', 0.5, '#11223344'],
  ])('%o of %s by %f is %s', (fn, color, f, expected) => {
    expect(fn(color, f)).toBe(expected);
  });
});

describe('isColorLike', () => {
  it.each([
    '#fff', '#ffff', '#a1b2c3', '#a1b2c3d4', 'rgb(1, 2, 3)', 'rgba(1,2,3,.5)', 'rgb(1 2 3 / 50%)',
    'hsl(210deg 40% 50%)', 'hsla(210, 40%, 50%, 0.3)', 'color-mix(in srgb, #fff 10%, rgb(0, 0, 0))',
    'RebeccaPurple', 'transparent', ' #fff ',
  ])('accepts %j', (v) => expect(isColorLike(v)).toBe(true));

  it.each([
    '', '#ff', '#fffff', 'var(--x)', 'url(http://x/)', 'red; x: y', 'expression(alert(1))',
    'rgb(1, 2, 3); --x: 1', '#fff !important', 'red blue', 'rgb(1, 2, 3)</style>', 'notacolor',
    'color-mix(in srgb, url(x) 1%, red)',
  ])('refuses %j', (v) => expect(isColorLike(v)).toBe(false));
});
