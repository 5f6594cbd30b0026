// ---------------------------------------------------------------- data source

function setSource(source) {
  state.source = source;
  const card = $("source-card");
  card.className = "source-card";
  const tooBig = source.bytes > MAX_BODY_BYTES;
  card.classList.toggle("too-big", tooBig);
  card.innerHTML = `<div class="source-name"></div><div class="source-meta"></div>${source.kind === "demo" ? '<span class="badge demo source-flag">Synthetic demonstration data</span>' : ""}${tooBig ? '<div class="source-meta" style="color:var(--danger)">Larger than the 30 MB the server accepts.</div>' : ""}`;
  card.querySelector(".source-name").textContent = source.name;
  card.querySelector(".source-meta").textContent = (isNumber(source.bytes) ? `${fmtBytes(source.bytes)} · ` : "") +
    plural(source.rows, "data row", "data rows") + (source.kind === "project" ? " · the rows of the saved project" : "");
  const nameField = $("project-name");
  if (!nameField.value.trim() || nameField.dataset.auto === "1") {
    nameField.value = source.kind === "demo" ? "Demonstration field" : source.kind === "project" ? source.projectName : source.name.replace(/\.[^.]+$/, "");
    nameField.dataset.auto = "1";
  }
}

async function loadFile(file) {
  if (!file) return;
  try {
    const csv = await file.text();
    setSource({ kind: "file", name: file.name, bytes: file.size, rows: countCsvRows(csv), csv });
    clearError();
    $("run-btn").focus();
  } catch (err) {
    showError("The file could not be read", "The browser could not read this file. Choose it again or pick another file.");
  }
}

async function loadDemo() {
  await withBusyButton($("demo-btn"), "Loading…", "Demonstration data not loaded", async () => {
    const data = await getJson("/api/demo");
    if (typeof data.csv !== "string") throw new ApiError("The server sent no demonstration data.");
    setSource({ kind: "demo", demo: true, name: "Demonstration data set", bytes: new Blob([data.csv]).size, rows: countCsvRows(data.csv), csv: data.csv });
    clearError();
  });
  $("run-btn").focus();
}

// The CSV text of a source; a reopened project's is rebuilt from its rows when first needed.
function csvOf(source) {
  if (typeof source.csv !== "string") source.csv = rowsToCsv(source.fromRows);
  return source.csv;
}

// ---------------------------------------------------------------- settings

const SETTING_FIELDS = [
  { key: "rate_basis", id: "s-rate-basis", kind: "text", def: "calendar_day" },
  { key: "baseline_days", id: "s-baseline", kind: "integer", def: "30", min: 14, max: 365, label: "Baseline length" },
  { key: "forecast_days", id: "s-forecast", kind: "integer", def: "30", min: 1, max: 180, label: "Forecast horizon" },
  { key: "oil_price_usd_bbl", id: "s-oil-price", kind: "real", def: "65.0", min: 0, label: "Oil price" },
  { key: "water_cost_usd_bbl", id: "s-water-cost", kind: "real", def: "3.0", min: 0, label: "Water handling cost" },
  { key: "anomaly_fraction", id: "s-anomaly", kind: "real", def: "0.05", min: 0.001, max: 0.2, label: "Anomaly fraction" },
];

class InputProblem extends Error {
  constructor(message, field) { super(message); this.field = field; }
}


function settingsJson() {
  const parts = [];
  for (const f of SETTING_FIELDS) {
    const input = $(f.id);
    if (f.kind === "text") { parts.push(`${JSON.stringify(f.key)}:${JSON.stringify(input.value)}`); continue; }
    const raw = input.value.trim();
    const value = Number(raw);
    if (raw === "" || !Number.isFinite(value)) throw new InputProblem(`Enter a number for ${f.label}.`, input);
    const text = f.kind === "integer" && Number.isInteger(value) ? String(value) : f.kind === "integer" ? JSON.stringify(value) : realJson(value);
    parts.push(`${JSON.stringify(f.key)}:${text}`);
  }
  return `{${parts.join(",")}}`;
}

