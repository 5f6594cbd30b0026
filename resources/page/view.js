// ---------------------------------------------------------------- period and well filters

// Fills the filter bar for a new result: its date bounds and the text columns of its file.
function setupView(doc) {
  const rows = Array.isArray(doc.rows) ? doc.rows : [];
  const daily = Array.isArray(doc.daily) ? doc.daily : [];
  const first = daily[0]?.date ?? "", last = daily[daily.length - 1]?.date ?? "";
  state.view = { from: "", to: "", search: "", column: "", value: "", first, last };
  for (const id of ["view-from", "view-to"]) { $(id).value = ""; $(id).min = first; $(id).max = last; }
  $("view-search").value = "";
  state.textColumns = textColumns(rows);
  const columnSelect = $("view-column");
  columnSelect.innerHTML = '<option value="">Any</option>' + state.textColumns.map((c) => `<option value="${escapeHtml(c.column)}">${escapeHtml(c.column)}</option>`).join("");
  $("view-column-field").hidden = state.textColumns.length === 0;
  $("view-value-field").hidden = true;
}

function setupViewControls() {
  const later = () => { clearTimeout(state.timers.view); state.timers.view = setTimeout(renderView, 120); };
  $("view-from").addEventListener("change", () => { state.view.from = $("view-from").value; renderView(); });
  $("view-to").addEventListener("change", () => { state.view.to = $("view-to").value; renderView(); });
  $("view-search").addEventListener("input", () => { state.view.search = $("view-search").value.trim(); later(); });
  $("view-column").addEventListener("change", () => {
    state.view.column = $("view-column").value;
    state.view.value = "";
    const column = state.textColumns.find((c) => c.column === state.view.column);
    $("view-value-field").hidden = !column;
    $("view-value").innerHTML = column ? '<option value="">Any</option>' + column.values.map((v) => `<option>${escapeHtml(v)}</option>`).join("") : "";
    renderView();
  });
  $("view-value").addEventListener("change", () => { state.view.value = $("view-value").value; renderView(); });
  for (const b of document.querySelectorAll("[data-range]")) b.addEventListener("click", () => quickRange(b.dataset.range));
  window.addEventListener("resize", () => {
    clearTimeout(state.timers.resize);
    state.timers.resize = setTimeout(() => { if (state.result) { renderFieldChart(); renderGapChart(); } }, 150);
  });
}

function quickRange(range) {
  const v = state.view;
  if (range === "all" || !v.last) { v.from = ""; v.to = ""; }
  else { v.to = v.last; v.from = dayIso(Math.max(dayNumber(v.first), dayNumber(v.last) - Number(range) + 1)); }
  $("view-from").value = v.from;
  $("view-to").value = v.to;
  renderView();
}

function inPeriod(date) {
  const v = state.view;
  return (!v.from || date >= v.from) && (!v.to || date <= v.to);
}

// Wells that pass the search and the text-column filter (all wells when none is set).
function filteredWells() {
  const v = state.view;
  if (!v.search && !(v.column && v.value)) return null;
  const needle = v.search.toLowerCase();
  const out = new Set();
  for (const [well, rows] of state.rowsByWell) {
    if (needle && !String(well).toLowerCase().includes(needle)) continue;
    if (v.column && v.value && !rows.some((r) => r[v.column] === v.value)) continue;
    out.add(well);
  }
  return out;
}

// Per well over the period: mean oil per calendar day, water cut, days with records.
function periodFigures() {
  const out = new Map();
  for (const [well, rows] of state.rowsByWell) {
    let oil = 0, water = 0, days = 0;
    for (const r of rows) {
      if (!inPeriod(r.date)) continue;
      oil += isNumber(r.oil_volume_bbl) ? r.oil_volume_bbl : 0;
      water += isNumber(r.water_volume_bbl) ? r.water_volume_bbl : 0;
      days++;
    }
    out.set(well, { oil: days ? oil / days : null, cut: oil + water > 0 ? (100 * water) / (oil + water) : null, days });
  }
  return out;
}

