// Drives the page in headless Chromium against the real server: one user's session from the
// demonstration data to saved projects and downloads, plus the refusals a user can cause.
// Usage: DUNEGLASS_BINARY=/path/to/duneglass node --test page.test.mjs
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const HERE = dirname(fileURLToPath(import.meta.url));
const OUTPUT = join(HERE, "output");
const BINARY = process.env.DUNEGLASS_BINARY;
const TIMEOUT = 30000;

let server, dataDir, browser, context, page, sessionUrl;
const apiRequests = [];
const scriptErrors = [];

function chromiumPath() {
  return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
}

// Starts the server on a free port and resolves with the session URL it prints.
function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(BINARY, ["--no-browser", "--port", "0", "--data-dir", dataDir], { stdio: ["ignore", "pipe", "pipe"] });
    let out = "", err = "";
    const timer = setTimeout(() => reject(new Error(`no session URL within ${TIMEOUT} ms; stderr: ${err}`)), TIMEOUT);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const match = /http:\/\/127\.0\.0\.1:\d+\/\?token=[A-Za-z0-9_-]+/.exec(out);
      if (match) { clearTimeout(timer); resolve({ child, url: match[0] }); }
    });
    child.stderr.on("data", (chunk) => { err += chunk; });
    child.on("exit", (code) => { clearTimeout(timer); reject(new Error(`server exited with ${code}; stderr: ${err}`)); });
  });
}

async function shot(name) {
  await page.screenshot({ path: join(OUTPUT, name), fullPage: false });
}

async function runAnalysis() {
  await page.getByRole("button", { name: "Run analysis" }).click();
  // The button is disabled while the server works and comes back when it has answered.
  await page.getByRole("button", { name: "Run analysis" }).waitFor({ timeout: TIMEOUT });
}

// What a drop from the desktop delivers: drag events carrying one file.
async function dropFile(name, text) {
  await page.evaluate(({ name, text }) => {
    const data = new DataTransfer();
    data.items.add(new File([text], name, { type: "text/csv" }));
    for (const type of ["dragenter", "dragover", "drop"]) {
      document.querySelector("main").dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
    }
  }, { name, text });
}

function wellRows() { return page.locator("#wells-body tr"); }

// The cells of one column of the wells table, found by its heading.
async function columnTexts(label) {
  const labels = await page.locator("#wells-head .sort-label").allInnerTexts();
  const at = labels.indexOf(label);
  assert.ok(at >= 0, `no column ${label} in ${labels}`);
  return page.locator(`#wells-body tr td:nth-child(${at + 1})`).allInnerTexts();
}
const number = (t) => Number(t.replace(/[^\d.\u2212-]/g, "").replace("\u2212", "-"));

// Routes other parts of the program add: a test of the page's use of one runs once it answers.
async function routeExists(path, method = "GET") {
  const url = new URL(path, sessionUrl);
  const token = new URL(sessionUrl).searchParams.get("token");
  const reply = await fetch(url, { method, headers: { "X-KLVR-Token": token, "Content-Type": "application/json" }, body: method === "POST" ? "{}" : undefined });
  await reply.arrayBuffer();
  return reply.status !== 404;
}

async function download(buttonName) {
  const [file] = await Promise.all([
    page.waitForEvent("download", { timeout: TIMEOUT }),
    page.locator(".result-actions").getByRole("button", { name: buttonName, exact: true }).click(),
  ]);
  return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
}

before(async () => {
  assert.ok(BINARY, "set DUNEGLASS_BINARY to the built program");
  mkdirSync(OUTPUT, { recursive: true });
  dataDir = mkdtempSync(join(tmpdir(), "duneglass-browser-"));
  ({ child: server, url: sessionUrl } = await startServer());
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: chromiumPath(), headless: true, args });
  context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
  page = await context.newPage();
  page.setDefaultTimeout(TIMEOUT);
  page.on("pageerror", (e) => scriptErrors.push(e.message));
  page.on("request", (r) => { if (new URL(r.url()).pathname.startsWith("/api/")) apiRequests.push(r); });
  await page.goto(sessionUrl);
});