function checkRange(input) {
  const f = SETTING_FIELDS.find((s) => s.id === input.id);
  if (!f || f.kind === "text") return;
  const v = Number(input.value);
  const bad = input.value.trim() !== "" && (!Number.isFinite(v) || (f.min !== undefined && v < f.min) || (f.max !== undefined && v > f.max));
  const field = input.closest(".field");
  field.classList.toggle("out-of-range", bad);
  input.closest(".input-group").classList.toggle("out-of-range", bad);
  input.setAttribute("aria-invalid", bad ? "true" : "false");
}

// Puts a result's settings back in the form, so that it can be run again with a change.
function applySettings(settings) {
  if (!settings || typeof settings !== "object") return;
  for (const f of SETTING_FIELDS) {
    const v = settings[f.key];
    if (v === undefined || v === null) continue;
    $(f.id).value = f.kind === "real" && isNumber(v) ? realJson(v) : String(v);
    checkRange($(f.id));
  }
}

function resetSettings() {
  for (const f of SETTING_FIELDS) { $(f.id).value = f.def; checkRange($(f.id)); }
}

// ---------------------------------------------------------------- analysis

function setRunBusy(on) {
  state.busy = on;
  const button = $("run-btn");
  button.disabled = on;
  $("run-progress").classList.toggle("on", on);
  $("results").setAttribute("aria-busy", on ? "true" : "false");
  clearInterval(state.timers.run);
  if (!on) { button.textContent = "Run analysis"; return; }
  const started = performance.now();
  const tick = () => {
    const seconds = Math.floor((performance.now() - started) / 1000);
    button.innerHTML = `<span class="spinner" aria-hidden="true"></span>Analysing… ${seconds}${NBSP}s`;
  };
  tick();
  state.timers.run = setInterval(tick, 250);
}

async function runAnalysis(event) {
  event?.preventDefault();
  if (state.busy) return;
  const source = state.source;
  if (!source) {
    showError("Nothing to analyse yet", "Choose a CSV file or load the demonstration data first.");
    $("csv-file").focus();
    return;
  }
  // The busy state shows at once; building the body of a large file takes a moment.
  clearError();
  setRunBusy(true);
  $("run-status").textContent = `Analysing ${plural(source.rows, "row", "rows")}…`;
  await nextFrame();
  let body;
  try {
    const name = $("project-name").value;
    body = `{"csv":${JSON.stringify(csvOf(source))},"settings":${settingsJson()},"demo":${source.demo === true}` +
      (name.trim() ? `,"name":${JSON.stringify(name)}` : "") + "}";
  } catch (err) {
    setRunBusy(false);
    $("run-status").textContent = "";
    if (!(err instanceof InputProblem)) throw err;
    showError("Check the settings", err.message);
    err.field.focus();
    return;
  }
  if (new Blob([body]).size > MAX_BODY_BYTES) {
    setRunBusy(false);
    $("run-status").textContent = "";
    showError("Analysis refused", "Request must be under 30 MB.", "Split the file into smaller projects, for example by field or by period.");
    return;
  }
  await postAnalysis(body, source.rows);
}

// Sends an analysis and shows its result; a refusal is located in the file when the server can.
async function postAnalysis(body, rowCount) {
  setRunBusy(true);
  const started = performance.now();
  try {
    const doc = await postJson("/api/analyze", body);
    state.projectId = null;
    await learnCurrent({ body });
    setResult(doc);
    const seconds = (performance.now() - started) / 1000;
    $("run-status").textContent = `Analysed ${plural(doc.totals?.record_count ?? rowCount, "row", "rows")} in ${fmt(seconds, 1)}${NBSP}s.`;
    renderHistory(state.history);
    showResults();
  } catch (err) {
    $("run-status").textContent = "The analysis was refused.";
    showError("Analysis refused", err.message, state.result ? "The results below are still those of the previous analysis." : undefined);
    if (err instanceof ApiError && err.status === 400) locateRefusal(body);
  } finally {
    setRunBusy(false);
  }
}

