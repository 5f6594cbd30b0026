// ---------------------------------------------------------------- small x-y plots of one well

// Ticks of one axis: decades on a log scale, round steps on a linear one, month starts on time.
function axisTicks(min, max, log, time, count) {
  if (time) return dateTicks(min, max, count).map((t) => ({ v: t.day, label: t.label }));
  if (log) return logDecades(min, max).map((v) => ({ v, label: decadeLabel(v) }));
  const step = niceStep(max - min, count);
  const out = [];
  for (let v = Math.floor(min / step) * step; v <= max + step / 2; v += step) out.push({ v, label: fmt(v, step < 1 ? 2 : 0) });
  return out;
}

function extent(values, log) {
  let lo = Infinity, hi = -Infinity;
  for (const v of values) if (isNumber(v) && (!log || v > 0)) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
  if (lo === Infinity) return log ? [1, 10] : [0, 1];
  if (log) { const t = logDecades(lo, hi); return [t[0], t[t.length - 1]]; }
  const low = Math.min(0, lo);
  return [low, hi > low ? hi + (hi - low) * 0.05 : low + 1];  // headroom, so a flat series is not drawn on the frame
}

// One plot: series of points as dots or lines on linear, log or time axes, with an optional
// right-hand axis, bands, horizontal and vertical marks. Returns the SVG and the scales.
function xyPlot(o) {
  const width = o.width, height = o.height ?? 240;
  const m = { left: 58, right: o.y2 ? 48 : 20, top: 24, bottom: 38 };
  const plotW = width - m.left - m.right, plotH = height - m.top - m.bottom;
  const allX = [], allY = [], allY2 = [];
  for (const s of o.series) for (const p of s.pts) { allX.push(p.x); (s.y2 ? allY2 : allY).push(p.y); }
  for (const h of o.hLines ?? []) allY.push(h.y);
  const [xMin, xMax] = o.xRange ?? (o.xTime ? [Math.min(...allX) - 0.5, Math.max(...allX) + 0.5] : extent(allX, o.xLog));
  const [yMin, yMax] = o.yRange ?? extent(allY, o.yLog);
  const tf = (log) => (log ? Math.log10 : (v) => v);
  const fx = tf(o.xLog), fy = tf(o.yLog);
  const sx = (v) => m.left + ((fx(v) - fx(xMin)) / (fx(xMax) - fx(xMin) || 1)) * plotW;
  const sy = (v) => m.top + plotH - ((fy(v) - fy(yMin)) / (fy(yMax) - fy(yMin) || 1)) * plotH;
  const [y2Min, y2Max] = o.y2 ? [0, o.y2.max ?? extent(allY2, false)[1]] : [0, 1];
  const sy2 = (v) => m.top + plotH - ((v - y2Min) / (y2Max - y2Min || 1)) * plotH;
  const inX = (v) => isNumber(v) && v >= xMin && v <= xMax && (!o.xLog || v > 0);
  const parts = [];
  for (const b of o.bands ?? []) {
    const a = sx(Math.max(b.x0, xMin)), z = sx(Math.min(b.x1, xMax));
    if (z > a) parts.push(`<rect x="${a.toFixed(1)}" y="${m.top}" width="${(z - a).toFixed(1)}" height="${plotH}" fill="${b.fill}" opacity="${b.opacity ?? 0.6}"/>`);
  }
  for (const t of axisTicks(yMin, yMax, o.yLog, false, 4)) {
    if (t.v < yMin || t.v > yMax) continue;
    const ty = sy(t.v).toFixed(1);
    parts.push(`<line x1="${m.left}" x2="${width - m.right}" y1="${ty}" y2="${ty}" stroke="${COLORS.navy}" stroke-opacity="0.08"/>`);
    parts.push(`<text x="${m.left - 6}" y="${(+ty + 4).toFixed(1)}" text-anchor="end" font-size="11" fill="${COLORS.slate}">${t.label}</text>`);
  }
  if (o.y2) for (const t of axisTicks(y2Min, y2Max, false, false, 4)) {
    if (t.v > y2Max) continue;
    parts.push(`<text x="${width - m.right + 6}" y="${(sy2(t.v) + 4).toFixed(1)}" font-size="11" fill="${o.y2.color}">${t.label}</text>`);
  }
  for (const t of axisTicks(xMin, xMax, o.xLog, o.xTime, Math.max(3, Math.floor(plotW / 80)))) {
    if (t.v < xMin || t.v > xMax) continue;
    const tx = sx(t.v).toFixed(1);
    parts.push(`<line x1="${tx}" x2="${tx}" y1="${m.top + plotH}" y2="${m.top + plotH + 4}" stroke="${COLORS.slate}"/>`);
    parts.push(`<text x="${tx}" y="${m.top + plotH + 16}" text-anchor="middle" font-size="11" fill="${COLORS.slate}">${t.label}</text>`);
  }
  parts.push(`<rect x="${m.left}" y="${m.top}" width="${plotW}" height="${plotH}" fill="none" stroke="${COLORS.navy}" stroke-opacity="0.25"/>`);
  parts.push(`<text x="${m.left}" y="${m.top - 8}" font-size="11" fill="${COLORS.slate}">${escapeHtml(o.yLabel)}</text>`);
  if (o.y2) parts.push(`<text x="${width - m.right}" y="${m.top - 8}" text-anchor="end" font-size="11" fill="${o.y2.color}">${escapeHtml(o.y2.label)}</text>`);
  parts.push(`<text x="${m.left + plotW}" y="${height - 6}" text-anchor="end" font-size="11" fill="${COLORS.slate}">${escapeHtml(o.xLabel)}</text>`);
  for (const h of o.hLines ?? []) {
    if (!(h.y >= yMin && h.y <= yMax)) continue;
    const hy = sy(h.y).toFixed(1);
    parts.push(`<line x1="${m.left}" x2="${width - m.right}" y1="${hy}" y2="${hy}" stroke="${h.color}" stroke-dasharray="4 3"/>`);
    const atLeft = h.side === "left";
    parts.push(`<text x="${atLeft ? m.left + 4 : width - m.right - 4}" y="${(+hy - 4).toFixed(1)}" text-anchor="${atLeft ? "start" : "end"}" font-size="11" fill="${h.color}">${escapeHtml(h.label)}</text>`);
  }
  const clip = `clip-${o.id}`;
  parts.push(`<clipPath id="${clip}"><rect x="${m.left}" y="${m.top}" width="${plotW}" height="${plotH}"/></clipPath><g clip-path="url(#${clip})">`);
  for (const s of o.series) {
    const y = s.y2 ? sy2 : sy;
    const pts = s.pts.filter((p) => inX(p.x) && isNumber(p.y) && (s.y2 || !o.yLog || p.y > 0));
    if (s.mode === "dots") {
      // One path of zero-length round-capped strokes: a dot per point, one element per series.
      let d = "";
      for (const p of pts) d += `M${sx(p.x).toFixed(1)} ${y(p.y).toFixed(1)}h0`;
      if (d) parts.push(`<path class="dots" d="${d}" fill="none" stroke="${s.color}" stroke-opacity="${s.opacity ?? 0.55}" stroke-width="${2 * (s.r ?? 1.8)}" stroke-linecap="round"/>`);
    } else if (pts.length) {
      let d = "";
      pts.forEach((p, i) => { d += `${i ? "L" : "M"}${sx(p.x).toFixed(1)} ${y(p.y).toFixed(1)}`; });
      parts.push(`<path d="${d}" fill="none" stroke="${s.color}" stroke-width="${s.width ?? 1.8}"${s.dash ? ` stroke-dasharray="${s.dash}"` : ""}${s.cls ? ` class="${s.cls}"` : ""}/>`);
    }
  }
  parts.push("</g>");
  for (const k of o.marks ?? []) {
    if (!inX(k.x)) continue;
    parts.push(`<circle cx="${sx(k.x).toFixed(1)}" cy="${sy(k.y).toFixed(1)}" r="4.5" fill="#fff" stroke="${k.color}" stroke-width="2"/>`);
    const right = sx(k.x) > m.left + plotW * 0.6;
    parts.push(`<text x="${(sx(k.x) + (right ? -8 : 8)).toFixed(1)}" y="${(sy(k.y) - 8).toFixed(1)}" text-anchor="${right ? "end" : "start"}" font-size="11" font-weight="600" fill="${k.color}">${escapeHtml(k.label)}</text>`);
  }
  for (const v of o.vLines ?? []) {
    if (!inX(v.x)) continue;
    const vx = sx(v.x).toFixed(1);
    parts.push(`<g${v.id ? ` id="${v.id}"` : ""}${v.drag ? ' class="drag-handle"' : ""}><line x1="${vx}" x2="${vx}" y1="${m.top}" y2="${m.top + plotH}" stroke="${v.color}" stroke-width="${v.drag ? 2 : 1}"/>` +
      (v.drag ? `<rect x="${(+vx - 7).toFixed(1)}" y="${m.top}" width="14" height="${plotH}" fill="transparent"/><rect x="${(+vx - 5).toFixed(1)}" y="${(m.top + plotH / 2 - 12).toFixed(1)}" width="10" height="24" rx="3" fill="${v.color}"/>` : "") +
      `<text x="${(+vx + 4).toFixed(1)}" y="${m.top + 12}" font-size="11" fill="${v.color}">${escapeHtml(v.label)}</text></g>`);
  }
  const svg = `<svg xmlns="${SVG_NS}" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}" role="img" aria-label="${escapeHtml(o.label)}">${parts.join("")}</svg>`;
  return { svg, sx, m, plotW, xMin, xMax, xLog: o.xLog };
}