after(async () => {
  await browser?.close();
  server?.kill();
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

test("the page opens with its title and the logo fetched with the token", async () => {
  await page.getByRole("heading", { level: 1, name: "Kelvaro Duneglass" }).waitFor();
  await page.locator("#history-empty", { hasText: "No saved projects yet." }).waitFor();
  await shot("start-1280.png");
  await page.locator("#logo").waitFor({ state: "visible" });
  assert.ok(await page.locator("#logo").evaluate((img) => img.naturalWidth) > 0, "logo image decoded");
});

test("demonstration data analysed with a visible busy state: totals, charts and four wells", async () => {
  await page.getByRole("button", { name: "Load demonstration data" }).click();
  await page.locator("#source-card", { hasText: "600 data rows" }).waitFor();
  // Hold the first answer back so the busy state can be seen.
  await page.route("**/api/analyze", async (route) => { await new Promise((r) => setTimeout(r, 1500)); await route.continue(); }, { times: 1 });
  await page.getByRole("button", { name: "Run analysis" }).click();
  const busy = page.locator("#run-btn");
  await page.waitForFunction(() => /Analysing… 1\s?s/.test(document.querySelector("#run-btn").textContent));
  assert.ok(await busy.isDisabled(), "run button disabled while busy");
  await page.getByRole("button", { name: "Run analysis" }).waitFor();
  await page.locator("#results").waitFor({ state: "visible" });
  assert.equal(await wellRows().count(), 4);
  assert.deepEqual(await page.locator("#wells-body td.well-cell").allTextContents(), ["KL-101", "KL-102", "KL-103", "KL-104"]);
  assert.match(await page.locator("#result-meta").innerText(), /Synthetic demonstration data/);
  assert.match(await page.locator("#kpis").innerText(), /RECORDS\s+600\b/i);
  // The page draws its own field chart over every day, and names every well in the gap chart.
  await page.locator('#field-chart svg[data-days="150"]').waitFor();
  assert.deepEqual(await page.locator("#gap-chart svg > text").evaluateAll((ts) => ts.map((t) => t.textContent).filter((t) => t.startsWith("KL-")).sort()),
    ["KL-101", "KL-102", "KL-103", "KL-104"]);
  assert.match(await page.locator("#kpis").innerText(), /LATEST DAY, 2026-05-30/i);
  assert.equal(await page.evaluate(() => document.activeElement?.id), "result-title", "focus moves to the results");
  await shot("results-1280.png");
});

test("the wells table sorts by a numeric column both ways and back by well", async () => {
  const gapHeader = page.locator("#wells-head th", { hasText: "Potential gap" });
  const gaps = async () => (await columnTexts("Potential gap")).map(number);
  await gapHeader.getByRole("button").click();
  assert.equal(await gapHeader.getAttribute("aria-sort"), "descending");
  const down = await gaps();
  assert.deepEqual(down, [...down].sort((a, b) => b - a));
  await gapHeader.getByRole("button").click();
  assert.equal(await gapHeader.getAttribute("aria-sort"), "ascending");
  const up = await gaps();
  assert.deepEqual(up, [...down].reverse());
  await page.locator("#wells-head th", { hasText: "Well" }).first().getByRole("button").click();
  assert.equal(await wellRows().first().locator("td").first().innerText(), "KL-101");
});

test("a date range and a well search narrow the field chart, the wells table and the detail", async () => {
  const wholeOil = (await columnTexts("Oil, period")).map(number);
  await page.getByRole("button", { name: "Last 30 days" }).click();
  await page.locator('#field-chart svg[data-days="30"]').waitFor();
  assert.equal(await page.locator("#view-from").inputValue(), "2026-05-01");
  assert.equal(await page.locator("#view-to").inputValue(), "2026-05-30");
  assert.match(await page.locator("#view-summary").innerText(), /2026-05-01 to 2026-05-30/);
  const lateOil = (await columnTexts("Oil, period")).map(number);
  assert.equal(lateOil.length, 4);
  assert.notDeepEqual(lateOil, wholeOil, "period figures follow the range");
  assert.ok(lateOil[0] < wholeOil[0], "KL-101 declines, so its last 30 days are below its mean");
  await page.locator("#view-from").fill("2026-05-21");
  await page.locator("#view-from").dispatchEvent("change");
  await page.locator('#field-chart svg[data-days="10"]').waitFor();
  await page.getByLabel("Find well").fill("103");
  await page.waitForFunction(() => document.querySelectorAll("#wells-body tr").length === 1);
  assert.equal(await wellRows().first().locator("td").first().innerText(), "KL-103");
  await wellRows().first().click();
  await page.locator("#detail-sub", { hasText: "2026-05-21 to 2026-05-30 · 10 daily records" }).waitFor();
  await page.getByLabel("Find well").fill("");
  await page.getByRole("button", { name: "Whole record" }).click();
  await page.locator('#field-chart svg[data-days="150"]').waitFor();
  await page.waitForFunction(() => document.querySelectorAll("#wells-body tr").length === 4);
  assert.equal(await page.locator("#view-from").inputValue(), "");
});

test("a well opened with the keyboard shows its chart and forecast figures", async () => {
  await wellRows().first().focus();
  await page.keyboard.press("ArrowDown");
  // The table rendered again under the keyboard (as when later data arrives) keeps its row.
  await page.evaluate(() => document.getElementById("view-from").dispatchEvent(new Event("change")));
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.well), "KL-102");
  await page.keyboard.press("Enter");
  await page.getByRole("heading", { name: "Well KL-102" }).waitFor();
  const chart = page.locator("#well-chart svg");
  // Three series, the forecast band and centre line, and at least one marked anomaly.
  assert.ok(await chart.locator("path").count() >= 5);
  assert.ok(await chart.locator("circle").count() >= 1, "anomalous days are marked");
  const facts = await page.locator("#detail-body").innerText();
  assert.match(facts, /Holdout\s+30\s+days/);
  assert.match(facts, /Model MAE\s+[\d,.]+\s+bbl\/day/);
  assert.match(facts, /Trend\s+[−+]?[\d.]+\s+%\/day/);
  assert.match(facts, /Observed uptime\s+96\.0\s+%/);
  await page.getByRole("button", { name: "Next well" }).click();
  await page.getByRole("heading", { name: "Well KL-103" }).waitFor();
  await page.getByRole("button", { name: "Previous well" }).click();
  await page.getByRole("heading", { name: "Well KL-102" }).waitFor();
  await page.locator("#detail-panel").scrollIntoViewIfNeeded();
  await shot("detail-1280.png");
  // The chart's days can be read with the keyboard alone.
  await page.locator("#well-chart").focus();
  await page.keyboard.press("End");
  await page.locator("#chart-readout", { hasText: /^2026-05-30: oil [\d,.]+\sbbl/ }).waitFor();
  await page.keyboard.press("ArrowLeft");
  await page.locator("#chart-readout", { hasText: /^2026-05-29:/ }).waitFor();
  assert.equal(await page.locator("#well-tooltip").isVisible(), true);
  for (const title of ["Water cut", "GOR", "Uptime"]) assert.ok(await page.locator("#well-chart svg text", { hasText: title }).count() >= 1, title);
  assert.ok(await page.locator("#well-plots figure").count() >= 5, "diagnostic plots");
});