async function locateRefusal(body) {
  try {
    const check = await optionalJson("/api/check", body);
    if (check && check.ok === false) addErrorPlace(check);
  } catch (err) {
    // The sentence is shown already; the place is a help, not a requirement.
  }
}

function nextFrame() { return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))); }

// After a run, the results take the focus; on a narrow screen the form folds away.
function showResults() {
  if (window.matchMedia("(max-width: 1099px)").matches) setSidebar(false);
  $("result-title").focus({ preventScroll: true });
  $("main").scrollTo({ top: 0 });
  if (window.matchMedia("(max-width: 1099px)").matches) $("results").scrollIntoView({ block: "start" });
}

function setSidebar(open) {
  $("sidebar-toggle").setAttribute("aria-expanded", String(open));
  document.body.classList.toggle("sidebar-closed", !open);
}

// ---------------------------------------------------------------- result document

function indexRows(rows) {
  const byWell = new Map();
  if (!Array.isArray(rows)) return byWell;
  for (const row of rows) {
    let list = byWell.get(row.well);
    if (!list) { list = []; byWell.set(row.well, list); }
    list.push(row);
  }
  return byWell;
}

function setResult(doc) {
  state.result = doc;
  state.generation++;
  state.rowsByWell = indexRows(doc.rows);
  state.forecastByWell = doc.forecasts && typeof doc.forecasts === "object" ? doc.forecasts : {};
  state.exceptions = null;
  state.exceptionFilter = { kind: "", well: "" };
  state.flags = null;
  state.shade = null;
  state.decline = null;
  state.declineWell = null;
  state.cursor = null;
  const wells = Array.isArray(doc.wells) ? doc.wells : [];
  if (!wells.some((w) => w.well === state.selectedWell)) state.selectedWell = null;
  $("empty-state").hidden = true;
  $("results").hidden = false;
  $("stale").hidden = true;
  try {
    renderHeader(doc);
    setupView(doc);
    renderWarnings(doc);
    renderNotes(doc);
    renderView();
    $("scenario-out").innerHTML = "";
  } catch (err) {
    showError("The result could not be shown", "This document lacks a part the page needs: " + err.message);
  }
  updateStatusText();
  loadExceptions();
  loadDecline();
}

function renderHeader(doc) {
  $("result-title").textContent = doc.project_name === "" ? "(unnamed project)" : (doc.project_name ?? "Untitled project");
  const meta = $("result-meta");
  meta.innerHTML = "";
  const provenance = doc.provenance ?? "User imported data";
  const badge = document.createElement("span");
  badge.className = "badge" + (provenance.startsWith("Synthetic") ? " demo" : "");
  badge.textContent = provenance;
  meta.appendChild(badge);
  const daily = Array.isArray(doc.daily) ? doc.daily : [];
  const addMeta = (text) => { const s = document.createElement("span"); s.textContent = text; meta.appendChild(s); };
  if (daily.length) addMeta(`${daily[0].date} to ${daily[daily.length - 1].date} (${plural(daily.length, "day", "days")} with records)`);
  if (state.projectId !== null) addMeta(`Saved project #${state.projectId}`);
  const s = doc.settings || {};
  const basis = s.rate_basis === "flowing_day" ? "flowing-day" : s.rate_basis === "calendar_day" ? "calendar-day" : settingText(s.rate_basis);
  $("settings-used").innerHTML = "Settings: " + [
    `<code>${escapeHtml(basis)}</code> basis`,
    `baseline <code>${escapeHtml(settingText(s.baseline_days))}</code> days`,
    `forecast <code>${escapeHtml(settingText(s.forecast_days))}</code> days`,
    `oil <code>${escapeHtml(money(s.oil_price_usd_bbl))}</code> USD/bbl`,
    `water <code>${escapeHtml(money(s.water_cost_usd_bbl))}</code> USD/bbl`,
    `anomaly fraction <code>${escapeHtml(settingText(s.anomaly_fraction))}</code>`,
  ].map((item) => `<span class="item">${item}</span>`).join(" · ");
}

