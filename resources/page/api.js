const TOKEN = "__TOKEN__";
const MAX_BODY_BYTES = 30000000;
/*@palette@*/
const COLORS = {
  navy: PALETTE.navy, blue: PALETTE.blue, slate: PALETTE.slate, pale: PALETTE.pale, anomaly: "#d13f3f",
  oil: PALETTE.blue, water: PALETTE.slate, gas: PALETTE.navy, cut: "#0b8a7a", gor: "#a35a00", uptime: "#6b4fb8",
  decline: "#c2410c", event: "#f3c969",
};
const SVG_NS = "http://www.w3.org/2000/svg";
const $ = (id) => document.getElementById(id);

const state = {
  source: null,        // {kind: "file"|"demo"|"project", name, bytes, rows, csv, fromRows}
  result: null,        // the document on screen
  rowsByWell: null,    // Map well -> rows of that well, in document order
  forecastByWell: null,
  projectId: null,     // id of the saved project on screen, when it came from the store
  sort: { key: "well", dir: 1 },
  selectedWell: null,
  generation: 0,       // bumps with every new result; stale fetches for an older one are dropped
  busy: false,
  history: [],         // the saved projects as last listed
  historyDetailed: false, // the list came from the route that knows periods and well counts
  timers: { toast: 0, run: 0, view: 0, resize: 0 },
  widthObserver: null, // redraws the well chart when its card changes width
  // What the server holds: the identity of its current result when this page made it, and
  // how to make it again (the request body or the project id).
  server: { generation: null, known: false, rerun: null },
  view: { from: "", to: "", search: "", column: "", value: "" },
  visibleWells: null,  // wells that pass the view's filters, in table order
  exceptions: null,    // the exceptions reply, or null while unknown or unavailable
  exceptionFilter: { kind: "", well: "" },
  flags: null,         // {well, byDate: Map date -> flag} of the well on screen
  shade: null,         // {well, start, end, label} of the event shaded on the well chart
  decline: null,       // {limit, dmin, byWell: Map} for the whole table
  declineWell: null,   // a refit of the well on screen: {well, from, limit, fit}
  declineSettings: null, // {limit, dmin} the engineer typed; null for the server's defaults
  rateBasis: "calendar", // "calendar" or "producing" rates in the well detail
  cursor: null,        // index of the day the keyboard points at on the well chart
  textColumns: [],     // text columns of the file with their values, for the filter
  period: null,        // Map well -> figures over the chosen period
  fieldDaily: [],      // field totals per day over the chosen period and wells
  exceptionsShown: 25, // rows of the exceptions table before "show all"
};


// ---------------------------------------------------------------- server access

class ApiError extends Error {
  constructor(message, status = 0) { super(message); this.status = status; }
}

// Every request carries the token; a refusal is read from the reply's "error" member.
async function request(path, { method = "GET", body } = {}) {
  const init = { method, headers: { "X-KLVR-Token": TOKEN }, cache: "no-store", credentials: "same-origin" };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = body;
  }
  let response;
  try {
    response = await fetch(path, init);
  } catch (err) {
    setConnection(false);
    throw new ApiError("The Duneglass server did not answer. Check that the application is still running, then try again.");
  }
  setConnection(true);
  if (!response.ok) throw new ApiError(await errorText(response), response.status);
  return response;
}
async function errorText(response) {
  let text = "";
  try { text = await response.text(); } catch (err) { /* fall through to the status */ }
  try {
    const data = JSON.parse(text);
    if (data && typeof data.error === "string" && data.error) return data.error;
  } catch (err) { /* not JSON */ }
  return `The server answered ${response.status}${response.statusText ? " " + response.statusText : ""}.`;
}
async function getJson(path) { return (await request(path)).json(); }
async function postJson(path, bodyText) {
  if (!bodyText) bodyText = "{}";  // the server needs at least one byte
  return (await request(path, { method: "POST", body: bodyText })).json();
}
async function getBlob(path) { return (await request(path)).blob(); }
// A route other parts of the program may not offer yet: null when it answers 404.
async function optionalJson(path, bodyText) {
  try {
    return bodyText === undefined ? await getJson(path) : await postJson(path, bodyText);
  } catch (err) {
    if (err instanceof ApiError && err.status === 404) return null;
    throw err;
  }
}

function setConnection(ok) {
  $("status-dot").classList.toggle("off", !ok);
  if (!ok) $("status-text").textContent = "Server not reachable";
  else if ($("status-text").textContent === "Server not reachable") updateStatusText();
}
function updateStatusText() {
  const r = state.result;
  $("status-text").textContent = r ? `Current result: ${r.project_name ?? "Untitled project"}` : "Local session on this computer";
}

// ---------------------------------------------------------------- messages

function showError(title, message, extra) {
  const slot = $("alert-slot");
  slot.innerHTML = "";
  const box = document.createElement("div");
  box.className = "alert";
  box.setAttribute("role", "alert");
  box.innerHTML = `<span class="alert-icon" aria-hidden="true">!</span>
    <div class="alert-body"><div class="alert-title"></div><div class="alert-message"></div>${extra ? '<div class="alert-extra"></div>' : ""}</div>
    <button type="button" class="btn btn-small" aria-label="Dismiss message">Dismiss</button>`;
  box.querySelector(".alert-title").textContent = title;
  box.querySelector(".alert-message").textContent = message;
  if (extra) box.querySelector(".alert-extra").textContent = extra;
  box.querySelector("button").addEventListener("click", clearError);
  slot.appendChild(box);  // sticky, so it shows wherever the user has scrolled to
}
function clearError() { $("alert-slot").innerHTML = ""; }

function toast(message) {
  const el = $("toast");
  el.textContent = message;
  el.classList.add("show");
  clearTimeout(state.timers.toast);
  state.timers.toast = setTimeout(() => el.classList.remove("show"), 4200);
}

// Disables a button and shows a spinner while `work` runs; errors go to the banner.
async function withBusyButton(button, busyLabel, title, work) {
  const label = button.innerHTML;
  button.disabled = true;
  button.setAttribute("aria-busy", "true");
  button.innerHTML = `<span class="spinner" aria-hidden="true"></span>${escapeHtml(busyLabel)}`;
  try {
    await work();
  } catch (err) {
    showError(title, err.message);
  } finally {
    button.innerHTML = label;
    button.disabled = false;
    button.removeAttribute("aria-busy");
  }
}


// Where in the file a refusal lies, under its sentence: line, well, column and value, and hints
// for the usual mistakes. Everything here comes from the file, so it goes in as text.
function addErrorPlace(check) {
  const body = $("alert-slot").querySelector(".alert-body");
  if (!body || !check) return;
  const parts = [];
  if (isNumber(check.line)) parts.push(`line ${fmt(check.line)}`);
  if (typeof check.well === "string") parts.push(`well ${check.well}`);
  if (typeof check.column === "string") parts.push(`column ${check.column}`);
  if (typeof check.value === "string") parts.push(`value “${check.value}”`);
  if (parts.length) {
    const place = document.createElement("div");
    place.className = "alert-place";
    place.id = "alert-place";
    place.textContent = "In the file: " + parts.join(" · ");
    body.appendChild(place);
  }
  const hints = Array.isArray(check.hints) ? check.hints.filter((h) => typeof h === "string") : [];
  if (hints.length) {
    const list = document.createElement("ul");
    list.className = "alert-hints";
    for (const h of hints) { const li = document.createElement("li"); li.textContent = h; list.appendChild(li); }
    body.appendChild(list);
  }
}