function periodText() {
  const v = state.view;
  if (!v.from && !v.to) return `whole record, ${v.first} to ${v.last}`;
  return `${v.from || v.first} to ${v.to || v.last}`;
}

// Everything the filters narrow, drawn again: headline figures, charts, tables, the detail.
function renderView() {
  if (!state.result) return;
  state.visibleWells = filteredWells();
  state.period = periodFigures();
  const rows = Array.isArray(state.result.rows) ? state.result.rows : [];
  const keep = (r) => inPeriod(r.date) && (!state.visibleWells || state.visibleWells.has(r.well));
  state.fieldDaily = dailyTotals(rows, keep);
  const shown = state.visibleWells ? state.visibleWells.size : state.rowsByWell.size;
  $("view-summary").textContent = `Showing ${periodText()} · ${plural(shown, "well", "wells")} of ${fmt(state.rowsByWell.size)}`;
  renderKpis(state.result);
  renderFieldChart();
  renderGapChart();
  renderWells();
  renderExceptions();
  renderDetail();
}

function updateScrollCue(box) {
  if (!box) return;
  const more = box.scrollHeight - box.clientHeight - box.scrollTop > 2;
  box.classList.toggle("more-below", more);
  box.classList.toggle("more-right", box.scrollWidth - box.clientWidth - box.scrollLeft > 2);
  box.classList.toggle("scrolled", box.scrollTop > 2);
}

// ---------------------------------------------------------------- headline figures

function renderKpis(doc) {
  const t = doc.totals || {};
  const recent = recentFigures(state.fieldDaily ?? []);
  const change = (pct) => (isNumber(pct) ? `${fmtSigned(pct, 1)} % against the 7 days before` : "no 7 days before to compare");
  const remaining = state.decline ? sumRemaining() : null;
  const cards = [
    { label: "Oil", value: fmt(t.oil_bbl), unit: "bbl produced", accent: true },
    { label: "Water", value: fmt(t.water_bbl), unit: "bbl produced" },
    { label: "Gas", value: fmt(t.gas_mscf), unit: "Mscf produced" },
    { label: "Net value", value: fmt(t.net_oil_water_usd), unit: "USD, oil revenue less water cost", accent: true },
    { label: "Wells", value: fmt(t.well_count), unit: "analysed" },
    { label: "Records", value: fmt(t.record_count), unit: "daily rows" },
    { label: "Anomaly days", value: fmt(t.anomaly_days), unit: "flagged well-days", alerting: t.anomaly_days > 0 },
  ];
  const recentCards = recent ? [
    { label: `Latest day, ${recent.latest.date}`, value: fmt(recent.latest.oil), unit: `bbl oil · ${fmt(recent.latest.water)} bbl water · ${fmt(recent.latest.gas)} Mscf gas`, id: "kpi-latest" },
    { label: "Last 7 days", value: fmt(recent.week.oil), unit: `bbl oil/day · ${change(recent.change.oil)}`, trend: recent.change.oil, id: "kpi-week" },
    { label: "Water, last 7 days", value: fmt(recent.week.water), unit: `bbl/day · ${change(recent.change.water)}` },
  ] : [];
  if (remaining !== null) recentCards.push({ label: "Remaining oil", value: fmt(remaining.bbl), unit: `bbl to ${fmt(state.decline.limit, 0)} bbl/day per well · ${plural(remaining.wells, "well", "wells")} fitted`, accent: true, id: "kpi-remaining" });
  const card = (c) => `<div class="kpi${c.accent ? " accent" : ""}${c.alerting ? " alerting" : ""}"${c.id ? ` id="${c.id}"` : ""}>
      <div class="kpi-label">${escapeHtml(c.label)}</div>
      <div class="kpi-value${c.value.length > 10 ? " small" : ""}">${escapeHtml(c.value)}${isNumber(c.trend) ? `<span class="kpi-trend ${c.trend < 0 ? "neg" : "pos"}">${fmtSigned(c.trend, 1)}${NBSP}%</span>` : ""}</div>
      <div class="kpi-unit">${escapeHtml(c.unit)}</div></div>`;
  $("kpis").innerHTML = `<div class="kpi-group" role="group" aria-label="Totals over the whole record">${cards.map(card).join("")}</div>` +
    (recentCards.length ? `<div class="kpi-group" role="group" aria-label="Recent days of the wells shown">${recentCards.map(card).join("")}</div>` : "");
}

