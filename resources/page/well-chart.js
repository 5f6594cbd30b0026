// ---------------------------------------------------------------- well detail

function renderDetail() {
  const body = $("detail-body");
  const well = state.selectedWell;
  const summary = state.result?.wells?.find((w) => w.well === well);
  if (!summary) {
    $("h-detail").textContent = "Well detail";
    $("detail-sub").textContent = "";
    $("prev-well").hidden = $("next-well").hidden = true;
    body.innerHTML = '<p class="detail-empty">Select a well in the table above to see its daily oil, water and gas, its anomalous days, its baseline window and its forecast.</p>';
    return;
  }
  const allRows = state.rowsByWell.get(well) || [];
  const rows = allRows.filter((r) => inPeriod(r.date));
  const forecast = state.forecastByWell[well] || null;
  const fit = fitFor(well);
  const settings = state.result.settings || {};
  $("h-detail").textContent = `Well ${well}`;
  $("detail-sub").textContent = rows.length ? `${rows[0].date} to ${rows[rows.length - 1].date} · ${plural(rows.length, "daily record", "daily records")}` : "";
  const order = sortedWells().map((w) => w.well);
  const at = order.indexOf(well);
  $("prev-well").hidden = $("next-well").hidden = order.length < 2;
  $("prev-well").disabled = at <= 0;
  $("next-well").disabled = at >= order.length - 1;
  const shade = state.shade?.well === well ? state.shade : null;
  const producing = state.rateBasis === "producing";
  body.innerHTML = `<div class="detail-grid">
      <div class="detail-main">
        <div class="detail-tools">
          <fieldset class="segmented"><legend>Rates per</legend>
            <label><input type="radio" name="rate-basis-view" value="calendar"${producing ? "" : " checked"}> calendar day</label>
            <label><input type="radio" name="rate-basis-view" value="producing"${producing ? " checked" : ""}> producing day</label>
          </fieldset>
          ${shade ? `<span class="shade-note"><i aria-hidden="true"></i>Shaded: ${escapeHtml(shade.label)} <button type="button" class="btn btn-quiet btn-small" id="clear-shade">Clear</button></span>` : ""}
        </div>
        <div class="legend" aria-hidden="true">
          <span><i style="background:${COLORS.oil}"></i>Oil</span>
          <span><i style="background:${COLORS.water}"></i>Water</span>
          <span><i style="background:${COLORS.gas}"></i>Gas</span>
          <span><i class="band"></i>Oil forecast and range</span>
          ${fit?.model ? `<span><i class="dash" style="border-color:${COLORS.decline}"></i>Decline fit (per producing day)</span>` : ""}
          <span><i class="dotm"></i>${denseFlags(rows) ? "Model flags in the lane below only (most days flagged)" : "Model flag"}</span>
          <span><i class="base"></i>Baseline window (${escapeHtml(settingText(settings.baseline_days))} days)</span>
        </div>
        <div class="well-chart" id="well-chart"${rows.length ? ' tabindex="0" role="group" aria-roledescription="chart" aria-describedby="well-chart-help"' : ""}></div>
        ${rows.length ? '<p class="fine" id="well-chart-help">Point at the chart, or focus it and use the arrow keys (Page Up and Down for a week, Home and End), to read a day’s values.</p>' : ""}
        <p class="visually-hidden" id="chart-readout" aria-live="polite"></p>
      </div>
      <div class="detail-side">
        <div class="side-card">
          <h3>Well summary</h3>
          <dl class="fact-list">${wellFacts(summary, rows)}</dl>
        </div>
        <div class="side-card">${forecastFacts(forecast)}</div>
        <div class="side-card" id="decline-card">${state.decline ? declineCard(well, fit) : '<h3>Decline curve</h3><p class="fine">Decline fits are not available from this server.</p>'}</div>
      </div>
    </div>
    <h3 class="plots-title">Diagnostic plots</h3>
    <div class="plots" id="well-plots"></div>`;
  const chart = $("well-chart");
  const ctx = {
    well, rows, forecast: rows.length && rows[rows.length - 1] === allRows[allRows.length - 1] ? forecast : null,
    fit: fit?.model ? fit : null, baselineFirst: allRows.length ? dayNumber(allRows[0].date) : 0,
    baselineDays: Number(settings.baseline_days), shade, producing,
  };
  const plots = $("well-plots");
  const draw = () => { if (chart.isConnected) { drawWellChart(chart, ctx); drawWellPlots(plots, ctx, allRows); } };
  draw();
  watchWidth(chart, draw);
  setupDeclineControls(well);
  if (state.exceptions && state.flags?.well !== well) loadFlags(well);
}

