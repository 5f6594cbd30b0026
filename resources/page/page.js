// ---------------------------------------------------------------- data source


function setSource(source) {
  state.source = source;
  const card = $("source-card");
  card.className = "source-card";
  const tooBig = source.bytes > MAX_BODY_BYTES;
  card.classList.toggle("too-big", tooBig);
  card.innerHTML = `<div class="source-name"></div><div class="source-meta"></div>${source.kind === "demo" ? '<span class="badge demo source-flag">Synthetic demonstration data</span>' : ""}${tooBig ? '<div class="source-meta" style="color:var(--danger)">Larger than the 30 MB the server accepts.</div>' : ""}`;
  card.querySelector(".source-name").textContent = source.name;
  card.querySelector(".source-meta").textContent = `${fmtBytes(source.bytes)} · ${plural(source.rows, "data row", "data rows")}`;
  const nameField = $("project-name");
  if (!nameField.value.trim() || nameField.dataset.auto === "1") {
    nameField.value = source.kind === "demo" ? "Demonstration field" : source.name.replace(/\.[^.]+$/, "");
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
    setSource({ kind: "demo", name: "Demonstration data set", bytes: new Blob([data.csv]).size, rows: countCsvRows(data.csv), csv: data.csv });
    clearError();
  });
  $("run-btn").focus();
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
  event.preventDefault();
  if (state.busy) return;
  const source = state.source;
  if (!source) {
    showError("Nothing to analyse yet", "Choose a CSV file or load the demonstration data first.");
    $("csv-file").focus();
    return;
  }
  let body;
  try {
    const name = $("project-name").value;
    body = `{"csv":${JSON.stringify(source.csv)},"settings":${settingsJson()},"demo":${source.kind === "demo"}` +
      (name.trim() ? `,"name":${JSON.stringify(name)}` : "") + "}";
  } catch (err) {
    if (!(err instanceof InputProblem)) throw err;
    showError("Check the settings", err.message);
    err.field.focus();
    return;
  }
  if (new Blob([body]).size > MAX_BODY_BYTES) {
    showError("Analysis refused", "Request must be under 30 MB.", "Split the file into smaller projects, for example by field or by period.");
    return;
  }
  clearError();
  setRunBusy(true);
  const started = performance.now();
  $("run-status").textContent = `Analysing ${plural(source.rows, "row", "rows")}…`;
  try {
    const doc = await postJson("/api/analyze", body);
    state.projectId = null;
    setResult(doc);
    const seconds = (performance.now() - started) / 1000;
    $("run-status").textContent = `Analysed ${plural(doc.totals?.record_count ?? source.rows, "row", "rows")} in ${fmt(seconds, 1)}${NBSP}s.`;
    renderHistory(state.history);
  } catch (err) {
    $("run-status").textContent = "The analysis was refused.";
    showError("Analysis refused", err.message, state.result ? "The results below are still those of the previous analysis." : undefined);
  } finally {
    setRunBusy(false);
  }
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
  const wells = Array.isArray(doc.wells) ? doc.wells : [];
  if (!wells.some((w) => w.well === state.selectedWell)) state.selectedWell = null;
  $("empty-state").hidden = true;
  $("results").hidden = false;
  try {
    renderHeader(doc);
    renderKpis(doc);
    renderWarnings(doc);
    renderNotes(doc);
    renderWells();
    renderDetail();
    $("scenario-out").innerHTML = "";
  } catch (err) {
    showError("The result could not be shown", "This document lacks a part the page needs: " + err.message);
  }
  updateStatusText();
  loadCharts();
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