// Cumulative oil at the end of each day of the whole record.
function cumulativeOil(rows) {
  let cum = 0;
  return rows.map((r) => { cum += isNumber(r.oil_volume_bbl) ? r.oil_volume_bbl : 0; return cum; });
}

function drawWellPlots(container, ctx, allRows) {
  // Drawn at the width of one cell of the plots' grid, so the text keeps its size.
  const columns = getComputedStyle(container).gridTemplateColumns.split(" ").filter(Boolean).length || 1;
  const gap = parseFloat(getComputedStyle(container).columnGap) || 0;
  const width = Math.max(260, Math.floor(((container.clientWidth || 900) - gap * (columns - 1)) / columns) - 22);
  const shown = new Set(ctx.rows);
  const cums = cumulativeOil(allRows);
  const cumByRow = new Map(allRows.map((r, i) => [r, cums[i]]));
  const rowsShown = allRows.filter((r) => shown.has(r));
  const plots = [];
  plots.push(rateTimePlot(width, ctx, allRows));
  plots.push(rateCumPlot(width, ctx, allRows, cumByRow));
  const wcPts = rowsShown.map((r) => ({ x: cumByRow.get(r), y: r.water_cut_pct }));
  const worPts = rowsShown.filter((r) => r.oil_volume_bbl > 0 && r.water_volume_bbl > 0).map((r) => ({ x: cumByRow.get(r), y: r.water_volume_bbl / r.oil_volume_bbl }));
  plots.push({ id: "plot-wor-cum", title: "Water-oil ratio and water cut against cumulative oil", plot: xyPlot({
    id: "wor-cum", width, xLabel: "cumulative oil, bbl", yLabel: "WOR (log)", yLog: true,
    y2: { label: "water cut %", max: 100, color: COLORS.cut },
    series: [{ pts: worPts, color: COLORS.water, mode: "dots" }, { pts: wcPts, color: COLORS.cut, mode: "line", width: 1.4, y2: true }],
    label: `Water-oil ratio on a log scale and water cut against cumulative oil of well ${ctx.well}.`,
  }) });
  const wor = worDiagnostics(rowsShown);
  plots.push({ id: "plot-wor-days", title: "WOR and its derivative against days on production (log-log)", plot: xyPlot({
    id: "wor-days", width, xLabel: "days on production", yLabel: "WOR, WOR′ per day", xLog: true, yLog: true,
    series: [{ pts: wor.map((p) => ({ x: p.t, y: p.wor })), color: COLORS.water, mode: "dots" }, { pts: wor.map((p) => ({ x: p.t, y: p.derivative })), color: COLORS.decline, mode: "dots", r: 1.5 }],
    label: `Water-oil ratio and its derivative against days on production, both on log scales, of well ${ctx.well}. A derivative that climbs with the ratio points to channelling, a flat one to coning.`,
  }) });
  const gorPts = rowsShown.map((r) => ({ x: cumByRow.get(r), y: r.gor_scf_stb }));
  plots.push({ id: "plot-gor-cum", title: "GOR against cumulative oil", plot: xyPlot({
    id: "gor-cum", width, xLabel: "cumulative oil, bbl", yLabel: "GOR, scf/stb",
    series: [{ pts: gorPts, color: COLORS.gor, mode: "dots" }],
    label: `Gas-oil ratio against cumulative oil of well ${ctx.well}.`,
  }) });
  container.innerHTML = plots.filter(Boolean).map((p) => `<figure class="plot" id="${p.id}"><figcaption>${escapeHtml(p.title)}</figcaption>${p.plot.svg}${p.note ? `<p class="fine">${escapeHtml(p.note)}</p>` : ""}</figure>`).join("");
  const rt = plots[0];
  if (rt?.drag) attachFitDrag($("plot-rate-time"), rt.plot, ctx.well);
}