function sumRemaining() {
  let bbl = 0, wells = 0;
  for (const [well, d] of state.decline.byWell) {
    if (state.visibleWells && !state.visibleWells.has(well)) continue;
    if (isNumber(d.remaining_bbl)) { bbl += d.remaining_bbl; wells++; }
  }
  return { bbl, wells };
}

// ---------------------------------------------------------------- the page's own charts

// Axis, grid and labels of one value scale; returns the y mapping.
function valueAxis(parts, { top, height, left, right, max, title, unit, side = "left", color = COLORS.navy, digits }) {
  const step = niceStep(max, height > 150 ? 4 : 3);
  const yMax = Math.max(step, Math.ceil(max / step) * step);
  const y = (v) => top + height - (Math.max(0, v) / yMax) * height;
  for (let t = 0; t <= yMax + step / 2; t += step) {
    const ty = y(t).toFixed(1);
    if (side === "left") parts.push(`<line x1="${left}" x2="${right}" y1="${ty}" y2="${ty}" stroke="${COLORS.navy}" stroke-opacity="${t === 0 ? 0.35 : 0.08}"/>`);
    const tx = side === "left" ? left - 8 : right + 8;
    parts.push(`<text x="${tx}" y="${(+ty + 4).toFixed(1)}" text-anchor="${side === "left" ? "end" : "start"}" font-size="11" fill="${side === "left" ? COLORS.slate : color}">${fmt(t, digits ?? (step < 1 ? 1 : 0))}</text>`);
  }
  if (title) parts.push(`<text x="${side === "left" ? left : right}" y="${top - 7}" text-anchor="${side === "left" ? "start" : "end"}" font-size="12" font-weight="600" fill="${color}">${escapeHtml(title)} <tspan font-weight="400" fill="${COLORS.slate}">${escapeHtml(unit)}</tspan></text>`);
  return y;
}

function timeAxis(parts, { x, x0, x1, left, plotW, bottom }) {
  for (const t of dateTicks(x0, x1, Math.max(3, Math.floor(plotW / 90)))) {
    const tx = x(t.day).toFixed(1);
    parts.push(`<line x1="${tx}" x2="${tx}" y1="${bottom}" y2="${bottom + 5}" stroke="${COLORS.slate}"/>`);
    parts.push(`<text x="${tx}" y="${bottom + 19}" text-anchor="middle" font-size="11" fill="${COLORS.slate}">${t.label}</text>`);
  }
  parts.push(`<line x1="${left}" x2="${left + plotW}" y1="${bottom}" y2="${bottom}" stroke="${COLORS.navy}" stroke-opacity="0.35"/>`);
}

function svgWrap(width, height, label, parts, extra = "") {
  return `<svg xmlns="${SVG_NS}" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}" role="img" aria-label="${escapeHtml(label)}"${extra}>${parts.join("")}</svg>`;
}

