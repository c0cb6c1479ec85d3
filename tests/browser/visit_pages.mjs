// Visits pages of a site in the system's headless Chromium and reports what a
// visitor would see, as JSON on standard output, for a test to judge:
//
//   node visit_pages.mjs BASE-URL STEPS-JSON
//
// Each step is {"page": "index.html", "width": 380, "screenshot": "FILE",
// "type": {"into": "#words", "text": "so what", "waitFor": "#results li"}}
// (all but "page" optional); each result holds the page's title, the text of
// its <main>, its links, typeof window.pwned and the page's script errors.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import puppeteer from "puppeteer-core";

function findChromium() {
  if (process.env.CHROMIUM && existsSync(process.env.CHROMIUM)) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const path = join(folder, name);
      if (existsSync(path)) return path;
    }
  }
  if (existsSync("/usr/bin/chromium")) return "/usr/bin/chromium";
  throw new Error("no chromium on PATH (Debian's package chromium, or CHROMIUM=/path/to/it)");
}

async function visit(browser, base, step) {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("dialog", async (dialog) => { errors.push("dialog: " + dialog.message()); await dialog.dismiss(); });
  await page.setViewport({ width: step.width || 1280, height: 900 });
  await page.goto(new URL(step.page, base).href, { waitUntil: "load" });
  if (step.type) {
    await page.waitForSelector(step.type.into, { visible: true });
    await page.type(step.type.into, step.type.text);
    await page.waitForSelector(step.type.waitFor);
  }
  if (step.screenshot) await page.screenshot({ path: step.screenshot, fullPage: true });
  const seen = await page.evaluate(() => ({
    title: document.title,
    main: document.querySelector("main") ? document.querySelector("main").innerText : "",
    links: Array.from(document.querySelectorAll("main a"), (a) => ({ text: a.innerText, href: a.getAttribute("href") })),
    pwned: typeof window.pwned,
    images: document.images.length,
    scrollWidth: document.documentElement.scrollWidth,
  }));
  await page.close();
  return { ...seen, errors };
}

const [base, stepsJson] = process.argv.slice(2);
const steps = JSON.parse(stepsJson);
const profile = mkdtempSync(join(tmpdir(), "vinylorn-chromium-"));
const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
// Chromium refuses to start as root with its sandbox; nobody else needs this.
if (process.getuid?.() === 0) flags.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args: flags,
                                         userDataDir: profile });
try {
  const results = [];
  for (const step of steps) results.push(await visit(browser, base, step));
  process.stdout.write(JSON.stringify(results) + "\n");
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
