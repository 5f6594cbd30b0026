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
  const rows = state.rowsByWell.get(well) || [];
  const forecast = state.forecastByWell[well] || null;
  const baselineDays = Number(state.result.settings?.baseline_days);
  $("h-detail").textContent = `Well ${well}`;
  $("detail-sub").textContent = rows.length ? `${rows[0].date} to ${rows[rows.length - 1].date} · ${plural(rows.length, "daily record", "daily records")}` : "";
  const order = sortedWells().map((w) => w.well);
  const at = order.indexOf(well);
  $("prev-well").hidden = $("next-well").hidden = order.length < 2;
  $("prev-well").disabled = at <= 0;
  $("next-well").disabled = at >= order.length - 1;
  body.innerHTML = `<div class="detail-grid">
      <div>
        <div class="legend" aria-hidden="true">
          <span><i style="background:${COLORS.blue}"></i>Oil</span>
          <span><i style="background:${COLORS.slate}"></i>Water</span>
          <span><i style="background:${COLORS.navy}"></i>Gas</span>
          <span><i class="band"></i>Oil forecast and range</span>
          <span><i class="dotm"></i>Anomalous day</span>
          <span><i class="base"></i>Baseline window (${escapeHtml(settingText(state.result.settings?.baseline_days))} days)</span>
        </div>
        <div class="well-chart" id="well-chart"></div>
      </div>
      <div class="detail-side">
        <div class="side-card">
          <h3>Well summary</h3>
          <dl class="fact-list">${wellFacts(summary)}</dl>
        </div>
        <div class="side-card">${forecastFacts(forecast)}</div>
      </div>
    </div>`;
  const chart = $("well-chart");
  const draw = () => drawWellChart(chart, rows, forecast, baselineDays, well);
  draw();
  watchWidth(chart, draw);
}

