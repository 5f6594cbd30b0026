const TOKEN = "__TOKEN__";
const MAX_BODY_BYTES = 30000000;
const COLORS = { navy: "#071d35", blue: "#0693e3", slate: "#66778a", pale: "#edf3f7", anomaly: "#d13f3f" };
const SVG_NS = "http://www.w3.org/2000/svg";
const $ = (id) => document.getElementById(id);

const state = {
  source: null,        // {kind: "file"|"demo", name, bytes, rows, csv}
  result: null,        // the document on screen
  rowsByWell: null,    // Map well -> rows of that well, in document order
  forecastByWell: null,
  projectId: null,     // id of the saved project on screen, when it came from the store
  sort: { key: "well", dir: 1 },
  selectedWell: null,
  chartUrls: {},       // kind -> blob URL
  generation: 0,       // bumps with every new result; stale chart fetches are dropped
  busy: false,
  history: [],         // the saved projects as last listed
  timers: { toast: 0, run: 0 },
  widthObserver: null, // redraws the well chart when its card changes width
};


// ---------------------------------------------------------------- server access

class ApiError extends Error {}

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
  if (!response.ok) throw new ApiError(await errorText(response));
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

