// ---------------------------------------------------------------- exceptions

const EVENT_KINDS = ["shut-in", "reduced uptime", "oil drop", "oil rise", "water rise", "water drop", "gas rise", "gas drop"];

async function loadExceptions() {
  const generation = state.generation;
  let reply = null;
  try { reply = await optionalJson("/api/exceptions"); } catch (err) { reply = null; }
  if (generation !== state.generation) return;
  if (!reply || !Array.isArray(reply.events)) {
    state.exceptions = null;
    $("exceptions-panel").hidden = true;  // a server without the route shows the page as before
    return;
  }
  const wells = Array.isArray(reply.wells) ? reply.wells : [];
  state.exceptions = { ...reply, wellsByName: new Map(wells.map((w) => [w.well, w])), index: new Map(reply.events.map((e, i) => [e, i])) };
  $("exceptions-panel").hidden = false;
  renderExceptions();
  renderWells();
}

// Events of the wells and period on screen, as the filters of the section narrow them.
function shownEvents() {
  const f = state.exceptionFilter;
  const v = state.view;
  return state.exceptions.events.filter((e) =>
    (!state.visibleWells || state.visibleWells.has(e.well)) &&
    (!v.from || e.end >= v.from) && (!v.to || e.start <= v.to) &&
    (!f.kind || e.kind === f.kind) && (!f.well || e.well === f.well));
}

function renderExceptions() {
  const body = $("exceptions-body");
  if (!state.exceptions) return;
  const events = shownEvents();
  let open = 0, deferred = 0, value = 0;
  for (const e of events) { if (e.ongoing) open++; deferred += e.deferred_oil_bbl || 0; value += e.deferred_value_usd || 0; }
  $("exceptions-sub").textContent = plural(events.length, "event", "events");
  const kinds = EVENT_KINDS.filter((k) => state.exceptions.events.some((e) => e.kind === k));
  const wells = [...new Set(state.exceptions.events.map((e) => e.well))].sort(naturalCompare);
  const f = state.exceptionFilter;
  const option = (v, label, on) => `<option value="${escapeHtml(v)}"${on ? " selected" : ""}>${escapeHtml(label)}</option>`;
  const shown = events.slice(0, state.exceptionsShown);
  const row = (e) => `<tr data-event="${state.exceptions.index.get(e)}"${e.ongoing ? ' class="ongoing"' : ""}>
      <td class="well-cell"><button type="button" class="link-btn" data-event-open="${state.exceptions.index.get(e)}">${escapeHtml(e.well)}</button></td>
      <td><span class="kind kind-${escapeHtml(e.kind.replace(/\s+/g, "-"))}">${escapeHtml(e.kind)}</span></td>
      <td>${escapeHtml(e.start)}</td>
      <td>${e.ongoing ? `<span class="badge weak">ongoing</span> ${fmt(e.days)}` : fmt(e.days)}</td>
      <td class="${e.change_pct < 0 ? "neg" : ""}">${isNumber(e.change_pct) ? fmtSigned(e.change_pct, 0) + NBSP + "%" : "—"}</td>
      <td>${fmt(e.deferred_oil_bbl)}</td>
      <td>${fmt(e.deferred_value_usd)}</td></tr>`;
  body.innerHTML = `<div class="exc-head">
      <div class="exc-figures" role="group" aria-label="Field figures of the events shown">
        <div><span class="kpi-label">Open events</span><b id="exc-open">${fmt(open)}</b></div>
        <div><span class="kpi-label">Deferred oil</span><b id="exc-deferred">${fmt(deferred)}${NBSP}<small>bbl</small></b></div>
        <div><span class="kpi-label">Deferred value</span><b>${fmt(value)}${NBSP}<small>USD</small></b></div>
      </div>
      <div class="exc-filters">
        <div class="view-field"><label for="exc-kind">Kind</label><select id="exc-kind" class="text-input">${option("", "All kinds", !f.kind)}${kinds.map((k) => option(k, k, f.kind === k)).join("")}</select></div>
        <div class="view-field"><label for="exc-well">Well</label><select id="exc-well" class="text-input">${option("", "All wells", !f.well)}${wells.map((w) => option(w, w, f.well === w)).join("")}</select></div>
      </div>
    </div>` + (events.length ? `<div class="table-wrap"><table class="data-table exc-table" id="exceptions-table">
      <caption class="visually-hidden">Events ranked by deferred oil, largest first</caption>
      <thead><tr><th scope="col">Well</th><th scope="col">Kind</th><th scope="col">Since</th><th scope="col">Days</th><th scope="col">Change</th><th scope="col">Deferred oil<span class="unit">bbl</span></th><th scope="col">Deferred value<span class="unit">USD</span></th></tr></thead>
      <tbody>${shown.map(row).join("")}</tbody></table></div>` +
      (events.length > shown.length ? `<button type="button" class="btn btn-quiet btn-small" id="exc-more">Show all ${fmt(events.length)} events</button>` : "")
      : '<p class="no-warnings"><span class="badge good">No events</span> No shut-in, reduced uptime or volume deviation among the wells and period shown.</p>') +
    (state.exceptions.method ? `<details class="method"><summary>How events are found</summary><p>${escapeHtml(state.exceptions.method)}</p></details>` : "");
}

function setupExceptions() {
  const body = $("exceptions-body");
  body.addEventListener("change", (e) => {
    if (e.target.id === "exc-kind") state.exceptionFilter.kind = e.target.value;
    else if (e.target.id === "exc-well") state.exceptionFilter.well = e.target.value;
    else return;
    const id = e.target.id;
    renderExceptions();
    $(id).focus();
  });
  body.addEventListener("click", (e) => {
    if (e.target.id === "exc-more") { state.exceptionsShown = Infinity; renderExceptions(); return; }
    const open = e.target.closest("[data-event-open]");
    if (open) openEvent(state.exceptions.events[Number(open.dataset.eventOpen)]);
  });
}

// Opens the well of an event with the event's days shaded on its charts.
function openEvent(event) {
  if (!event) return;
  state.shade = { well: event.well, start: event.start, end: event.end, label: `${event.kind} from ${event.start}${event.ongoing ? ", ongoing" : ` to ${event.end}`}` };
  if (state.visibleWells && !state.visibleWells.has(event.well)) { $("view-search").value = ""; state.view.search = ""; state.view.column = ""; state.view.value = ""; $("view-column").value = ""; $("view-value-field").hidden = true; renderView(); }
  selectWell(event.well);
  $("h-detail").focus({ preventScroll: true });
}

// The forest's flagged days of one well with their reasons, for the chart's tooltip.
async function loadFlags(well) {
  if (!state.exceptions || state.flags?.well === well) return;
  const generation = state.generation;
  state.flags = { well, byDate: new Map() };
  let reply = null;
  try { reply = await optionalJson("/api/exceptions?well=" + encodeURIComponent(well)); } catch (err) { reply = null; }
  if (generation !== state.generation || state.flags?.well !== well || !reply || !Array.isArray(reply.flags)) return;
  state.flags.byDate = new Map(reply.flags.map((f) => [f.date, f]));
}