function setupDetail() {
  const body = $("detail-body");
  body.addEventListener("change", (e) => {
    if (e.target.name !== "rate-basis-view") return;
    state.rateBasis = e.target.value;
    renderDetail();
    document.querySelector(`input[name="rate-basis-view"][value="${state.rateBasis}"]`)?.focus();
  });
  body.addEventListener("click", (e) => {
    if (e.target.id === "clear-shade") { state.shade = null; renderDetail(); $("well-chart").focus(); }
  });
  body.addEventListener("keydown", (e) => { if (e.target.id === "well-chart") onChartKey(e); });
}

function wellFacts(w, rows) {
  let oil = 0, water = 0, gas = 0;
  for (const r of rows) { oil += r.oil_volume_bbl || 0; water += r.water_volume_bbl || 0; gas += r.gas_volume_mscf || 0; }
  const period = state.view.from || state.view.to;
  const facts = [
    ["Last date", escapeHtml(w.last_date ?? "—")],
    ["Records", fmtUnit(w.records, 0, "days")],
    ["Missing days", fmt(w.missing_days)],
    ["Cumulative oil", fmtUnit(w.oil_bbl, 0, "bbl")],
    ["Cumulative water", fmtUnit(w.water_bbl, 0, "bbl")],
    ["Cumulative gas", fmtUnit(w.gas_mscf, 0, "Mscf")],
    ...(period ? [["Oil in period", fmtUnit(oil, 0, "bbl")], ["Water in period", fmtUnit(water, 0, "bbl")], ["Gas in period", fmtUnit(gas, 0, "Mscf")]] : []),
    ["Observed uptime", fmtUnit(w.uptime_pct_observed, 1, "%")],
    ["Recent oil (7 days)", fmtUnit(w.recent_oil_bpd, 1, "bbl/day")],
    ["Baseline potential", fmtUnit(w.baseline_potential_bpd, 1, "bbl/day")],
    ["Potential gap", fmtUnit(w.potential_gap_bpd, 1, "bbl/day")],
    ["Anomaly days", `<span class="anomaly-count${w.anomaly_days > 0 ? " has" : ""}">${fmt(w.anomaly_days)}</span>`],
  ];
  return facts.map(([k, v]) => `<dt>${k}</dt><dd>${v}</dd>`).join("");
}

function forecastFacts(f) {
  if (!f) return '<h3>Oil forecast</h3><p class="fine">No forecast entry for this well.</p>';
  if (!f.available) {
    return `<h3>Oil forecast <span class="badge none">Not available</span></h3><p>${escapeHtml(f.reason ?? "No forecast for this well.")}</p>`;
  }
  const slopePct = isNumber(f.daily_log_slope) ? (Math.exp(f.daily_log_slope) - 1) * 100 : null;
  const rows = Array.isArray(f.rows) ? f.rows : [];
  const last = rows[rows.length - 1];
  const facts = [
    ["Holdout", fmtUnit(f.holdout_days, 0, "days")],
    ["Model MAE", fmtUnit(f.mae_bpd, 1, "bbl/day")],
    ["Naive 7-day MAE", fmtUnit(f.naive_mae_bpd, 1, "bbl/day")],
    ["Beats naive", f.beats_naive ? "Yes" : "No"],
    ["Trend", isNumber(slopePct) ? fmtSigned(slopePct, 3) + NBSP + "%/day" : "—"],
  ];
  if (last) facts.push([`Oil on ${escapeHtml(last.date)}`, fmtUnit(last.oil_bpd, 1, "bbl/day")], ["Range", `${fmt(last.low_bpd, 1)} – ${fmt(last.high_bpd, 1)}`]);
  return `<h3>Oil forecast ${f.beats_naive ? '<span class="badge good">Beats naive</span>' : '<span class="badge weak">Trails naive</span>'}</h3>
    <dl class="fact-list">${facts.map(([k, v]) => `<dt>${k}</dt><dd>${v}</dd>`).join("")}</dl>
    <p class="fine">${escapeHtml(f.method ?? "")}${f.method ? ". " : ""}${escapeHtml(f.assumption ?? "")}</p>`;
}