function renderKpis(doc) {
  const t = doc.totals || {};
  const daily = Array.isArray(doc.daily) ? doc.daily : [];
  const cards = [
    { label: "Oil", value: fmt(t.oil_bbl), unit: "bbl produced", accent: true },
    { label: "Water", value: fmt(t.water_bbl), unit: "bbl produced" },
    { label: "Gas", value: fmt(t.gas_mscf), unit: "Mscf produced" },
    { label: "Net value", value: fmt(t.net_oil_water_usd), unit: "USD, oil revenue less water cost", accent: true },
    { label: "Wells", value: fmt(t.well_count), unit: "analysed" },
    { label: "Records", value: fmt(t.record_count), unit: "daily rows" },
    { label: "Anomaly days", value: fmt(t.anomaly_days), unit: "flagged well-days", alerting: t.anomaly_days > 0 },
  ];
  $("kpis").innerHTML = cards.map((c) => `<div class="kpi${c.accent ? " accent" : ""}${c.alerting ? " alerting" : ""}">
      <div class="kpi-label">${escapeHtml(c.label)}</div>
      <div class="kpi-value${c.value.length > 10 ? " small" : ""}" title="${escapeHtml(c.value)}">${escapeHtml(c.value)}</div>
      <div class="kpi-unit">${escapeHtml(c.unit)}</div></div>`).join("");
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

// ---------------------------------------------------------------- charts from the server

function loadCharts() {
  const generation = state.generation;
  for (const kind of ["rates", "gap"]) {
    const frame = $("chart-" + kind);
    frame.className = "chart-frame loading";
    frame.innerHTML = "";
    getBlob("/api/chart?kind=" + kind).then((blob) => {
      if (generation !== state.generation) return;
      if (state.chartUrls[kind]) URL.revokeObjectURL(state.chartUrls[kind]);
      const url = URL.createObjectURL(blob);
      state.chartUrls[kind] = url;
      const img = new Image();
      img.alt = kind === "rates" ? "Field oil and water volume per day over the whole record" : "Baseline potential gap of each well, in bbl/day";
      img.src = url;
      frame.className = "chart-frame";
      frame.appendChild(img);
    }).catch((err) => {
      if (generation !== state.generation) return;
      frame.className = "chart-frame";
      frame.innerHTML = `<p class="chart-error">The chart could not be drawn: ${escapeHtml(err.message)}</p>`;
    });
  }
}

function openZoom(kind) {
  const url = state.chartUrls[kind];
  if (!url) return;
  $("zoom-title").textContent = kind === "rates" ? "Field oil and water production" : "Baseline potential gap by well";
  $("zoom-img").src = url;
  $("zoom-img").alt = $("chart-" + kind).querySelector("img")?.alt ?? "";
  $("zoom").showModal();
}

// ---------------------------------------------------------------- wells table

function forecastRank(well) {
  const f = state.forecastByWell?.[well];
  if (!f || !f.available) return 0;
  return f.beats_naive ? 2 : 1;
}

const WELL_COLUMNS = [
  { key: "well", label: "Well", text: true, value: (w) => w.well },
  { key: "recent", label: "Recent oil", unit: "bbl/day (7 days)", value: (w) => w.recent_oil_bpd, cell: (w) => fmt(w.recent_oil_bpd, 1) },
  { key: "uptime", label: "Observed uptime", unit: "%", value: (w) => w.uptime_pct_observed, cell: (w) => fmt(w.uptime_pct_observed, 1) },
  { key: "potential", label: "Baseline potential", unit: "bbl/day", value: (w) => w.baseline_potential_bpd, cell: (w) => fmt(w.baseline_potential_bpd, 1) },
  { key: "gap", label: "Potential gap", unit: "bbl/day", value: (w) => w.potential_gap_bpd, cell: gapCell },
  { key: "anomaly", label: "Anomaly days", unit: "days", value: (w) => w.anomaly_days, cell: (w) => `<span class="anomaly-count${w.anomaly_days > 0 ? " has" : ""}">${fmt(w.anomaly_days)}</span>` },
  { key: "forecast", label: "Forecast", unit: "vs naive mean", value: (w) => forecastRank(w.well), cell: forecastCell },
];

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
  const wells = Array.isArray(state.result?.wells) ? state.result.wells.slice() : [];
  const column = WELL_COLUMNS.find((c) => c.key === state.sort.key);
  // Ties keep well order, which the document already has.
  return wells.map((w, i) => [w, i]).sort((x, y) => compareValues(column.value(x[0]), column.value(y[0]), column.text, state.sort.dir) || x[1] - y[1]).map((p) => p[0]);
}

const SORT_ICON = '<svg class="sort-icon" viewBox="0 0 9 12" aria-hidden="true"><path d="M4.5 0 9 5H0z" fill="currentColor" class="up"/><path d="M4.5 12 0 7h9z" fill="currentColor" class="down"/></svg>';