// Oil per producing day on a log scale over time, the fit window, the curve to the limit.
function rateTimePlot(width, ctx, allRows) {
  const shown = new Set(ctx.rows);
  const points = producingOil(allRows.filter((r) => shown.has(r))).map((p) => ({ x: p.day, y: p.q }));
  const limit = state.decline?.limit ?? DECLINE_DEFAULTS.limit;
  const fit = ctx.fit;
  const series = [{ pts: points, color: COLORS.oil, mode: "dots" }];
  const bands = [], vLines = [];
  let xRange = null, note = "";
  if (fit) {
    const start = dayNumber(fit.fit_start);
    const lastDay = dayNumber(allRows[allRows.length - 1].date);
    const curve = arpsCurve(declineParams(fit), start, start, limit, 50);
    const inWindow = curve.filter((c) => c.day <= lastDay), after = curve.filter((c) => c.day >= lastDay);
    series.push({ pts: inWindow.map((c) => ({ x: c.day, y: c.q })), color: COLORS.decline, width: 2.2, cls: "decline-fit" });
    series.push({ pts: after.map((c) => ({ x: c.day, y: c.q })), color: COLORS.decline, width: 2, dash: "7 4", cls: "decline-extension" });
    bands.push({ x0: start - 0.5, x1: lastDay + 0.5, fill: "#fbe3d4", opacity: 0.55 });
    vLines.push({ x: start, label: "fit start", color: COLORS.decline, id: "fit-handle", drag: true });
    const end = curve.length ? curve[curve.length - 1].day : lastDay;
    xRange = [Math.min(dayNumber(allRows[0].date), start) - 0.5, Math.max(lastDay, end) + 0.5];
    if (ctx.rows.length && ctx.rows.length < allRows.length) xRange[0] = Math.min(dayNumber(ctx.rows[0].date), start) - 0.5;
    note = `The curve reaches ${fmt(limit, 1)} bbl/day on ${dayIso(Math.round(end))}. Drag the fit start, or type it in the decline card.`;
  }
  return { id: "plot-rate-time", title: "Oil rate against time (semi-log), with the fit window", note, drag: Boolean(fit), plot: xyPlot({
    id: "rate-time", width, xTime: true, xRange, xLabel: "date", yLabel: "oil, bbl/producing day (log)", yLog: true,
    series, bands, vLines, hLines: [{ y: limit, label: `economic limit ${fmt(limit, 1)} bbl/day`, color: COLORS.anomaly, side: "left" }],
    label: `Oil rate per producing day of well ${ctx.well} on a log scale against time` + (fit ? `, with the ${fit.model} decline fit from ${fit.fit_start} and its extension to the economic limit.` : "."),
  }) };
}