function watchWidth(element, redraw) {
  if (state.widthObserver) state.widthObserver.disconnect();
  let lastWidth = element.clientWidth;
  let frame = 0;
  state.widthObserver = new ResizeObserver(() => {
    if (Math.abs(element.clientWidth - lastWidth) < 2) return;
    lastWidth = element.clientWidth;
    cancelAnimationFrame(frame);
    frame = requestAnimationFrame(redraw);
  });
  state.widthObserver.observe(element);
}

// ---------------------------------------------------------------- the well's time chart

// Above this share of flagged days, markers on every panel would hide the series; the
// model's lane still shows each one.
const DENSE_FLAGS = 0.3;
function denseFlags(rows) {
  let flagged = 0;
  for (const r of rows) if (r.anomaly === true) flagged++;
  return flagged > DENSE_FLAGS * rows.length;
}

// The daily series of one well: volumes per calendar day, or rates per producing day.
function wellSeries(ctx) {
  const { rows, forecast, producing } = ctx;
  const n = rows.length;
  const days = new Float64Array(n);
  const values = { oil: [], water: [], gas: [], cut: [], gor: [], uptime: [] };
  const anomalies = [];
  for (let i = 0; i < n; i++) {
    const r = rows[i];
    days[i] = dayNumber(r.date);
    const k = producing ? (r.uptime_hours > 0 ? 24 / r.uptime_hours : null) : 1;
    values.oil.push(k === null ? null : r.oil_volume_bbl * k);
    values.water.push(k === null ? null : r.water_volume_bbl * k);
    values.gas.push(k === null ? null : r.gas_volume_mscf * k);
    values.cut.push(r.water_cut_pct);
    values.gor.push(r.gor_scf_stb);
    values.uptime.push(r.uptime_hours);
    if (r.anomaly === true) anomalies.push(i);
  }
  const fRows = forecast && forecast.available && Array.isArray(forecast.rows) ? forecast.rows : [];
  return { rows, days, values, anomalies, fRows, fDays: fRows.map((r) => dayNumber(r.date)), denseFlags: anomalies.length > DENSE_FLAGS * n };
}

// Panels stacked on one time axis, with the model's flag lane under them.
function wellChartLayout(width, data, ctx) {
  const { days, fDays } = data;
  const first = days[0], lastActual = days[days.length - 1];
  const last = fDays.length ? Math.max(lastActual, fDays[fDays.length - 1]) : lastActual;
  const narrow = width < 560;
  const margin = { left: narrow ? 50 : 64, right: 14 };
  const plotW = width - margin.left - margin.right;
  const x0 = first - 0.5, x1 = last + 0.5;
  const per = ctx.producing ? "/producing day" : "/day";
  const panels = [
    { key: "oil", title: "Oil", unit: "bbl" + per, color: COLORS.oil, height: Math.round(Math.min(280, Math.max(180, width * 0.2))), forecast: true },
    { key: "water", title: "Water", unit: "bbl" + per, color: COLORS.water, height: 100 },
    { key: "gas", title: "Gas", unit: "Mscf" + per, color: COLORS.gas, height: 100 },
    { key: "cut", title: "Water cut", unit: "%", color: COLORS.cut, height: 70, max: 100 },
    { key: "gor", title: "GOR", unit: "scf/stb", color: COLORS.gor, height: 70 },
    { key: "uptime", title: "Uptime", unit: "hours", color: COLORS.uptime, height: 60, max: 24 },
  ];
  const gapBetween = 26, top = 22, axisH = 30, laneGap = 22, laneH = 12;
  let offset = top;
  for (const p of panels) { p.top = offset; offset += p.height + gapBetween; }
  const laneTop = offset - gapBetween + laneGap;
  const bottom = laneTop + laneH;
  return {
    width, height: bottom + axisH, margin, plotW, x0, x1, first, lastActual, panels, top, laneTop, laneH, bottom,
    dayWidth: plotW / (x1 - x0), left: margin.left,
    x: (d) => margin.left + ((d - x0) / (x1 - x0)) * plotW,
  };
}