function wellFacts(w) {
  const facts = [
    ["Last date", escapeHtml(w.last_date ?? "—")],
    ["Records", fmtUnit(w.records, 0, "days")],
    ["Missing days", fmt(w.missing_days)],
    ["Oil produced", fmtUnit(w.oil_bbl, 0, "bbl")],
    ["Water produced", fmtUnit(w.water_bbl, 0, "bbl")],
    ["Gas produced", fmtUnit(w.gas_mscf, 0, "Mscf")],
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

// The daily series of one well and its forecast, as day numbers and values.
function wellSeries(rows, forecast) {
  const n = rows.length;
  const days = new Float64Array(n);
  const values = { oil: new Array(n), water: new Array(n), gas: new Array(n) };
  const anomalies = [];
  for (let i = 0; i < n; i++) {
    const r = rows[i];
    days[i] = dayNumber(r.date);
    values.oil[i] = r.oil_volume_bbl;
    values.water[i] = r.water_volume_bbl;
    values.gas[i] = r.gas_volume_mscf;
    if (r.anomaly === true) anomalies.push(i);
  }
  const fRows = forecast && forecast.available && Array.isArray(forecast.rows) ? forecast.rows : [];
  return { rows, days, values, anomalies, fRows, fDays: fRows.map((r) => dayNumber(r.date)) };
}

// Panels stacked on one time axis, with the flag lane under them.
function wellChartLayout(width, data) {
  const { days, fDays } = data;
  const first = days[0], lastActual = days[days.length - 1];
  const last = fDays.length ? Math.max(lastActual, fDays[fDays.length - 1]) : lastActual;
  const margin = { left: 64, right: 18 };
  const plotW = width - margin.left - margin.right;
  const x0 = first - 0.5, x1 = last + 0.5;
  const panels = [
    { key: "oil", title: "Oil", unit: "bbl/day", color: COLORS.blue, height: Math.round(Math.min(300, Math.max(200, width * 0.22))), forecast: true },
    { key: "water", title: "Water", unit: "bbl/day", color: COLORS.slate, height: 120 },
    { key: "gas", title: "Gas", unit: "Mscf/day", color: COLORS.navy, height: 120 },
  ];
  const gapBetween = 26, top = 22, axisH = 30, laneGap = 8, laneH = 12;
  let offset = top;
  for (const p of panels) { p.top = offset; offset += p.height + gapBetween; }
  const laneTop = offset - gapBetween + laneGap;
  const bottom = laneTop + laneH;
  return {
    width, height: bottom + axisH, margin, plotW, x0, x1, first, lastActual, panels, top, laneTop, laneH, bottom,
    dayWidth: plotW / (x1 - x0),
    x: (d) => margin.left + ((d - x0) / (x1 - x0)) * plotW,
  };
}

// Baseline window: rows whose day offset from the first date is below baseline_days.
function drawBaselineWindow(parts, g, baselineDays) {
  if (!Number.isFinite(baselineDays) || baselineDays <= 0) return;
  const bx0 = g.x(g.first - 0.5), bx1 = Math.min(g.x(g.first + baselineDays - 0.5), g.x(g.x1));
  const w = Math.max(0, bx1 - bx0).toFixed(1);
  for (const p of g.panels) parts.push(`<rect x="${bx0.toFixed(1)}" y="${p.top}" width="${w}" height="${p.height}" fill="#dfe9f1" opacity="0.75"/>`);
  parts.push(`<rect x="${bx0.toFixed(1)}" y="${g.laneTop}" width="${w}" height="${g.laneH}" fill="#dfe9f1" opacity="0.75"/>`);
  parts.push(`<text x="${(bx0 + 6).toFixed(1)}" y="${g.top + 14}" font-size="11" fill="${COLORS.slate}">Baseline</text>`);
}

function drawForecastMarker(parts, g, data) {
  if (!data.fDays.length) return;
  const fx = g.x(g.lastActual + 0.5);
  parts.push(`<line x1="${fx.toFixed(1)}" x2="${fx.toFixed(1)}" y1="${g.top - 2}" y2="${g.bottom}" stroke="${COLORS.slate}" stroke-dasharray="3 3" stroke-width="1"/>`);
  const room = g.width - g.margin.right - fx > 64;  // a short horizon on a long record leaves no room right of the line
  parts.push(`<text x="${(room ? fx + 6 : fx - 6).toFixed(1)}" y="${g.top + 14}" text-anchor="${room ? "start" : "end"}" font-size="11" fill="${COLORS.slate}">Forecast</text>`);
}

// A lane under the panels holds one tick per flagged day.
function drawFlagLane(parts, g, data) {
  parts.push(`<rect x="${g.margin.left}" y="${g.laneTop}" width="${g.plotW}" height="${g.laneH}" fill="${COLORS.pale}" opacity="0.6"/>`);
  parts.push(`<text x="${g.margin.left - 8}" y="${g.laneTop + g.laneH - 2}" text-anchor="end" font-size="10" fill="${COLORS.slate}">Flagged</text>`);
  const w = Math.max(1, g.dayWidth - (g.dayWidth > 3 ? 1 : 0)).toFixed(1);
  for (const i of data.anomalies) {
    parts.push(`<rect x="${g.x(data.days[i] - 0.5).toFixed(1)}" y="${g.laneTop}" width="${w}" height="${g.laneH}" fill="${COLORS.anomaly}"/>`);
  }
}

// One panel: its value axis, forecast band on the oil panel, the series and its flagged days.
function drawPanel(parts, g, p, data) {
  const values = data.values[p.key];
  let max = 0;
  for (const v of values) if (isNumber(v) && v > max) max = v;
  if (p.forecast) for (const r of data.fRows) { if (isNumber(r.high_bpd) && r.high_bpd > max) max = r.high_bpd; if (isNumber(r.oil_bpd) && r.oil_bpd > max) max = r.oil_bpd; }
  const step = niceStep(max, p.height > 150 ? 4 : 2);
  const yMax = Math.max(step, Math.ceil(max / step) * step);
  const y = (v) => p.top + p.height - (Math.max(0, v) / yMax) * p.height;
  const { margin, width, x } = g;
  for (let t = 0; t <= yMax + step / 2; t += step) {
    const ty = y(t).toFixed(1);
    parts.push(`<line x1="${margin.left}" x2="${width - margin.right}" y1="${ty}" y2="${ty}" stroke="${COLORS.navy}" stroke-opacity="${t === 0 ? 0.35 : 0.08}"/>`);
    parts.push(`<text x="${margin.left - 8}" y="${(+ty + 4).toFixed(1)}" text-anchor="end" font-size="11" fill="${COLORS.slate}">${fmt(t, step < 1 ? 1 : 0)}</text>`);
  }
  parts.push(`<text x="${margin.left}" y="${p.top - 7}" font-size="12" font-weight="600" fill="${COLORS.navy}">${p.title} <tspan font-weight="400" fill="${COLORS.slate}">${p.unit}</tspan></text>`);
  const { fRows, fDays } = data;
  if (p.forecast && fRows.length) {
    let band = "";
    fRows.forEach((r, i) => { band += `${i ? "L" : "M"}${x(fDays[i]).toFixed(1)} ${y(r.high_bpd).toFixed(1)}`; });
    for (let i = fRows.length - 1; i >= 0; i--) band += `L${x(fDays[i]).toFixed(1)} ${y(fRows[i].low_bpd).toFixed(1)}`;
    parts.push(`<path d="${band}Z" fill="${COLORS.blue}" fill-opacity="0.16"/>`);
    parts.push(`<path d="${pathFor(fDays, fRows.map((r) => r.oil_bpd), x, y)}" fill="none" stroke="${COLORS.blue}" stroke-width="2" stroke-dasharray="6 4" stroke-linecap="round"/>`);
  }
  parts.push(`<path d="${pathFor(data.days, values, x, y)}" fill="none" stroke="${p.color}" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"/>`);
  // Markers shrink on long records so that dense runs of flagged days stay readable.
  const markerR = Math.min(3.6, Math.max(1.8, g.dayWidth * 0.65)).toFixed(1);
  const markerStroke = g.dayWidth >= 3.5 ? ' stroke="#fff" stroke-width="1"' : "";
  for (const i of data.anomalies) {
    if (!isNumber(values[i])) continue;
    parts.push(`<circle cx="${x(data.days[i]).toFixed(1)}" cy="${y(values[i]).toFixed(1)}" r="${markerR}" fill="${COLORS.anomaly}"${markerStroke}/>`);
  }
}

function drawTimeAxis(parts, g) {
  for (const t of dateTicks(g.x0, g.x1, Math.max(3, Math.floor(g.plotW / 90)))) {
    const tx = g.x(t.day).toFixed(1);
    parts.push(`<line x1="${tx}" x2="${tx}" y1="${g.bottom}" y2="${g.bottom + 5}" stroke="${COLORS.slate}"/>`);
    parts.push(`<text x="${tx}" y="${g.bottom + 19}" text-anchor="middle" font-size="11" fill="${COLORS.slate}">${t.label}</text>`);
  }
  parts.push(`<line id="hover-line" x1="0" x2="0" y1="${g.top}" y2="${g.bottom}" stroke="${COLORS.navy}" stroke-opacity="0.45" visibility="hidden"/>`);
  parts.push(`<rect id="hover-area" x="${g.margin.left}" y="${g.top}" width="${g.plotW}" height="${g.bottom - g.top}" fill="transparent"/>`);
}

function wellChartLabel(well, data) {
  const { days, fDays, anomalies } = data;
  return `Daily oil, water and gas of well ${well} from ${dayIso(days[0])} to ${dayIso(days[days.length - 1])}, with ${plural(anomalies.length, "anomalous day", "anomalous days")} marked` +
    (fDays.length ? ` and an oil forecast to ${dayIso(fDays[fDays.length - 1])}.` : ".");
}

function drawWellChart(container, rows, forecast, baselineDays, well) {
  if (!rows.length) { container.innerHTML = '<p class="detail-empty">This well has no daily rows in the document.</p>'; return; }
  const data = wellSeries(rows, forecast);
  const g = wellChartLayout(Math.max(480, Math.round(container.clientWidth || 800)), data);
  const parts = [];
  drawBaselineWindow(parts, g, baselineDays);
  drawForecastMarker(parts, g, data);
  drawFlagLane(parts, g, data);
  for (const p of g.panels) drawPanel(parts, g, p, data);
  drawTimeAxis(parts, g);
  container.innerHTML = `<svg xmlns="${SVG_NS}" viewBox="0 0 ${g.width} ${g.height}" width="${g.width}" height="${g.height}" role="img" aria-label="${escapeHtml(wellChartLabel(well, data))}">${parts.join("")}</svg><div class="tooltip" id="well-tooltip"></div>`;
  attachTooltip(container, g, data);
}

function tooltipHtml(g, data, day) {
  if (data.fRows.length && day > g.lastActual + 0.5) {
    const i = nearestIndex(data.fDays, day);
    const r = data.fRows[i];
    return { at: data.fDays[i], html: `<b>${escapeHtml(r.date)} · forecast</b><div class="t-row"><span>Oil</span><span>${fmtUnit(r.oil_bpd, 1, "bbl/day")}</span></div><div class="t-row"><span>Range</span><span>${fmt(r.low_bpd, 1)} – ${fmt(r.high_bpd, 1)}</span></div>` };
  }
  const i = nearestIndex(data.days, day);
  const r = data.rows[i];
  return { at: data.days[i], html: `<b>${escapeHtml(r.date)}</b>
        <div class="t-row"><span>Oil</span><span>${fmtUnit(r.oil_volume_bbl, 1, "bbl")}</span></div>
        <div class="t-row"><span>Water</span><span>${fmtUnit(r.water_volume_bbl, 1, "bbl")}</span></div>
        <div class="t-row"><span>Gas</span><span>${fmtUnit(r.gas_volume_mscf, 1, "Mscf")}</span></div>
        <div class="t-row"><span>Uptime</span><span>${fmtUnit(r.uptime_hours, 1, "h")}</span></div>
        ${r.anomaly ? `<div class="t-anom">Anomalous day · score ${fmt(r.anomaly_score, 3)}</div>` : ""}` };
}

function attachTooltip(container, g, data) {
  const svg = container.querySelector("svg");
  const area = svg.querySelector("#hover-area");
  const line = svg.querySelector("#hover-line");
  const tip = container.querySelector(".tooltip");
  const hide = () => { tip.style.display = "none"; line.setAttribute("visibility", "hidden"); };
  area.addEventListener("pointerleave", hide);
  area.addEventListener("pointermove", (event) => {
    const box = svg.getBoundingClientRect();
    const scale = box.width / svg.viewBox.baseVal.width;
    const px = (event.clientX - box.left) / scale;
    const { at, html } = tooltipHtml(g, data, g.x0 + ((px - g.margin.left) / g.plotW) * (g.x1 - g.x0));
    const lx = g.x(at);
    line.setAttribute("x1", lx); line.setAttribute("x2", lx); line.setAttribute("visibility", "visible");
    tip.innerHTML = html;
    tip.style.display = "block";
    const tipX = lx * scale + 14;
    const left = tipX + tip.offsetWidth > box.width ? lx * scale - tip.offsetWidth - 14 : tipX;
    tip.style.left = `${Math.max(0, left)}px`;
    tip.style.top = `${g.top * scale + 8}px`;
  });
}