// Field oil, water and gas per day with the water cut on its own scale; hover shows the day.
function renderFieldChart() {
  const box = $("field-chart");
  const daily = state.fieldDaily;
  if (!daily.length) { box.innerHTML = '<p class="detail-empty">No records in this period.</p>'; $("field-chart-sub").textContent = ""; return; }
  const width = Math.max(320, Math.round(box.clientWidth || 900));
  const narrow = width < 560;
  const left = narrow ? 48 : 64, right = width - (narrow ? 40 : 52);
  const plotW = right - left;
  const x0 = daily[0].day - 0.5, x1 = daily[daily.length - 1].day + 0.5;
  const x = (d) => left + ((d - x0) / (x1 - x0)) * plotW;
  const parts = [];
  const top = 24, height = narrow ? 180 : 240, cutTop = top + height + 34, cutH = 70, bottom = cutTop + cutH;
  let max = 0;
  for (const d of daily) max = Math.max(max, d.oil, d.water, d.gas);
  const y = valueAxis(parts, { top, height, left, right, max, title: "Volumes", unit: "bbl/day, gas Mscf/day" });
  const days = daily.map((d) => d.day);
  for (const [key, color] of [["water", COLORS.water], ["gas", COLORS.gas], ["oil", COLORS.oil]]) {
    parts.push(`<path d="${pathFor(days, daily.map((d) => d[key]), x, y)}" fill="none" stroke="${color}" stroke-width="${key === "oil" ? 2 : 1.5}" stroke-linejoin="round"/>`);
  }
  const yc = valueAxis(parts, { top: cutTop, height: cutH, left, right, max: 100, title: "Water cut", unit: "%", color: COLORS.cut, digits: 0 });
  parts.push(`<path d="${pathFor(days, daily.map((d) => d.water_cut_pct), x, yc)}" fill="none" stroke="${COLORS.cut}" stroke-width="1.6"/>`);
  timeAxis(parts, { x, x0, x1, left, plotW, bottom });
  parts.push(`<line class="hover-line" x1="0" x2="0" y1="${top}" y2="${bottom}" stroke="${COLORS.navy}" stroke-opacity="0.45" visibility="hidden"/>`);
  parts.push(`<rect class="hover-area" x="${left}" y="${top}" width="${plotW}" height="${bottom - top}" fill="transparent"/>`);
  const label = `Field oil, water and gas per day and water cut, ${daily[0].date} to ${daily[daily.length - 1].date}, ${plural(daily.length, "day", "days")}.`;
  box.innerHTML = svgWrap(width, bottom + 30, label, parts, ` data-days="${daily.length}"`) + '<div class="tooltip"></div>';
  $("field-chart-sub").textContent = periodText();
  hoverReadout(box, { x, x0, x1, left, plotW, top }, (day) => {
    const i = nearestIndex(days, day);
    const d = daily[i];
    return { at: days[i], html: `<b>${escapeHtml(d.date)}</b>
      <div class="t-row"><span>Oil</span><span>${fmtUnit(d.oil, 0, "bbl")}</span></div>
      <div class="t-row"><span>Water</span><span>${fmtUnit(d.water, 0, "bbl")}</span></div>
      <div class="t-row"><span>Gas</span><span>${fmtUnit(d.gas, 0, "Mscf")}</span></div>
      <div class="t-row"><span>Water cut</span><span>${fmtUnit(d.water_cut_pct, 1, "%")}</span></div>
      <div class="t-row"><span>Wells reporting</span><span>${fmt(d.wells)}</span></div>` };
  });
}

// A vertical hover line and a tooltip following the pointer over a time chart; `pick` turns the
// day under the pointer into the day to mark and the tooltip's content.
function hoverReadout(box, g, pick) {
  const svg = box.querySelector("svg");
  const area = svg.querySelector(".hover-area");
  const line = svg.querySelector(".hover-line");
  const tip = box.querySelector(".tooltip");
  area.addEventListener("pointerleave", () => { tip.style.display = "none"; line.setAttribute("visibility", "hidden"); });
  area.addEventListener("pointermove", (event) => {
    const rect = svg.getBoundingClientRect();
    const scale = rect.width / svg.viewBox.baseVal.width;
    const found = pick(g.x0 + (((event.clientX - rect.left) / scale - g.left) / g.plotW) * (g.x1 - g.x0));
    if (!found) return;
    const lx = g.x(found.at);
    line.setAttribute("x1", lx); line.setAttribute("x2", lx); line.setAttribute("visibility", "visible");
    placeTooltip(tip, found.html, lx * scale, g.top * scale + 8, rect.width);
  });
}