// Baseline window: rows whose day offset from the well's first date is below baseline_days.
function drawBaselineWindow(parts, g, ctx) {
  const { baselineFirst, baselineDays } = ctx;
  if (!Number.isFinite(baselineDays) || baselineDays <= 0) return;
  const bx0 = Math.max(g.x(baselineFirst - 0.5), g.x(g.x0)), bx1 = Math.min(g.x(baselineFirst + baselineDays - 0.5), g.x(g.x1));
  if (bx1 <= bx0) return;
  const w = (bx1 - bx0).toFixed(1);
  for (const p of g.panels) parts.push(`<rect x="${bx0.toFixed(1)}" y="${p.top}" width="${w}" height="${p.height}" fill="#dfe9f1" opacity="0.75"/>`);
  parts.push(`<rect x="${bx0.toFixed(1)}" y="${g.laneTop}" width="${w}" height="${g.laneH}" fill="#dfe9f1" opacity="0.75"/>`);
  parts.push(`<text x="${(bx0 + 6).toFixed(1)}" y="${g.top + 14}" font-size="11" fill="${COLORS.slate}">Baseline</text>`);
}

// The event opened from the exceptions, shaded across every panel.
function drawShade(parts, g, ctx) {
  if (!ctx.shade) return;
  const sx0 = Math.max(g.x(dayNumber(ctx.shade.start) - 0.5), g.x(g.x0)), sx1 = Math.min(g.x(dayNumber(ctx.shade.end) + 0.5), g.x(g.x1));
  if (sx1 <= sx0) return;
  parts.push(`<rect class="event-shade" x="${sx0.toFixed(1)}" y="${g.top - 4}" width="${(sx1 - sx0).toFixed(1)}" height="${g.bottom - g.top + 4}" fill="${COLORS.event}" opacity="0.35"/>`);
}

function drawForecastMarker(parts, g, data) {
  if (!data.fDays.length) return;
  const fx = g.x(g.lastActual + 0.5);
  parts.push(`<line x1="${fx.toFixed(1)}" x2="${fx.toFixed(1)}" y1="${g.top - 2}" y2="${g.bottom}" stroke="${COLORS.slate}" stroke-dasharray="3 3" stroke-width="1"/>`);
  const room = g.width - g.margin.right - fx > 64;  // a short horizon on a long record leaves no room right of the line
  parts.push(`<text x="${(room ? fx + 6 : fx - 6).toFixed(1)}" y="${g.top + 14}" text-anchor="${room ? "start" : "end"}" font-size="11" fill="${COLORS.slate}">Forecast</text>`);
}

// A lane under the panels holds one tick per day the model flagged, and says what they mean.
function drawFlagLane(parts, g, data, ctx) {
  const n = Number.isFinite(ctx.baselineDays) ? ctx.baselineDays : "N";
  parts.push(`<text x="${g.margin.left}" y="${g.laneTop - 5}" font-size="11" fill="${COLORS.slate}">Model flags: days unlike the first ${n} days of the well</text>`);
  parts.push(`<rect x="${g.margin.left}" y="${g.laneTop}" width="${g.plotW}" height="${g.laneH}" fill="${COLORS.pale}" opacity="0.6"/>`);
  parts.push(`<text x="${g.margin.left - 8}" y="${g.laneTop + g.laneH - 2}" text-anchor="end" font-size="10" fill="${COLORS.slate}">Model</text>`);
  const w = Math.max(1, g.dayWidth - (g.dayWidth > 3 ? 1 : 0)).toFixed(1);
  for (const i of data.anomalies) {
    parts.push(`<rect x="${g.x(data.days[i] - 0.5).toFixed(1)}" y="${g.laneTop}" width="${w}" height="${g.laneH}" fill="${COLORS.anomaly}"/>`);
  }
}

// The decline fit's rate on the oil panel, from its start to the right edge of the chart.
function declinePoints(g, ctx) {
  if (!ctx.fit) return [];
  const start = dayNumber(ctx.fit.fit_start);
  const params = declineParams(ctx.fit);
  const out = [];
  for (let d = Math.max(start, Math.ceil(g.x0)); d <= g.x1; d++) out.push({ day: d, q: arpsRate((d - start) / 365.25, params) });
  return out;
}