// Oil rate against cumulative oil, with the curve continued to the EUR at the limit.
function rateCumPlot(width, ctx, allRows, cumByRow) {
  const rows = allRows.filter((r) => r.uptime_hours > 0 && isNumber(r.oil_volume_bbl));
  const points = rows.map((r) => ({ x: cumByRow.get(r), y: (r.oil_volume_bbl * 24) / r.uptime_hours }));
  const fit = ctx.fit;
  const limit = state.decline?.limit ?? DECLINE_DEFAULTS.limit;
  const series = [{ pts: points, color: COLORS.oil, mode: "dots" }];
  const marks = [];
  if (fit) {
    const start = dayNumber(fit.fit_start);
    const lastDay = dayNumber(allRows[allRows.length - 1].date);
    const cum = cumByRow.get(allRows[allRows.length - 1]);
    const curve = arpsCurve(declineParams(fit), start, lastDay + 1, limit, 50, cum);
    series.push({ pts: curve.map((c) => ({ x: c.cum, y: c.q })), color: COLORS.decline, width: 2, dash: "7 4", cls: "decline-extension" });
    if (isNumber(fit.eur_bbl)) marks.push({ x: fit.eur_bbl, y: limit, label: `EUR ${fmt(fit.eur_bbl)} bbl`, color: COLORS.decline });
  }
  const maxX = Math.max(...points.map((p) => p.x), fit && isNumber(fit.eur_bbl) ? fit.eur_bbl * 1.04 : 0, 1);
  const maxY = Math.max(...points.map((p) => p.y), 1);
  return { id: "plot-rate-cum", title: "Oil rate against cumulative oil, with the EUR", plot: xyPlot({
    id: "rate-cum", width, xRange: [0, maxX], yRange: [0, maxY * 1.05], xLabel: "cumulative oil, bbl", yLabel: "oil, bbl/producing day",
    series, marks, hLines: [{ y: limit, label: "economic limit", color: COLORS.anomaly, side: "left" }],
    label: `Oil rate per producing day of well ${ctx.well} against cumulative oil` + (fit && isNumber(fit.eur_bbl) ? `; the decline curve meets the economic limit at an EUR of ${fmt(fit.eur_bbl)} bbl.` : "."),
  }) };
}