const WARNINGS_SHOWN = 8;
function renderWarnings(doc, showAll = false) {
  const warnings = Array.isArray(doc.warnings) ? doc.warnings : [];
  const box = $("warnings");
  $("warnings-count").textContent = warnings.length ? plural(warnings.length, "warning", "warnings") : "";
  if (!warnings.length) {
    box.innerHTML = '<p class="no-warnings"><span class="badge good">No warnings</span> No missing days, thin baselines or changes in the number of reporting wells.</p>';
    return;
  }
  const shown = showAll ? warnings : warnings.slice(0, WARNINGS_SHOWN);
  box.innerHTML = `<ul class="warning-list">${shown.map((w) => `<li>${escapeHtml(w)}</li>`).join("")}</ul>`;
  if (warnings.length > shown.length) {
    const more = document.createElement("button");
    more.type = "button";
    more.className = "btn btn-quiet btn-small";
    more.style.marginTop = "8px";
    more.textContent = `Show all ${fmt(warnings.length)} warnings`;
    more.addEventListener("click", () => renderWarnings(doc, true));
    box.appendChild(more);
  }
}

function renderNotes(doc) {
  const notes = Array.isArray(doc.notes) ? doc.notes : [];
  $("notes").innerHTML = notes.map((n) => `<li>${escapeHtml(n)}</li>`).join("");
}

// ---------------------------------------------------------------- report charts

async function downloadPng(kind, button) {
  await withBusyButton(button, "Drawing…", "Chart not downloaded", async () => {
    if (!(await ensureCurrent())) return;
    const blob = await getBlob("/api/chart?kind=" + kind);
    saveBlob(blob, `Kelvaro-${kind === "rates" ? "Field-Rates" : "Potential-Gap"}.png`);
  });
}

// ---------------------------------------------------------------- wells table

function forecastRank(well) {
  const f = state.forecastByWell?.[well];
  if (!f || !f.available) return 0;
  return f.beats_naive ? 2 : 1;
}

const WELL_COLUMNS = [
  { key: "well", label: "Well", text: true, value: (w) => w.well },
  { key: "p_oil", label: "Oil, period", unit: "bbl/day", value: (w) => periodOf(w.well)?.oil, cell: (w) => fmt(periodOf(w.well)?.oil, 1) },
  { key: "p_cut", label: "Water cut, period", unit: "%", value: (w) => periodOf(w.well)?.cut, cell: (w) => fmt(periodOf(w.well)?.cut, 1) },
  { key: "p_events", label: "Open events", unit: "exceptions", value: (w) => exceptionWell(w.well)?.open_events ?? 0, cell: openEventsCell, shown: () => state.exceptions !== null },
  { key: "recent", label: "Recent oil", unit: "bbl/day (7 days)", value: (w) => w.recent_oil_bpd, cell: (w) => fmt(w.recent_oil_bpd, 1) },
  { key: "uptime", label: "Observed uptime", unit: "%", value: (w) => w.uptime_pct_observed, cell: (w) => fmt(w.uptime_pct_observed, 1) },
  { key: "potential", label: "Baseline potential", unit: "bbl/day", value: (w) => w.baseline_potential_bpd, cell: (w) => fmt(w.baseline_potential_bpd, 1) },
  { key: "gap", label: "Potential gap", unit: "bbl/day", value: (w) => w.potential_gap_bpd, cell: gapCell },
  { key: "anomaly", label: "Anomaly days", unit: "days", value: (w) => w.anomaly_days, cell: (w) => `<span class="anomaly-count${w.anomaly_days > 0 ? " has" : ""}">${fmt(w.anomaly_days)}</span>` },
  { key: "eur", label: "EUR", unit: "bbl (decline)", value: (w) => declineOf(w.well)?.eur_bbl, cell: (w) => declineCell(w.well, "eur_bbl"), shown: () => state.decline !== null },
  { key: "remaining", label: "Remaining", unit: "bbl to the limit", value: (w) => declineOf(w.well)?.remaining_bbl, cell: (w) => declineCell(w.well, "remaining_bbl"), shown: () => state.decline !== null },
  { key: "forecast", label: "Forecast", unit: "vs naive mean", value: (w) => forecastRank(w.well), cell: forecastCell },
];