test("exceptions rank the events, filter by kind and open the well with the event shaded and reasons on flagged days", async (t) => {
  if (!(await routeExists("/api/exceptions"))) { t.skip("the server has no exceptions route yet"); return; }
  const table = page.locator("#exceptions-table");
  await table.waitFor();
  const first = table.locator("tbody tr").first();
  assert.match(await first.innerText(), /KL-103\s+oil drop\s+2026-04-22\s+ongoing/);
  assert.match(await page.locator("#exc-open").innerText(), /^[1-9]/);
  await page.getByLabel("Kind").selectOption("shut-in");
  await page.waitForFunction(() => document.querySelectorAll("#exceptions-table tbody tr").length === 1);
  const shutIn = table.locator("tbody tr").first();
  assert.match(await shutIn.innerText(), /KL-102\s+shut-in\s+2026-04-23\s+6\b/);
  await shutIn.getByRole("button", { name: "KL-102" }).click();
  await page.getByRole("heading", { name: "Well KL-102" }).waitFor();
  await page.locator("#well-chart .event-shade").waitFor();
  assert.match(await page.locator(".shade-note").innerText(), /shut-in from 2026-04-23 to 2026-04-28/);
  assert.ok(await page.locator("#well-chart svg text", { hasText: /^Model flags: days unlike the first 30 days/ }).count() === 1);
  // A flagged day's tooltip gives the reason the model's features suggest.
  const marker = page.locator("#well-chart svg circle").first();
  await marker.scrollIntoViewIfNeeded();
  const box = await marker.boundingBox();
  const tip = page.locator("#well-tooltip .t-anom");
  for (let tries = 0; tries < 20 && !/Model flag · (?!score)/.test((await tip.count()) ? await tip.innerText() : ""); tries++) {
    await page.mouse.move(box.x + box.width / 2 + (tries % 2), box.y + box.height / 2);
    await page.waitForTimeout(100);
  }
  assert.match(await tip.innerText(), /Model flag · (?!score)\S/);
  await page.getByLabel("Kind").selectOption("");
  await shot("exceptions-1280.png");
});

