// ---------------------------------------------------------------- decline curves

const DECLINE_DEFAULTS = { limit: 5, dmin: 6 };

function declineQuery(extra = {}) {
  const q = new URLSearchParams();
  const limit = state.declineSettings?.limit ?? DECLINE_DEFAULTS.limit;
  const dmin = state.declineSettings?.dmin ?? DECLINE_DEFAULTS.dmin;
  if (limit !== DECLINE_DEFAULTS.limit) q.set("limit", String(limit));
  if (dmin !== DECLINE_DEFAULTS.dmin) q.set("dmin", String(dmin));
  for (const [k, v] of Object.entries(extra)) q.set(k, v);
  const text = q.toString();
  return "/api/decline" + (text ? "?" + text : "");
}

// The fits of every well, for the table, the headline remaining oil and the detail.
async function loadDecline() {
  const generation = state.generation;
  let reply = null;
  try { reply = await optionalJson(declineQuery()); } catch (err) {
    if (generation === state.generation && state.declineSettings) showError("Decline not fitted", err.message);
    reply = null;
  }
  if (generation !== state.generation) return;
  if (!reply || !Array.isArray(reply.wells)) { state.decline = null; return; }
  state.decline = {
    limit: reply.economic_limit_bpd ?? state.declineSettings?.limit ?? DECLINE_DEFAULTS.limit,
    dmin: state.declineSettings?.dmin ?? DECLINE_DEFAULTS.dmin,
    byWell: new Map(reply.wells.map((w) => [w.well, w])),
  };
  if (state.declineWell && state.declineWell.limit !== state.decline.limit) state.declineWell = null;
  renderKpis(state.result);
  renderWells();
  renderDetail();
}

// The fit the detail shows: the engineer's own refit of this well, or the table's.
function fitFor(well) {
  if (state.declineWell?.well === well) return state.declineWell.fit;
  return state.decline?.byWell.get(well) ?? null;
}

async function refitWell(well, from) {
  const generation = state.generation;
  try {
    const reply = await optionalJson(declineQuery(from ? { well, from } : { well }));
    if (generation !== state.generation || !reply || !Array.isArray(reply.wells) || !reply.wells[0]) return;
    state.declineWell = { well, from, limit: state.decline?.limit, fit: reply.wells[0] };
    clearError();
    renderDetail();
    $("dc-start")?.focus();
  } catch (err) {
    showError("Decline not fitted", err.message);
  }
}

function declineParams(fit) {
  const dmin = nominalFromEffective((state.decline?.dmin ?? DECLINE_DEFAULTS.dmin) / 100);
  return { qi: fit.qi_bpd, di: fit.di_per_year, b: fit.b ?? 0, dmin };
}

// Oil per producing day (volume × 24 / uptime) on days with uptime: what the curve is fitted to.
function producingOil(rows) {
  const out = [];
  for (const r of rows) {
    if (!(r.uptime_hours > 0) || !isNumber(r.oil_volume_bbl)) continue;
    out.push({ day: dayNumber(r.date), q: (r.oil_volume_bbl * 24) / r.uptime_hours });
  }
  return out;
}

function declineCard(well, fit) {
  const limit = state.decline?.limit ?? DECLINE_DEFAULTS.limit;
  const dmin = state.decline?.dmin ?? DECLINE_DEFAULTS.dmin;
  const start = state.declineWell?.well === well ? state.declineWell.from ?? "" : "";
  const rows = state.rowsByWell.get(well) || [];
  const controls = `<div class="dc-controls">
      <div class="field"><div class="field-head"><label for="dc-start">Fit start</label><span class="field-hint">or drag on the plot</span></div>
        <input type="date" id="dc-start" class="text-input" value="${escapeHtml(start || fit?.fit_start || "")}" min="${escapeHtml(rows[0]?.date ?? "")}" max="${escapeHtml(rows[rows.length - 1]?.date ?? "")}"></div>
      <div class="field"><div class="field-head"><label for="dc-limit">Economic limit</label></div>
        <div class="input-group"><input id="dc-limit" type="number" inputmode="decimal" min="0" step="0.5" value="${escapeHtml(String(limit))}"><span class="unit">bbl/day</span></div></div>
      <div class="field"><div class="field-head"><label for="dc-dmin">Terminal decline</label></div>
        <div class="input-group"><input id="dc-dmin" type="number" inputmode="decimal" min="0" step="0.5" value="${escapeHtml(String(dmin))}"><span class="unit">%/year</span></div></div>
    </div>`;
  if (!fit) return `<h3>Decline curve</h3><p class="fine">No decline fit for this well.</p>`;
  if (fit.model === null) return `<h3>Decline curve <span class="badge none">No fit</span></h3><p>${escapeHtml(fit.reason ?? "This well cannot be fitted.")}</p>${controls}`;
  const eff = effectiveDecline(fit.di_per_year, fit.b ?? 0);
  const forecastMae = state.forecastByWell?.[well]?.mae_bpd;
  const better = isNumber(fit.holdout_mae_bpd) && isNumber(forecastMae)
    ? (fit.holdout_mae_bpd <= forecastMae ? "The decline curve describes the last 30 days better than the log-linear trend." : "The log-linear trend describes the last 30 days better than the decline curve.")
    : "";
  const facts = [
    ["Model", escapeHtml(fit.model)],
    ["qi", fmtUnit(fit.qi_bpd, 1, "bbl/day")],
    ["D nominal", fmtUnit(isNumber(fit.di_per_year) ? fit.di_per_year * 100 : null, 1, "%/year")],
    ["D effective", fmtUnit(isNumber(eff) ? eff * 100 : null, 1, "%/year")],
    ["b", fmt(fit.b, 2)],
    ["Dmin", fmtUnit(dmin, 1, "%/year")],
    ["Fit window", `${escapeHtml(fit.fit_start ?? "—")} · ${fmtUnit(fit.fit_days, 0, "days")}`],
    ["EUR", fmtUnit(fit.eur_bbl, 0, "bbl")],
    ["Remaining", fmtUnit(fit.remaining_bbl, 0, "bbl")],
    ["Years to limit", fmt(fit.years_to_limit, 1)],
    ["Holdout MAE", fmtUnit(fit.holdout_mae_bpd, 1, "bbl/day")],
  ];
  return `<h3>Decline curve <span class="badge good">${escapeHtml(fit.model)}</span></h3>
    <dl class="fact-list" id="decline-facts">${facts.map(([k, v]) => `<dt>${k}</dt><dd>${v}</dd>`).join("")}</dl>
    ${better ? `<p class="fine">${escapeHtml(better)}</p>` : ""}${controls}`;
}

function setupDeclineControls(well) {
  const start = $("dc-start"), limit = $("dc-limit"), dmin = $("dc-dmin");
  if (!start) return;
  start.addEventListener("change", () => refitWell(well, start.value || undefined));
  const global = () => {
    const l = Number(limit.value), d = Number(dmin.value);
    if (!(l > 0) || !(d >= 0)) { showError("Check the decline settings", "The economic limit must be above 0 and the terminal decline 0 or more."); return; }
    state.declineSettings = { limit: l, dmin: d };
    const from = state.declineWell?.well === well ? state.declineWell.from : undefined;
    state.declineWell = null;
    loadDecline().then(() => { if (from) refitWell(well, from); });
  };
  limit.addEventListener("change", global);
  dmin.addEventListener("change", global);
}