// Columns whose figures the server can give now; the others wait for their routes.
function shownColumns() { return WELL_COLUMNS.filter((c) => !c.shown || c.shown()); }
function periodOf(well) { return state.period?.get(well) ?? null; }
function exceptionWell(well) { return state.exceptions?.wellsByName?.get(well) ?? null; }
function declineOf(well) { return state.decline?.byWell.get(well) ?? null; }
function openEventsCell(w) {
  if (!state.exceptions) return '<span class="null">—</span>';
  const e = exceptionWell(w.well);
  const open = e?.open_events ?? 0;
  return `<span class="anomaly-count${open > 0 ? " has" : ""}">${fmt(open)}</span>`;
}
function declineCell(well, key) {
  const d = declineOf(well);
  if (!d) return '<span class="null">—</span>';
  if (d.model === null) return `<span class="null" title="${escapeHtml(d.reason ?? "No fit")}">no fit</span>`;
  return fmt(d[key]);
}

// Bars are scaled to the largest gap in the table, which the caller passes in `table`.
function gapCell(w, table) {
  const gap = w.potential_gap_bpd;
  if (!isNumber(gap)) return '<span class="null" title="No baseline day with uptime">—</span>';
  const width = table.maxGap > 0 ? Math.max(gap > 0 ? 2 : 0, Math.round((gap / table.maxGap) * 48)) : 0;
  return `<span class="gap-cell">${fmt(gap, 1)}<span class="gap-track" aria-hidden="true"><span class="gap-bar" style="width:${width}px"></span></span></span>`;
}
function forecastCell(w) {
  const rank = forecastRank(w.well);
  if (rank === 2) return '<span class="badge good">Beats naive</span>';
  if (rank === 1) return '<span class="badge weak">Trails naive</span>';
  return '<span class="badge none">Not available</span>';
}


function sortedWells() {
  const all = Array.isArray(state.result?.wells) ? state.result.wells : [];
  const wells = state.visibleWells ? all.filter((w) => state.visibleWells.has(w.well)) : all.slice();
  const column = shownColumns().find((c) => c.key === state.sort.key) ?? WELL_COLUMNS[0];
  // Ties keep well order, which the document already has.
  return wells.map((w, i) => [w, i]).sort((x, y) => compareValues(column.value(x[0]), column.value(y[0]), column.text, state.sort.dir) || x[1] - y[1]).map((p) => p[0]);
}

const SORT_ICON = '<svg class="sort-icon" viewBox="0 0 9 12" aria-hidden="true"><path d="M4.5 0 9 5H0z" fill="currentColor" class="up"/><path d="M4.5 12 0 7h9z" fill="currentColor" class="down"/></svg>';