test("decline fits: EUR columns, the card, the curve, and a typed fit start and limit refit the well", async (t) => {
  if (!(await routeExists("/api/decline"))) { t.skip("the server has no decline route yet"); return; }
  await page.locator("#wells-head .sort-label", { hasText: "EUR" }).waitFor();
  assert.ok((await columnTexts("Remaining")).some((v) => number(v) > 0), "remaining oil per well");
  assert.match(await page.locator("#kpi-remaining").innerText(), /REMAINING OIL\s+[\d,]+/i);
  await page.locator("#wells-body tr", { hasText: "KL-101" }).click();
  await page.getByRole("heading", { name: "Well KL-101" }).waitFor();
  const facts = page.locator("#decline-facts");
  await facts.waitFor();
  assert.match(await facts.innerText(), /Model\s+exponential/);
  assert.ok(await page.locator("#well-chart .decline-fit").count() === 1, "fit on the oil panel");
  assert.ok(await page.locator("#plot-rate-time .decline-extension").count() === 1, "extension to the limit");
  assert.match(await page.locator("#plot-rate-cum").innerText(), /EUR [\d,]+ bbl/);
  const remaining = async () => number((await facts.innerText()).match(/Remaining\s+([\d,]+)/)[1]);
  const before = await remaining();
  await page.getByLabel("Fit start", { exact: true }).fill("2026-02-01");
  await page.getByLabel("Fit start", { exact: true }).dispatchEvent("change");
  await page.locator("#decline-facts", { hasText: /Fit window\s*2026-02-01/ }).waitFor();
  await page.getByLabel("Economic limit", { exact: true }).fill("300");
  await page.getByLabel("Economic limit", { exact: true }).dispatchEvent("change");
  await page.locator("#decline-facts", { hasText: /Fit window\s*2026-02-01/ }).waitFor();
  await page.waitForFunction((b) => {
    const m = document.querySelector("#decline-facts")?.innerText.match(/Remaining\s+([\d,]+)/);
    return m && Number(m[1].replace(/,/g, "")) < b;
  }, before);
  await page.getByLabel("Economic limit", { exact: true }).fill("5");
  await page.getByLabel("Economic limit", { exact: true }).dispatchEvent("change");
  await shot("decline-1280.png");
});