function renderWellsHead() {
  $("wells-head").innerHTML = WELL_COLUMNS.map((c) => {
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
  body.innerHTML = wells.map((w) => {
    const selected = w.well === state.selectedWell;
    const cells = WELL_COLUMNS.map((c, i) => (i === 0 ? `<td class="well-cell">${escapeHtml(w.well)}</td>` : `<td>${c.cell(w, table)}</td>`)).join("");
    return `<tr tabindex="${selected || (!state.selectedWell && w === wells[0]) ? 0 : -1}" aria-selected="${selected}" data-well="${escapeHtml(w.well)}">${cells}</tr>`;
  }).join("");
  const count = state.result?.wells?.length ?? 0;
  $("wells-sub").textContent = plural(count, "well", "wells");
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
  state.selectedWell = well;
  for (const tr of $("wells-body").children) {
    const on = tr.dataset.well === well;
    tr.setAttribute("aria-selected", String(on));
    tr.tabIndex = on ? 0 : -1;
  }
  renderDetail();
  if (scroll) $("detail-panel").scrollIntoView({ behavior: "smooth", block: "nearest" });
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

// ---------------------------------------------------------------- projects

async function loadHistory() {
  try {
    const list = await getJson("/api/history");
    state.history = Array.isArray(list) ? list : [];
    renderHistory(state.history);
  } catch (err) {
    $("history").innerHTML = "";
    $("history-empty").hidden = false;
    $("history-empty").textContent = "The project list could not be read: " + err.message;
  }
}

function renderHistory(list) {
  const ul = $("history");
  $("history-empty").hidden = list.length > 0;
  $("history-empty").textContent = "No saved projects yet.";
  ul.innerHTML = list.map((p) => {
    const created = typeof p.created === "string" ? p.created.replace(/:\d\d$/, "") + " UTC" : "";
    const current = p.id === state.projectId;
    return `<li><button type="button" class="history-item${current ? " current" : ""}" data-project="${escapeHtml(p.id)}"${current ? ' aria-current="true"' : ""}>
        <span class="h-name">${escapeHtml(p.name === "" ? "(unnamed project)" : p.name)}</span><span class="h-id">#${escapeHtml(p.id)}</span>
        <span class="h-date">Saved ${escapeHtml(created)}</span></button></li>`;
  }).join("");
}

async function openProject(id, button) {
  await withBusyButton(button, "Opening…", "Project not opened", async () => {
    const doc = await getJson("/api/project?id=" + encodeURIComponent(id));
    clearError();
    state.projectId = Number(id);
    setResult(doc);
    $("run-status").textContent = "";
    toast(`Opened project #${id}: ${doc.project_name ?? "Untitled project"}.`);
  });
  renderHistory(state.history);
}

async function saveProject() {
  await withBusyButton($("save-btn"), "Saving…", "Project not saved", async () => {
    const reply = await postJson("/api/save", "{}");
    clearError();
    state.projectId = reply.id;
    const name = state.result?.project_name ?? "Untitled project";
    toast(`Saved “${name}” as project #${reply.id}.`);
    renderHeader(state.result);
    await loadHistory();
  });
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
    const response = await request("/api/export/" + kind);
    const blob = await response.blob();
    const name = downloadName(response.headers.get("Content-Disposition"), kind);
    const url = URL.createObjectURL(blob);
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    toast(`Downloaded ${name} (${fmtBytes(blob.size)}).`);
  });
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
  $("history").addEventListener("click", (e) => { const b = e.target.closest("[data-project]"); if (b) openProject(b.dataset.project, b); });
  $("history-refresh").addEventListener("click", loadHistory);
  $("prev-well").addEventListener("click", () => stepWell(-1));
  $("next-well").addEventListener("click", () => stepWell(1));
  for (const b of document.querySelectorAll("[data-zoom]")) b.addEventListener("click", () => openZoom(b.dataset.zoom));
  $("zoom-close").addEventListener("click", () => $("zoom").close());
  setupDrop();
  loadLogo();
  loadHistory();
}
start();
