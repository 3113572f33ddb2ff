// Theme and language as the user sees them: the stored choices decide the page's colours,
// its texts (the welcome screen's "Open Directory..." action) and its Chinese web font, and
// survive a restart of the program. Run: xvfb-run node tests/e2e/appearance.e2e.mjs <binary>.
import { Driver, Profile, assert, assertEqual, runTests, saveScreenshot } from './harness.mjs';

const binary = process.argv[2];

const profile = new Profile();
const driver = await Driver.start(profile, binary);
let web = await driver.session();

// What is on screen once the stores have applied their values and colour transitions
// (0.3 s) have run out: two reads a transition apart must agree.
async function shown() {
  let last = await shownNow();
  for (let i = 0; i < 20; i++) {
    await new Promise((r) => setTimeout(r, 350));
    const next = await shownNow();
    if (JSON.stringify(next) === JSON.stringify(last)) return next;
    last = next;
  }
  return last;
}

function shownNow() {
  return web.executeAsyncScript(`const done = arguments[0];
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const root = getComputedStyle(document.documentElement);
      done({
        background: getComputedStyle(document.body).backgroundColor,
        text: document.querySelector('#app').innerText,
        themeBg: root.getPropertyValue('--quillory-bg').trim(),
        scheme: root.colorScheme,
      });
    }));`);
}

const screenshot = (name) => saveScreenshot(web, name);

async function restart() {
  await web.quit();
  web = await driver.session();
}

const ok = await runTests([
  [
    'a first start shows the light theme in English',
    async () => {
      const s = await shown();
      assertEqual([s.background, s.themeBg, s.scheme], ['rgb(252, 252, 250)', '#fcfcfa', 'light'], 'colours');
      assert(s.text.includes('Open Directory...'), `English text, got ${JSON.stringify(s.text)}`);
    },
  ],
  [
    'a chosen theme and language are shown after a restart',
    async () => {
      // What setTheme and setLocale store.
      await web.executeScript('localStorage.setItem("quillory-theme", "nord"); localStorage.setItem("quillory-locale", "zh-CN")');
      await restart();
      const s = await shown();
      assertEqual([s.background, s.themeBg, s.scheme], ['rgb(46, 52, 64)', '#2e3440', 'dark'], 'colours');
      assert(s.text.includes('打开目录...'), `Chinese text, got ${JSON.stringify(s.text)}`);
      await screenshot('appearance-nord-zh.png');
    },
  ],
  [
    'the Chinese web font loads under the page policy',
    async () => {
      const faces = await web.executeAsyncScript(`const done = arguments[0];
        document.fonts.load('16px "LXGW WenKai Screen"', '落霞与孤鹜齐飞').then(
          (list) => done(list.map((f) => f.status)), (e) => done(String(e)));`);
      assert(Array.isArray(faces) && faces.length > 0 && faces.every((s) => s === 'loaded'), `font faces, got ${JSON.stringify(faces)}`);
      const latin = await web.executeAsyncScript(`const done = arguments[0];
        document.fonts.load('16px "LXGW WenKai Screen"', 'Latin').then((list) => done(list.length), (e) => done(String(e)));`);
      assertEqual(latin, 0, 'faces for Latin text');
    },
  ],
  [
    'an unknown stored theme shows Light, and a custom one its own colours',
    async () => {
      await web.executeScript(`localStorage.setItem("quillory-custom-themes", JSON.stringify([{
        id: "typora-1", name: "Paper", dark: false,
        vars: { "--quillory-bg": "#f0e0c0", "--quillory-text": "#102030" } }]));
        localStorage.setItem("quillory-theme", "typora-1");`);
      await restart();
      let s = await shown();
      assertEqual([s.background, s.themeBg, s.scheme], ['rgb(240, 224, 192)', '#f0e0c0', 'light'], 'custom colours');
      await web.executeScript('localStorage.setItem("quillory-theme", "gone")');
      await restart();
      s = await shown();
      assertEqual([s.background, s.scheme], ['rgb(252, 252, 250)', 'light'], 'unknown id');
    },
  ],
]);

await web.quit().catch(() => {});
driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