function renderWellsHead() {
  $("wells-head").innerHTML = shownColumns().map((c) => {
    const active = state.sort.key === c.key;
    const sort = active ? (state.sort.dir === 1 ? "ascending" : "descending") : "none";
    return `<th scope="col" aria-sort="${sort}"><button type="button" class="sort-btn" data-sort="${c.key}"><span class="sort-text"><span class="sort-label">${escapeHtml(c.label)}</span>${c.unit ? `<span class="unit">${escapeHtml(c.unit)}</span>` : ""}</span>${SORT_ICON}</button></th>`;
  }).join("");
  for (const th of $("wells-head").children) {
    const sort = th.getAttribute("aria-sort");
    const up = th.querySelector(".up"), down = th.querySelector(".down");
    if (sort === "ascending") down.style.opacity = "0.25";
    if (sort === "descending") up.style.opacity = "0.25";
  }
}

function renderWells() {
  const wells = sortedWells();
  const table = { maxGap: Math.max(0, ...wells.map((w) => (isNumber(w.potential_gap_bpd) ? w.potential_gap_bpd : 0))) };
  renderWellsHead();
  const body = $("wells-body");
  // Data that arrives later (exceptions, decline fits) renders the table again: the row the
  // keyboard is on keeps the focus.
  const focused = body.contains(document.activeElement) ? document.activeElement.closest("tr[data-well]")?.dataset.well : undefined;
  body.innerHTML = wells.map((w) => {
    const selected = w.well === state.selectedWell;
    const cells = shownColumns().map((c, i) => (i === 0 ? `<td class="well-cell">${escapeHtml(w.well)}</td>` : `<td>${c.cell(w, table)}</td>`)).join("");
    return `<tr tabindex="${selected || (!state.selectedWell && w === wells[0]) ? 0 : -1}" aria-selected="${selected}" data-well="${escapeHtml(w.well)}">${cells}</tr>`;
  }).join("");
  const count = state.result?.wells?.length ?? 0;
  $("wells-sub").textContent = wells.length === count ? plural(count, "well", "wells") : `${fmt(wells.length)} of ${plural(count, "well", "wells")}`;
  if (!wells.length) body.innerHTML = `<tr class="no-rows"><td colspan="${shownColumns().length}">No well matches the filters above.</td></tr>`;
  const row = focused === undefined ? null : [...body.children].find((tr) => tr.dataset.well === focused);
  if (row) {
    for (const tr of body.children) tr.tabIndex = -1;
    row.tabIndex = 0;
    row.focus({ preventScroll: true });
  }
  updateScrollCue($("wells-scroll"));
}

function onSortClick(event) {
  const button = event.target.closest("[data-sort]");
  if (!button) return;
  const key = button.dataset.sort;
  const column = WELL_COLUMNS.find((c) => c.key === key);
  if (state.sort.key === key) state.sort.dir = -state.sort.dir;
  else state.sort = { key, dir: column.text ? 1 : -1 };  // numbers: largest first
  renderWells();
  $("wells-head").querySelector(`[data-sort="${key}"]`).focus();
}

function selectWell(well, { scroll = true } = {}) {
  if (well !== state.selectedWell) { state.cursor = null; state.declineWell = null; }
  if (state.shade && state.shade.well !== well) state.shade = null;
  state.selectedWell = well;
  for (const tr of $("wells-body").children) {
    const on = tr.dataset.well === well;
    tr.setAttribute("aria-selected", String(on));
    tr.tabIndex = on ? 0 : -1;
  }
  renderDetail();
  if (scroll) $("detail-panel").scrollIntoView({ behavior: "smooth", block: "start" });
}

// Steps through the wells in the table's current order.
function stepWell(delta) {
  const order = sortedWells().map((w) => w.well);
  const next = order[order.indexOf(state.selectedWell) + delta];
  if (next === undefined) return;
  selectWell(next, { scroll: false });
  const button = $(delta < 0 ? "prev-well" : "next-well");
  if (button.disabled) $(delta < 0 ? "next-well" : "prev-well").focus();
}