test("a scenario answers with one line per well and a total", async () => {
  await page.getByLabel("Target uptime").fill("100");
  await page.getByLabel("Oil rate change").fill("10");
  await page.getByLabel("Water rate change").fill("0");
  await page.getByLabel("Water rate change").press("Enter");
  const table = page.locator("#scenario-table");
  await table.waitFor();
  assert.equal(await table.locator("tbody tr").count(), 4);
  const oil = (await table.locator("tbody td:nth-child(2)").allInnerTexts()).map((t) => Number(t.replace(/,/g, "")));
  const total = Number((await table.locator("tfoot td:nth-child(2)").innerText()).replace(/,/g, ""));
  assert.ok(Math.abs(oil.reduce((a, b) => a + b, 0) - total) < 0.5, "total line adds up the wells");
  await page.locator("#scenario-panel").scrollIntoViewIfNeeded();
  await shot("scenario-1280.png");
});

test("refusals show the server's sentence and keep the previous results", async () => {
  const header = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n";
  const cases = [
    { why: "a chosen file without the rate columns", choose: "date,well\n2026-01-01,A\n", rows: "1 data row",
      message: "Missing columns: gas_mscfd, oil_bpd, uptime_hours, water_bpd" },
    { why: "a dropped file with a repeated day", drop: header + "2026-01-01,A,1,1,1,24\n2026-01-01,A,1,1,1,24\n", rows: "2 data rows",
      message: "Duplicate well/date records must be resolved before analysis." },
    { why: "a baseline outside its range", baseline: "5", rows: "600 data rows", message: "Baseline must contain 14\u2013365 days." },
  ];
  for (const c of cases) {
    if (c.choose) await page.locator("#csv-file").setInputFiles({ name: "broken.csv", mimeType: "text/csv", buffer: Buffer.from(c.choose) });
    if (c.drop) await dropFile("dropped.csv", c.drop);
    if (c.baseline) {
      await page.getByRole("button", { name: "Load demonstration data" }).click();
      await page.getByLabel("Baseline length").fill(c.baseline);
    }
    await page.locator("#source-card", { hasText: c.rows }).waitFor();
    await runAnalysis();
    const alert = page.getByRole("alert");
    await alert.waitFor();
    const text = await alert.innerText();
    assert.ok(text.includes(c.message), `${c.why}: ${text}`);
    assert.equal(await wellRows().count(), 4, `${c.why}: previous wells stay`);
    if (c.choose) await shot("refusal-1280.png");
  }
  await page.getByRole("button", { name: "Restore defaults" }).click();
});