// One panel: its value axis, the forecast band and decline fit on the oil panel, the series
// and its flagged days.
function drawPanel(parts, g, p, data, ctx) {
  const values = data.values[p.key];
  const curve = p.forecast ? declinePoints(g, ctx) : [];
  let max = 0;
  for (const v of values) if (isNumber(v) && v > max) max = v;
  if (p.forecast) for (const r of data.fRows) { if (isNumber(r.high_bpd) && r.high_bpd > max) max = r.high_bpd; if (isNumber(r.oil_bpd) && r.oil_bpd > max) max = r.oil_bpd; }
  if (p.max) max = p.max;
  const y = valueAxis(parts, { top: p.top, height: p.height, left: g.margin.left, right: g.width - g.margin.right, max, title: p.title, unit: p.unit });
  const clampY = (v) => Math.max(p.top, y(v));
  const { fRows, fDays } = data;
  const x = g.x;
  if (p.forecast && fRows.length) {
    let band = "";
    fRows.forEach((r, i) => { band += `${i ? "L" : "M"}${x(fDays[i]).toFixed(1)} ${y(r.high_bpd).toFixed(1)}`; });
    for (let i = fRows.length - 1; i >= 0; i--) band += `L${x(fDays[i]).toFixed(1)} ${y(fRows[i].low_bpd).toFixed(1)}`;
    parts.push(`<path d="${band}Z" fill="${COLORS.blue}" fill-opacity="0.16"/>`);
    parts.push(`<path d="${pathFor(fDays, fRows.map((r) => r.oil_bpd), x, y)}" fill="none" stroke="${COLORS.blue}" stroke-width="2" stroke-dasharray="6 4" stroke-linecap="round"/>`);
  }
  parts.push(`<path d="${pathFor(data.days, values, x, y)}" fill="none" stroke="${p.color}" stroke-width="${p.forecast ? 1.8 : 1.5}" stroke-linejoin="round" stroke-linecap="round"/>`);
  if (curve.length) parts.push(`<path class="decline-fit" d="${pathFor(curve.map((c) => c.day), curve.map((c) => c.q), x, clampY)}" fill="none" stroke="${COLORS.decline}" stroke-width="2" stroke-dasharray="8 4"/>`);
  if (p.key === "uptime" || p.key === "cut" || p.key === "gor" || data.denseFlags) return;
  // Markers shrink on long records so that dense runs of flagged days stay readable.
  const markerR = Math.min(3.6, Math.max(1.8, g.dayWidth * 0.65)).toFixed(1);
  const markerStroke = g.dayWidth >= 3.5 ? ' stroke="#fff" stroke-width="1"' : "";
  for (const i of data.anomalies) {
    if (!isNumber(values[i])) continue;
    parts.push(`<circle cx="${x(data.days[i]).toFixed(1)}" cy="${y(values[i]).toFixed(1)}" r="${markerR}" fill="${COLORS.anomaly}"${markerStroke}/>`);
  }
}

function wellChartLabel(well, data) {
  const { days, fDays, anomalies } = data;
  return `Daily oil, water, gas, water cut, GOR and uptime of well ${well} from ${dayIso(days[0])} to ${dayIso(days[days.length - 1])}, with ${plural(anomalies.length, "model-flagged day", "model-flagged days")} marked` +
    (fDays.length ? ` and an oil forecast to ${dayIso(fDays[fDays.length - 1])}.` : ".");
}

function drawWellChart(container, ctx) {
  if (!ctx.rows.length) { container.innerHTML = '<p class="detail-empty">This well has no daily rows in the period shown.</p>'; return; }
  const data = wellSeries(ctx);
  const g = wellChartLayout(Math.max(320, Math.round(container.clientWidth || 800)), data, ctx);
  const parts = [];
  drawBaselineWindow(parts, g, ctx);
  drawShade(parts, g, ctx);
  drawForecastMarker(parts, g, data);
  drawFlagLane(parts, g, data, ctx);
  for (const p of g.panels) drawPanel(parts, g, p, data, ctx);
  timeAxis(parts, { x: g.x, x0: g.x0, x1: g.x1, left: g.margin.left, plotW: g.plotW, bottom: g.bottom });
  parts.push(`<line class="hover-line" x1="0" x2="0" y1="${g.top}" y2="${g.bottom}" stroke="${COLORS.navy}" stroke-opacity="0.45" visibility="hidden"/>`);
  parts.push(`<rect class="hover-area" x="${g.margin.left}" y="${g.top}" width="${g.plotW}" height="${g.bottom - g.top}" fill="transparent"/>`);
  container.setAttribute("aria-label", wellChartLabel(ctx.well, data));
  container.innerHTML = svgWrap(g.width, g.height, wellChartLabel(ctx.well, data), parts) + '<div class="tooltip" id="well-tooltip"></div>';
  container._chart = { g, data, ctx };
  attachTooltip(container, g, data, ctx);
  if (state.cursor !== null) showCursor(container, Math.min(state.cursor, data.days.length - 1), false);
}

