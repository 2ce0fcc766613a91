// quarnet gallery --page grid in headless Chromium: the grid reflows from a
// phone to a wide screen, every thumbnail and link reaches its file, the
// viewer opens on a click or Enter, steps with the arrow keys and swipes,
// closes with Escape, and axe-core finds no serious accessibility issue;
// in both languages and both encodings, with the templates first and last.
//
//   node grid-page.mjs QUARNET SAMPLES NODE_MODULES [SCREENSHOT_DIR]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const [program, samples, modules, shots] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(modules), "node_modules", "noop.js"));
const { chromium } = require("playwright-core");
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

let passed = 0, failed = 0;
function check(ok, what, detail = "") {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? "ok" : "not ok"} - ${what}${ok || !detail ? "" : ": " + detail}`);
}

function findOnPath(name) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  return null;
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), "quarnet-grid-"));
const folder = path.join(root, "Ferien & Fotos");
const templates = path.join(root, "templates");
fs.mkdirSync(folder);
fs.mkdirSync(templates);
fs.writeFileSync(path.join(templates, "htest.htm"), '<p id="from-header">header template</p>\n');
fs.writeFileSync(path.join(templates, "ftest.htm"), '<p id="from-footer">footer template</p>\n');
// The samples under names a page must escape and a link must encode.
const copies = {
  "a b.jpg": "plasma-1024.jpg", "R&D.JPG": "hexagons-1600.jpg", "100%.jpg": "label-299.jpg",
  "#1.jpg": "tiny.jpg", "gr\u00fcn.jpg": "label-300.jpg", "<tag>.gif": "gradient-640.gif",
  "sunset.bmp": "sunset-gradient.bmp", "tall.bmp": "tall-stripes.bmp", "small.gif": "small-label.gif",
};
for (const [name, sample] of Object.entries(copies)) fs.copyFileSync(path.join(samples, sample), path.join(folder, name));
const names = Object.keys(copies);

const chromiumPath = findOnPath("chromium") || findOnPath("chromium-browser");
if (!chromiumPath) {
  console.log("chromium is not on PATH");
  process.exit(77);
}
const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync"];
if (process.getuid?.() === 0) args.push("--no-sandbox");

const runs = [
  { lang: "en", encoding: "utf-8", bytes: "bytes", pixels: "pixels", grouping: "1,024" },
  { lang: "de", encoding: "windows-1252", bytes: "Bytes", pixels: "Pixel", grouping: "1.024" },
];

try {
  for (const run of runs) {
    execFileSync(program, ["gallery", "-q", "--page", "grid", "--lang", run.lang, "--encoding", run.encoding,
                           "--template-path", templates, folder], { stdio: "inherit" });
    const url = pathToFileURL(path.join(folder, "images.htm")).href;
    const tag = `${run.lang}/${run.encoding}`;
    const profile = fs.mkdtempSync(path.join(root, "profile-"));
    const browser = await chromium.launchPersistentContext(profile, {
      executablePath: chromiumPath, headless: true, args, viewport: { width: 1280, height: 900 }, hasTouch: true,
    });
    try {
      const page = browser.pages()[0] || (await browser.newPage());
      const requests = [];
      page.on("request", (request) => requests.push(request.url()));
      await page.goto(url, { waitUntil: "load" });

      // Names shown as the files have them, in either encoding.
      const shown = await page.$$eval(".q-name", (cells) => cells.map((c) => c.textContent));
      check(JSON.stringify([...shown].sort()) === JSON.stringify([...names].sort()), `${tag}: every picture is listed by its name`, shown.join(" | "));
      const alts = await page.$$eval(".q-grid img", (imgs) => imgs.map((i) => [i.alt, i.loading]));
      check(alts.length === names.length && alts.every(([alt, loading]) => names.includes(alt) && loading === "lazy"),
            `${tag}: every thumbnail has its name as alt text and loads lazily`, JSON.stringify(alts));
      const order = await page.evaluate(() => {
        const at = (selector) => document.querySelector(selector);
        const before = (a, b) => !!(a && b && a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING);
        return [before(at("#from-header"), at("h1")), before(at(".q-foot"), at("#from-footer"))];
      });
      check(order[0] && order[1], `${tag}: the header template comes before the grid, the footer template after it`);

      // Every link and thumbnail names a file of the folder.
      const targets = await page.$$eval(".q-grid a", (links) => links.map((a) => [a.href, a.querySelector("img")?.src]));
      const missing = targets.flat().filter((u) => u && !fs.existsSync(fileURLToPath(u)));
      check(targets.length === names.length && missing.length === 0, `${tag}: every link and thumbnail reaches its file`, missing.join(" "));

      // The grid reflows: columns by width, never wider than the window.
      const layout = {};
      for (const width of [390, 800, 1280, 1920]) {
        await page.setViewportSize({ width, height: 900 });
        layout[width] = await page.evaluate(() => {
          const tops = [...document.querySelectorAll(".q-grid li")].map((li) => li.getBoundingClientRect().top);
          return { columns: tops.filter((t) => t === tops[0]).length,
                   overflow: document.documentElement.scrollWidth > window.innerWidth };
        });
        if (shots && run.lang === "en" && (width === 390 || width === 1280))
          await page.screenshot({ path: path.join(shots, `grid-${width}.png`) });
      }
      check(layout[390].columns === 2 && layout[800].columns > 2 && layout[1280].columns > layout[800].columns &&
            layout[1920].columns > layout[1280].columns && Object.values(layout).every((l) => !l.overflow),
            `${tag}: the grid reflows from 390 to 1920 pixels without sideways scrolling`, JSON.stringify(layout));

      // Lazy thumbnails load once scrolled to, from the file system.
      await page.setViewportSize({ width: 390, height: 700 });
      await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
      await page.waitForFunction(() => [...document.querySelectorAll(".q-grid img")].every((i) => i.complete && i.naturalWidth > 0), null, { timeout: 10000 }).catch(() => {});
      const loaded = await page.$$eval(".q-grid img", (imgs) => imgs.filter((i) => i.naturalWidth > 0).length);
      check(loaded === names.length, `${tag}: every thumbnail loads`, `${loaded} of ${names.length}`);
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.evaluate(() => window.scrollTo(0, 0));

      const axe = async (when) => {
        await page.addScriptTag({ content: axeSource });
        const result = await page.evaluate(async () => (await window.axe.run(document)).violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.length })));
        const serious = result.filter((v) => v.impact === "serious" || v.impact === "critical");
        check(serious.length === 0, `${tag}: axe-core finds no serious issue ${when}`, JSON.stringify(serious));
      };
      await axe("in the grid");

      // The viewer from the keyboard: Tab to the first thumbnail, Enter.
      const state = () => page.evaluate(() => {
        const v = document.getElementById("q-viewer");
        const img = v.querySelector("img");
        return { open: v.open, caption: v.querySelector("figcaption").textContent, src: img.getAttribute("src"),
                 loaded: img.complete && img.naturalWidth > 0, focused: document.activeElement?.getAttribute("data-name") };
      });
      const order0 = await page.$$eval(".q-grid a", (links) => links.map((a) => a.dataset.name));
      await page.focus(".q-grid a");
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => { const i = document.querySelector("#q-viewer img"); return i.complete && i.naturalWidth > 0; }, null, { timeout: 10000 }).catch(() => {});
      let s = await state();
      const first = await page.$eval(".q-grid a", (a) => ({ w: a.dataset.w, bytes: a.dataset.bytes }));
      const grouped = Number(first.bytes).toLocaleString(run.lang);
      check(s.open && s.loaded && s.caption.startsWith(order0[0]) && s.caption.includes(` ${run.pixels} `) &&
            s.caption.includes(`${grouped} ${run.bytes}`), `${tag}: Enter opens the picture with its name, pixel size and bytes`, JSON.stringify(s));
      await axe("with the viewer open");
      await page.keyboard.press("ArrowRight");
      s = await state();
      check(s.caption.startsWith(order0[1]), `${tag}: the right arrow shows the next picture`, s.caption);
      await page.keyboard.press("ArrowLeft");
      await page.keyboard.press("ArrowLeft");
      s = await state();
      check(s.caption.startsWith(order0[order0.length - 1]), `${tag}: the left arrow steps back, past the first to the last`, s.caption);
      if (shots && run.lang === "en") await page.screenshot({ path: path.join(shots, "grid-viewer-1280.png") });
      await page.keyboard.press("Escape");
      // The dialog's close event comes in a task of its own.
      await page.waitForFunction((name) => document.activeElement?.getAttribute("data-name") === name,
                                 order0[order0.length - 1], { timeout: 5000 }).catch(() => {});
      s = await state();
      check(!s.open && s.focused === order0[order0.length - 1], `${tag}: Escape closes the viewer, the focus on the picture shown last`, JSON.stringify(s));

      // Swipes on a phone: a click opens, a swipe left steps on, right back.
      await page.setViewportSize({ width: 390, height: 800 });
      await page.locator(".q-grid a").nth(2).click();
      const cdp = await browser.newCDPSession(page);
      const swipe = async (from, to) => {
        await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: from, y: 400 }] });
        await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x: (from + to) / 2, y: 402 }] });
        await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x: to, y: 405 }] });
        await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      };
      s = await state();
      check(s.open && s.caption.startsWith(order0[2]), `${tag}: a click on a thumbnail opens its picture`, s.caption);
      await swipe(320, 60);
      s = await state();
      check(s.caption.startsWith(order0[3]), `${tag}: a swipe to the left shows the next picture`, s.caption);
      await swipe(60, 320);
      await swipe(60, 320);
      s = await state();
      check(s.caption.startsWith(order0[1]), `${tag}: a swipe to the right shows the one before`, s.caption);
      if (shots && run.lang === "en") await page.screenshot({ path: path.join(shots, "grid-viewer-390.png") });
      await page.keyboard.press("Escape");

      const foreign = requests.filter((u) => !u.startsWith("file:"));
      check(foreign.length === 0, `${tag}: the page asks for nothing but its own files`, foreign.join(" "));
    } finally {
      await browser.close();
    }
  }
} catch (error) {
  check(false, "the browser run", error.stack || String(error));
} finally {
  fs.rmSync(root, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