function onWellsKey(event) {
  const tr = event.target.closest("tr[data-well]");
  if (!tr) return;
  if (event.key === "Enter" || event.key === " ") {
    event.preventDefault();
    selectWell(tr.dataset.well);
    return;
  }
  const moves = { ArrowDown: tr.nextElementSibling, ArrowUp: tr.previousElementSibling, Home: tr.parentElement.firstElementChild, End: tr.parentElement.lastElementChild };
  if (!(event.key in moves)) return;
  event.preventDefault();
  const next = moves[event.key];
  if (!next) return;
  for (const row of tr.parentElement.children) row.tabIndex = -1;
  next.tabIndex = 0;
  next.focus();
}

// ---------------------------------------------------------------- scenario

function scenarioValue(id, label) {
  const input = $(id);
  const raw = input.value.trim();
  const value = Number(raw);
  if (raw === "" || !Number.isFinite(value)) throw new InputProblem(`Enter a number for ${label}.`, input);
  return realJson(value);
}

async function runScenario(event) {
  event.preventDefault();
  if (!state.result) { showError("Scenario refused", "Run an analysis first."); return; }
  let body;
  try {
    body = `{"uptime":${scenarioValue("sc-uptime", "Target uptime")},"oil":${scenarioValue("sc-oil", "Oil rate change")},"water":${scenarioValue("sc-water", "Water rate change")}}`;
  } catch (err) {
    if (!(err instanceof InputProblem)) throw err;
    showError("Check the scenario", err.message);
    err.field.focus();
    return;
  }
  await withBusyButton($("scenario-btn"), "Running…", "Scenario refused", async () => {
    if (!(await ensureCurrent())) return;
    const rows = await postJson("/api/scenario", body);
    clearError();
    renderScenario(rows, { uptime: $("sc-uptime").value, oil: $("sc-oil").value, water: $("sc-water").value });
  });
}

function renderScenario(rows, inputs) {
  const out = $("scenario-out");
  if (!Array.isArray(rows) || rows.length === 0) {
    out.innerHTML = '<p class="detail-empty">No well has a positive observed uptime, so the scenario has nothing to scale.</p>';
    return;
  }
  let oil = 0, water = 0, net = 0;
  for (const r of rows) { oil += r.oil_bpd || 0; water += r.water_bpd || 0; net += r.incremental_net_usd_day || 0; }
  const signClass = (v) => (v < 0 ? "neg" : v > 0 ? "pos" : "");
  const line = (r) => `<tr><td class="well-cell">${escapeHtml(r.well)}</td><td>${fmt(r.oil_bpd, 1)}</td><td>${fmt(r.water_bpd, 1)}</td><td class="${signClass(r.incremental_net_usd_day)}">${fmtSigned(r.incremental_net_usd_day, 0)}</td></tr>`;
  out.innerHTML = `<div class="table-wrap"><table class="data-table" id="scenario-table">
      <caption class="visually-hidden">Scenario at ${escapeHtml(inputs.uptime)} % uptime, oil ${escapeHtml(inputs.oil)} %, water ${escapeHtml(inputs.water)} %</caption>
      <thead><tr><th scope="col">Well</th><th scope="col">Oil<span class="unit">bbl/day</span></th><th scope="col">Water<span class="unit">bbl/day</span></th><th scope="col">Incremental net value<span class="unit">USD/day vs average recorded day</span></th></tr></thead>
      <tbody>${rows.map(line).join("")}</tbody>
      <tfoot><tr><td>Total (${plural(rows.length, "well", "wells")})</td><td>${fmt(oil, 1)}</td><td>${fmt(water, 1)}</td><td class="${signClass(net)}">${fmtSigned(net, 0)}</td></tr></tfoot>
    </table></div>
    <p class="table-foot">Target uptime ${escapeHtml(inputs.uptime)} %, oil rate change ${escapeHtml(inputs.oil)} %, water rate change ${escapeHtml(inputs.water)} %.</p>`;
}

// ---------------------------------------------------------------- exports