test("an import refusal names the line, well, column and value of the first failing record", async (t) => {
  if (!(await routeExists("/api/check", "POST"))) { t.skip("the server has no check route yet"); return; }
  const csv = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n2026-01-01,A-7,10,2,8,24\n2026-01-02,A-7,10,2,8,24\n2026-01-32,A-7,10,2,8,24\n";
  await page.locator("#csv-file").setInputFiles({ name: "bad-date.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
  await page.locator("#source-card", { hasText: "3 data rows" }).waitFor();
  await runAnalysis();
  const place = page.locator("#alert-place");
  await place.waitFor();
  const text = await place.innerText();
  for (const part of ["line 4", "well A-7", "column date", "2026-01-32"]) assert.ok(text.includes(part), `${part} in ${text}`);
  assert.ok((await page.getByRole("alert").innerText()).includes("Invalid date. Use YYYY-MM-DD."));
  assert.equal(await wellRows().count(), 4, "previous wells stay");
  await shot("refusal-place-1280.png");
});

test("a saved project reopens from the history", async () => {
  await page.getByRole("button", { name: "Save project" }).click();
  const item = page.locator("#history .history-item").first();
  await item.waitFor();
  assert.match(await item.innerText(), /Demonstration field[\s\S]*#1[\s\S]*Saved \d{4}-\d\d-\d\d \d\d:\d\d/);
  await item.click();
  await page.locator("#result-meta", { hasText: "Saved project #1" }).waitFor();
  assert.equal(await page.locator("#result-title").innerText(), "Demonstration field");
  assert.equal(await wellRows().count(), 4);
});

test("a reopened project runs again from its own rows with another oil price", async () => {
  await page.locator("#source-card", { hasText: "600 data rows · the rows of the saved project" }).waitFor();
  assert.equal(await page.getByLabel("Oil price").inputValue(), "65.0");
  assert.equal(await page.getByLabel("Project name").inputValue(), "Demonstration field");
  const before = await page.locator("#kpis .kpi", { hasText: "Net value" }).innerText();
  await page.getByLabel("Oil price").fill("80");
  await runAnalysis();
  await page.locator("#settings-used", { hasText: "oil 80.00 USD/bbl" }).waitFor();
  assert.doesNotMatch(await page.locator("#result-meta").innerText(), /Saved project/);
  assert.match(await page.locator("#result-meta").innerText(), /Synthetic demonstration data/);
  assert.match(await page.locator("#kpis").innerText(), /RECORDS\s+600\b/i);
  assert.notEqual(await page.locator("#kpis .kpi", { hasText: "Net value" }).innerText(), before, "the new price changes the value");
  await page.getByLabel("Oil price").fill("65.0");
});

test("projects are renamed and deleted one at a time, after a confirmation", async (t) => {
  if (!(await routeExists("/api/projects"))) { t.skip("the server has no detailed project list yet"); return; }
  await page.getByRole("button", { name: "Save project" }).click();
  await page.locator("#history .history-item").nth(1).waitFor();
  const first = page.locator("#history .history-entry").first();
  assert.match(await first.innerText(), /2026-01-01 to 2026-05-30 · 4 wells/);
  await first.getByRole("button", { name: /^Rename project/ }).click();
  await page.getByLabel("Name", { exact: true }).fill("Renamed field");
  await page.getByLabel("Name", { exact: true }).press("Enter");
  await page.locator("#history .h-name", { hasText: "Renamed field" }).waitFor();
  const count = await page.locator("#history .history-entry").count();
  await page.locator("#history .history-entry").first().getByRole("button", { name: /^Delete project/ }).click();
  await page.getByRole("dialog").getByRole("button", { name: "Cancel" }).click();
  assert.equal(await page.locator("#history .history-entry").count(), count, "cancel keeps it");
  await page.locator("#history .history-entry").first().getByRole("button", { name: /^Delete project/ }).click();
  await page.getByRole("dialog").getByRole("button", { name: "Delete" }).click();
  await page.waitForFunction((n) => document.querySelectorAll("#history .history-entry").length === n - 1, count);
  assert.equal(await page.locator("#history .h-name", { hasText: "Renamed field" }).count(), 0);
});

test("a damaged store is named above the project list, and the notice goes once it is sound", async () => {
  assert.equal(await page.locator("#store-damage").isHidden(), true);
  // The server's own damaged-store reply is tested against a broken file; here the page's use of it.
  const message = "The project store /home/user/projects.sqlite is damaged: projects that are intact can still be opened, but nothing more is saved into it.";
  await page.route("**/api/store", (route) => route.fulfill({
    contentType: "application/json",
    body: JSON.stringify({ file: "/home/user/projects.sqlite", damaged: true, message }),
  }));
  await page.locator("#history-refresh").click();
  await page.locator("#store-damage", { hasText: message }).waitFor();
  await page.unroute("**/api/store");
  await page.locator("#history-refresh").click();
  await page.locator("#store-damage").waitFor({ state: "hidden" });
});

test("exports download under the server's names with the right content", async () => {
  const pdf = await download("PDF");
  assert.equal(pdf.name, "Kelvaro-Production-Report.pdf");
  assert.equal(pdf.bytes.subarray(0, 4).toString("latin1"), "%PDF");
  const xlsx = await download("Excel");
  assert.equal(xlsx.name, "Kelvaro-Production-Report.xlsx");
  assert.equal(xlsx.bytes.subarray(0, 2).toString("latin1"), "PK");
});

test("two tabs: a result replaced in another window is noticed before an export, and re-run", async (t) => {
  if (!(await routeExists("/api/current"))) { t.skip("the server has no current-result route yet"); return; }
  const other = await context.newPage();
  other.on("pageerror", (e) => scriptErrors.push(e.message));
  await other.goto(sessionUrl);
  await other.getByRole("button", { name: "Load demonstration data" }).click();
  await other.locator("#source-card", { hasText: "600 data rows" }).waitFor();
  await other.getByLabel("Project name").fill("Other window");
  await other.getByRole("button", { name: "Run analysis" }).click();
  await other.locator("#result-title", { hasText: "Other window" }).waitFor();
  await other.close();
  await page.bringToFront();
  let downloaded = false;
  const listener = () => { downloaded = true; };
  page.on("download", listener);
  await page.locator(".result-actions").getByRole("button", { name: "PDF", exact: true }).click();
  const stale = page.locator("#stale");
  await stale.waitFor();
  assert.match(await stale.innerText(), /Other window/);
  assert.equal(downloaded, false, "nothing exported from the other window's data");
  await shot("two-tabs-1280.png");
  await page.getByRole("button", { name: "Re-run this analysis" }).click();
  await stale.waitFor({ state: "hidden" });
  page.off("download", listener);
  const pdf = await download("PDF");
  assert.equal(pdf.bytes.subarray(0, 4).toString("latin1"), "%PDF");
  await page.locator("#stale").waitFor({ state: "hidden" });
  // Reopening a saved project in another window replaces the result too.
  const third = await context.newPage();
  third.on("pageerror", (e) => scriptErrors.push(e.message));
  await third.goto(sessionUrl);
  const saved = third.locator("#history .history-item").first();
  await saved.waitFor();
  const savedName = await saved.locator(".h-name").innerText();
  await saved.click();
  await third.locator("#result-meta", { hasText: "Saved project #" }).waitFor();
  await third.close();
  await page.bringToFront();
  const projects = await page.locator("#history .history-entry").count();
  await page.getByRole("button", { name: "Save project" }).click();
  await stale.waitFor();
  assert.ok((await stale.innerText()).includes(savedName), "names the project the other window opened");
  await page.getByRole("button", { name: "Re-run this analysis" }).click();
  await stale.waitFor({ state: "hidden" });
  assert.equal(await page.locator("#history .history-entry").count(), projects, "nothing saved from the other window's data");
});

test("the layout holds at 1920 by 1080", async () => {
  await page.setViewportSize({ width: 1920, height: 1080 });
  await wellRows().nth(2).click();
  await page.getByRole("heading", { name: "Well KL-103" }).waitFor();
  await page.locator("#main").evaluate((m) => m.scrollTo(0, 0));
  await shot("results-1920.png");
  await page.locator("#detail-panel").scrollIntoViewIfNeeded();
  await shot("detail-1920.png");
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
  assert.equal(overflow, false, "no horizontal scrolling");
});

test("identifiers and names from the file are shown as text, never as markup", async () => {
  const well = "<img src=x onerror=window.injected=1>";
  const csv = `date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n2026-01-01,"${well}",10,2,8,24\n2026-01-02,"${well}",11,2,8,24\n`;
  await page.locator("#csv-file").setInputFiles({ name: "markup.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
  await page.getByLabel("Project name").fill("<b>bold</b> project");
  await runAnalysis();
  await page.locator("#result-title", { hasText: "<b>bold</b> project" }).waitFor();
  assert.equal(await page.locator("#wells-body td.well-cell").innerText(), well);
  await wellRows().first().click();
  await page.getByRole("heading", { name: `Well ${well}` }).waitFor();
  assert.equal(await page.locator("img[src='x']").count(), 0);
  assert.equal(await page.locator("b", { hasText: /^bold$/ }).count(), 0);
  assert.equal(await page.evaluate(() => window.injected), undefined);
});

test("every API request carried the session token and no script failed", () => {
  const token = new URL(sessionUrl).searchParams.get("token");
  assert.ok(apiRequests.length > 10);
  for (const r of apiRequests) assert.equal(r.headers()["x-klvr-token"], token, r.url());
  for (const r of apiRequests.filter((q) => q.method() === "POST")) assert.ok((r.postData() ?? "").length >= 1, r.url());
  assert.deepEqual(scriptErrors, []);
});