function dayTooltip(data, i, ctx) {
  const r = data.rows[i];
  const v = data.values;
  const unit = ctx.producing ? "/producing day" : "";
  const flag = state.flags?.well === ctx.well ? state.flags.byDate.get(r.date) : null;
  const reason = r.anomaly ? `<div class="t-anom">Model flag · ${flag?.reason ? escapeHtml(flag.reason) : "score " + fmt(r.anomaly_score, 3)}</div>` : "";
  const inShade = ctx.shade && r.date >= ctx.shade.start && r.date <= ctx.shade.end ? `<div class="t-event">${escapeHtml(ctx.shade.label)}</div>` : "";
  return `<b>${escapeHtml(r.date)}</b>
      <div class="t-row"><span>Oil</span><span>${fmtUnit(v.oil[i], 1, "bbl" + unit)}</span></div>
      <div class="t-row"><span>Water</span><span>${fmtUnit(v.water[i], 1, "bbl" + unit)}</span></div>
      <div class="t-row"><span>Gas</span><span>${fmtUnit(v.gas[i], 1, "Mscf" + unit)}</span></div>
      <div class="t-row"><span>Water cut</span><span>${fmtUnit(r.water_cut_pct, 1, "%")}</span></div>
      <div class="t-row"><span>GOR</span><span>${fmtUnit(r.gor_scf_stb, 0, "scf/stb")}</span></div>
      <div class="t-row"><span>Uptime</span><span>${fmtUnit(r.uptime_hours, 1, "h")}</span></div>
      ${reason}${inShade}`;
}

function forecastTooltip(r) {
  return `<b>${escapeHtml(r.date)} · forecast</b><div class="t-row"><span>Oil</span><span>${fmtUnit(r.oil_bpd, 1, "bbl/day")}</span></div><div class="t-row"><span>Range</span><span>${fmt(r.low_bpd, 1)} – ${fmt(r.high_bpd, 1)}</span></div>`;
}

function attachTooltip(container, g, data, ctx) {
  hoverReadout(container, g, (day) => {
    if (data.fRows.length && day > g.lastActual + 0.5) {
      const i = nearestIndex(data.fDays, day);
      return { at: data.fDays[i], html: forecastTooltip(data.fRows[i]) };
    }
    const i = nearestIndex(data.days, day);
    return { at: data.days[i], html: dayTooltip(data, i, ctx) };
  });
}

// The keyboard's day on the chart: the hover line, the tooltip and a spoken summary.
function showCursor(container, i, announce = true) {
  const chart = container._chart;
  if (!chart || i < 0) return;
  const { g, data, ctx } = chart;
  state.cursor = i;
  const svg = container.querySelector("svg");
  const line = svg.querySelector(".hover-line");
  const scale = svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
  const lx = g.x(data.days[i]);
  line.setAttribute("x1", lx); line.setAttribute("x2", lx); line.setAttribute("visibility", "visible");
  placeTooltip(container.querySelector(".tooltip"), dayTooltip(data, i, ctx), lx * scale, g.top * scale + 8, svg.getBoundingClientRect().width);
  if (!announce) return;
  const r = data.rows[i];
  $("chart-readout").textContent = `${r.date}: oil ${fmtUnit(data.values.oil[i], 1, "bbl")}, water ${fmtUnit(data.values.water[i], 1, "bbl")}, gas ${fmtUnit(data.values.gas[i], 1, "Mscf")}, uptime ${fmtUnit(r.uptime_hours, 1, "hours")}${r.anomaly ? ", flagged by the model" : ""}.`;
}

function onChartKey(event) {
  const container = event.target;
  const chart = container._chart;
  if (!chart) return;
  const n = chart.data.days.length;
  const at = state.cursor ?? -1;
  const moves = { ArrowRight: at + 1, ArrowLeft: at < 0 ? n - 1 : at - 1, PageDown: at + 7, PageUp: at - 7, Home: 0, End: n - 1 };
  if (event.key === "Escape") { state.cursor = null; container.querySelector(".tooltip").style.display = "none"; return; }
  if (!(event.key in moves)) return;
  event.preventDefault();
  showCursor(container, Math.max(0, Math.min(n - 1, moves[event.key])));
}