function downloadName(disposition, kind) {
  const match = /filename\*?=(?:UTF-8'')?(?:"([^"]*)"|([^;\s]+))/i.exec(disposition || "");
  let name = match ? match[1] ?? match[2] : "";
  try { name = decodeURIComponent(name); } catch (err) { /* keep the name as sent */ }
  return name || `Kelvaro-Production-Report.${kind}`;
}

async function exportDocument(kind, button) {
  await withBusyButton(button, "Preparing…", "Export failed", async () => {
    if (!(await ensureCurrent())) return;
    const response = await request("/api/export/" + kind);
    const blob = await response.blob();
    const name = downloadName(response.headers.get("Content-Disposition"), kind);
    saveBlob(blob, name);
    toast(`Downloaded ${name} (${fmtBytes(blob.size)}).`);
  });
}

function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// ---------------------------------------------------------------- logo and drag and drop

async function loadLogo() {
  try {
    const blob = await getBlob("/api/logo");
    const img = $("logo");
    img.onload = () => { img.hidden = false; $("logo-fallback").hidden = true; };
    img.src = URL.createObjectURL(blob);
  } catch (err) {
    // The lettermark stays; the logo is decoration.
  }
}

function setupDrop() {
  let depth = 0;
  const overlay = $("drop-overlay");
  const hasFiles = (e) => Array.from(e.dataTransfer?.types || []).includes("Files");
  document.addEventListener("dragenter", (e) => { if (!hasFiles(e)) return; e.preventDefault(); depth++; overlay.classList.add("on"); });
  document.addEventListener("dragover", (e) => { if (!hasFiles(e)) return; e.preventDefault(); e.dataTransfer.dropEffect = "copy"; });
  document.addEventListener("dragleave", (e) => { if (!hasFiles(e)) return; depth = Math.max(0, depth - 1); if (!depth) overlay.classList.remove("on"); });
  document.addEventListener("drop", (e) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    depth = 0;
    overlay.classList.remove("on");
    loadFile(e.dataTransfer.files[0]);
  });
}

// ---------------------------------------------------------------- start

function start() {
  if (TOKEN === "__" + "TOKEN__") {
    showError("This page needs its session", "Open the URL provided by the application.");
    setConnection(false);
    return;
  }
  $("analysis-form").addEventListener("submit", runAnalysis);
  $("csv-file").addEventListener("change", (e) => { loadFile(e.target.files[0]); e.target.value = ""; });
  $("demo-btn").addEventListener("click", loadDemo);
  $("project-name").addEventListener("input", (e) => { e.target.dataset.auto = "0"; });
  $("reset-settings").addEventListener("click", resetSettings);
  for (const f of SETTING_FIELDS) $(f.id).addEventListener("input", (e) => checkRange(e.target));
  $("wells-head").addEventListener("click", onSortClick);
  $("wells-body").addEventListener("click", (e) => { const tr = e.target.closest("tr[data-well]"); if (tr) { tr.focus(); selectWell(tr.dataset.well); } });
  $("wells-body").addEventListener("keydown", onWellsKey);
  $("scenario-form").addEventListener("submit", runScenario);
  $("save-btn").addEventListener("click", saveProject);
  for (const b of document.querySelectorAll("[data-export]")) b.addEventListener("click", () => exportDocument(b.dataset.export, b));
  $("prev-well").addEventListener("click", () => stepWell(-1));
  $("next-well").addEventListener("click", () => stepWell(1));
  for (const b of document.querySelectorAll("[data-png]")) b.addEventListener("click", () => downloadPng(b.dataset.png, b));
  $("sidebar-toggle").addEventListener("click", () => setSidebar($("sidebar-toggle").getAttribute("aria-expanded") !== "true"));
  $("wells-scroll").addEventListener("scroll", (e) => updateScrollCue(e.target));
  window.addEventListener("resize", () => updateScrollCue($("wells-scroll")));
  setupViewControls();
  setupExceptions();
  setupProjects();
  setupDetail();
  setupDrop();
  loadLogo();
  loadHistory();
}
start();