// Dragging the fit-start line on the rate-time plot refits from the day it is dropped on.
function attachFitDrag(figure, plot, well) {
  const svg = figure?.querySelector("svg");
  const handle = svg?.querySelector("#fit-handle");
  if (!handle) return;
  const dayAt = (event) => {
    const box = svg.getBoundingClientRect();
    const scale = box.width / svg.viewBox.baseVal.width;
    const px = (event.clientX - box.left) / scale;
    return Math.round(plot.xMin + ((px - plot.m.left) / plot.plotW) * (plot.xMax - plot.xMin));
  };
  const rows = state.rowsByWell.get(well) || [];
  const first = dayNumber(rows[0].date), last = dayNumber(rows[rows.length - 1].date);
  let dragging = false;
  handle.addEventListener("pointerdown", (e) => { dragging = true; handle.setPointerCapture(e.pointerId); e.preventDefault(); });
  handle.addEventListener("pointermove", (e) => {
    if (!dragging) return;
    const day = Math.max(first, Math.min(last - 30, dayAt(e)));
    const x = plot.sx(day).toFixed(1);
    for (const el of handle.querySelectorAll("line")) { el.setAttribute("x1", x); el.setAttribute("x2", x); }
    const rects = handle.querySelectorAll("rect");
    rects[0].setAttribute("x", (x - 7).toFixed(1)); rects[1].setAttribute("x", (x - 5).toFixed(1));
    handle.querySelector("text").textContent = "fit start " + dayIso(day);
    handle.dataset.day = String(day);
  });
  handle.addEventListener("pointerup", () => {
    if (!dragging) return;
    dragging = false;
    if (handle.dataset.day) refitWell(well, dayIso(Number(handle.dataset.day)));
  });
}