function placeTooltip(tip, html, px, py, boxWidth) {
  tip.innerHTML = html;
  tip.style.display = "block";
  const left = px + 14 + tip.offsetWidth > boxWidth ? px - tip.offsetWidth - 14 : px + 14;
  tip.style.left = `${Math.max(0, left)}px`;
  tip.style.top = `${py}px`;
}

const GAP_BARS = 15;
// The wells with the largest potential gap as named horizontal bars.
function renderGapChart() {
  const box = $("gap-chart");
  const all = sortedWellsBy((w) => w.potential_gap_bpd).filter((w) => isNumber(w.potential_gap_bpd));
  const wells = all.slice(0, GAP_BARS);
  $("gap-chart-sub").textContent = all.length > wells.length ? `top ${fmt(wells.length)} of ${fmt(all.length)} wells` : plural(all.length, "well", "wells");
  if (!wells.length) { box.innerHTML = '<p class="detail-empty">No well has a baseline potential.</p>'; return; }
  const width = Math.max(300, Math.round(box.clientWidth || 600));
  const nameW = Math.min(180, Math.max(70, 8 + 7 * Math.max(...wells.map((w) => String(w.well).length))));
  const left = nameW + 8, right = width - 70, barH = 20, gap = 8, top = 8;
  const max = Math.max(...wells.map((w) => Math.abs(w.potential_gap_bpd)), 1);
  const min = Math.min(0, ...wells.map((w) => w.potential_gap_bpd));
  const span = max - min;
  const x = (v) => left + ((v - min) / span) * (right - left);
  const parts = [];
  wells.forEach((w, i) => {
    const y = top + i * (barH + gap);
    const v = w.potential_gap_bpd;
    const x0 = x(Math.min(0, v)), x1 = x(Math.max(0, v));
    const name = String(w.well).length > 24 ? String(w.well).slice(0, 23) + "…" : String(w.well);
    parts.push(`<text x="${nameW}" y="${y + 14}" text-anchor="end" font-size="12" fill="${COLORS.navy}">${escapeHtml(name)}</text>`);
    parts.push(`<rect x="${x0.toFixed(1)}" y="${y}" width="${Math.max(1, x1 - x0).toFixed(1)}" height="${barH}" rx="3" fill="${v < 0 ? COLORS.slate : COLORS.blue}" opacity="0.85"><title>${escapeHtml(w.well)}: ${fmt(v, 1)} bbl/day</title></rect>`);
    parts.push(`<text x="${(x1 + 6).toFixed(1)}" y="${y + 14}" font-size="12" fill="${COLORS.slate}">${fmt(v, 1)}</text>`);
  });
  const height = top + wells.length * (barH + gap) + 4;
  parts.push(`<line x1="${x(0).toFixed(1)}" x2="${x(0).toFixed(1)}" y1="${top - 4}" y2="${height - 4}" stroke="${COLORS.navy}" stroke-opacity="0.35"/>`);
  const label = `Potential gap in bbl/day, largest first: ` + wells.map((w) => `${w.well} ${fmt(w.potential_gap_bpd, 1)}`).join(", ") + ".";
  box.innerHTML = svgWrap(width, height, label, parts);
}

// The visible wells ordered by a value, largest first, then naturally by name.
function sortedWellsBy(value) {
  const all = Array.isArray(state.result?.wells) ? state.result.wells : [];
  const wells = state.visibleWells ? all.filter((w) => state.visibleWells.has(w.well)) : all.slice();
  return wells.sort((a, b) => compareValues(value(a), value(b), false, -1) || naturalCompare(String(a.well), String(b.well)));
}
