// ---------------------------------------------------------------- projects

async function loadHistory() {
  showStoreHealth();
  try {
    // The detailed list knows each project's period and wells; the older one only names them.
    const detailed = await optionalJson("/api/projects");
    const list = detailed ? detailed.projects : await getJson("/api/history");
    state.historyDetailed = detailed !== null;
    state.history = Array.isArray(list) ? list : [];
    renderHistory(state.history);
  } catch (err) {
    $("history").innerHTML = "";
    $("history-empty").hidden = false;
    $("history-empty").textContent = "The project list could not be read: " + err.message;
  }
}

// A damaged store still lists and opens what it can, but saves nothing: the page says so.
async function showStoreHealth() {
  try {
    const health = await optionalJson("/api/store");
    const notice = $("store-damage");
    notice.hidden = !(health && health.damaged);
    notice.textContent = health && health.damaged ? health.message : "";
  } catch (err) { /* the list below reports a store it cannot read */ }
}

// A stored UTC time ("2026-05-30 14:02:11" or with a T and a zone) in the viewer's local time.
function localTime(text) {
  if (typeof text !== "string" || !/^\d{4}-\d\d-\d\d[ T]\d\d:\d\d/.test(text)) return text ?? "";
  const iso = text.replace(" ", "T") + (/[zZ]|[+-]\d\d:?\d\d$/.test(text) ? "" : "Z");
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return text;
  const two = (n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

function renderHistory(list) {
  const ul = $("history");
  $("history-empty").hidden = list.length > 0;
  $("history-empty").textContent = "No saved projects yet.";
  ul.innerHTML = list.map((p) => {
    const saved = localTime(p.saved_at ?? p.created);
    const current = p.id === state.projectId;
    const name = p.name === "" ? "(unnamed project)" : p.name;
    const period = p.first_date && p.last_date ? `${p.first_date} to ${p.last_date}` : "";
    const wells = isNumber(p.wells) ? plural(p.wells, "well", "wells") : "";
    const facts = [period, wells].filter(Boolean).join(" · ");
    const manage = state.historyDetailed
      ? `<div class="h-actions"><button type="button" class="btn btn-quiet btn-small" data-rename="${escapeHtml(p.id)}" aria-label="Rename project #${escapeHtml(p.id)}">Rename</button><button type="button" class="btn btn-quiet btn-small danger" data-delete="${escapeHtml(p.id)}" aria-label="Delete project #${escapeHtml(p.id)}">Delete</button></div>`
      : "";
    return `<li class="history-entry"><button type="button" class="history-item${current ? " current" : ""}" data-project="${escapeHtml(p.id)}"${current ? ' aria-current="true"' : ""}>
        <span class="h-name">${escapeHtml(name)}</span><span class="h-id">#${escapeHtml(p.id)}</span>
        ${facts ? `<span class="h-date">${escapeHtml(facts)}</span>` : ""}
        <span class="h-date">Saved ${escapeHtml(saved)}</span></button>${manage}</li>`;
  }).join("");
}

async function openProject(id, button) {
  await withBusyButton(button, "Opening…", "Project not opened", async () => {
    const doc = await getJson("/api/project?id=" + encodeURIComponent(id));
    clearError();
    state.projectId = Number(id);
    await learnCurrent({ projectId: Number(id) });
    setResult(doc);
    takeProjectAsSource(doc, id);
    $("run-status").textContent = "";
    toast(`Opened project #${id}: ${doc.project_name ?? "Untitled project"}.`);
    showResults();
  });
  renderHistory(state.history);
}

// A reopened project becomes the data and settings of the form, so it can be run again
// (another oil price, another baseline) without importing the file again.
function takeProjectAsSource(doc, id) {
  const rows = Array.isArray(doc.rows) ? doc.rows : [];
  if (!rows.length) return;
  applySettings(doc.settings);
  const name = doc.project_name ?? "";
  $("project-name").value = name;
  $("project-name").dataset.auto = "0";
  setSource({
    kind: "project", name: `Project #${id}: ${name === "" ? "(unnamed project)" : name}`, projectName: name,
    rows: rows.length, fromRows: rows, demo: typeof doc.provenance === "string" && doc.provenance.startsWith("Synthetic"),
  });
}

async function saveProject() {
  await withBusyButton($("save-btn"), "Saving…", "Project not saved", async () => {
    if (!(await ensureCurrent())) return;
    const reply = await postJson("/api/save", "{}");
    clearError();
    state.projectId = reply.id;
    const name = state.result?.project_name ?? "Untitled project";
    toast(`Saved “${name}” as project #${reply.id}.`);
    renderHeader(state.result);
    await loadHistory();
  });
}

// One small dialog asks for a name or a confirmation; resolves with the text, true, or null.
function ask({ title, text, input, okLabel, danger }) {
  const dialog = $("ask");
  $("ask-title").textContent = title;
  $("ask-text").textContent = text;
  $("ask-field").hidden = input === undefined;
  $("ask-input").value = input ?? "";
  $("ask-ok").textContent = okLabel;
  $("ask-ok").classList.toggle("btn-danger", Boolean(danger));
  return new Promise((resolve) => {
    dialog.onclose = () => {
      dialog.onclose = null;
      if (dialog.returnValue !== "ok") resolve(null);
      else resolve(input === undefined ? true : $("ask-input").value);
    };
    dialog.returnValue = "";
    dialog.showModal();
    (input === undefined ? $("ask-cancel") : $("ask-input")).focus();
  });
}

async function renameProject(id) {
  const p = state.history.find((x) => String(x.id) === String(id));
  const name = await ask({ title: `Rename project #${id}`, text: "The new name is kept with the saved project.", input: p?.name ?? "", okLabel: "Rename" });
  if (name === null) return;
  try {
    await postJson("/api/project/rename", JSON.stringify({ id: Number(id), name }));
    if (state.projectId === Number(id) && state.result) state.result.project_name = name;
    toast(`Renamed project #${id}.`);
    if (state.projectId === Number(id)) renderHeader(state.result);
    await loadHistory();
  } catch (err) {
    showError("Project not renamed", err.message);
  }
}

async function deleteProject(id) {
  const p = state.history.find((x) => String(x.id) === String(id));
  const ok = await ask({ title: `Delete project #${id}?`, text: `“${p?.name ?? ""}” is removed from the saved projects. Nothing else is touched, and the results on screen stay.`, okLabel: "Delete", danger: true });
  if (!ok) return;
  try {
    await postJson("/api/project/delete", JSON.stringify({ id: Number(id) }));
    if (state.projectId === Number(id)) { state.projectId = null; if (state.result) renderHeader(state.result); }
    toast(`Deleted project #${id}.`);
    await loadHistory();
    $("history-refresh").focus();
  } catch (err) {
    showError("Project not deleted", err.message);
  }
}

// ---------------------------------------------------------------- the server's current result

// Notes the identity of the current result this page just made, and how to make it again.
async function learnCurrent(rerun) {
  state.server.rerun = rerun;
  try {
    const current = await optionalJson("/api/current");
    state.server.known = current !== null && isNumber(current.generation);
    state.server.generation = state.server.known ? current.generation : null;
  } catch (err) {
    state.server.known = false;
  }
}

// True when the server still holds this page's result; otherwise says so and offers a re-run.
async function ensureCurrent() {
  if (!state.server.known) return true;
  let current;
  try { current = await optionalJson("/api/current"); } catch (err) { return true; }
  if (current === null || current.generation === state.server.generation) { $("stale").hidden = true; return true; }
  const name = current.project_name ?? "Untitled project";
  $("stale-detail").textContent = current.generation === 0
    ? "The server holds no result now."
    : `It now holds “${name}” (${plural(current.rows ?? 0, "row", "rows")}, ${plural(current.wells ?? 0, "well", "wells")}).`;
  $("stale").hidden = false;
  $("stale-rerun").focus();
  return false;
}

async function rerunOwn() {
  const rerun = state.server.rerun;
  if (!rerun) return;
  $("stale").hidden = true;
  if (rerun.projectId !== undefined) {
    await withBusyButton($("stale-rerun"), "Opening…", "Project not opened", async () => {
      const doc = await getJson("/api/project?id=" + encodeURIComponent(rerun.projectId));
      state.projectId = rerun.projectId;
      await learnCurrent(rerun);
      setResult(doc);
      toast(`Project #${rerun.projectId} is the current result again.`);
    });
    return;
  }
  await postAnalysis(rerun.body, state.result?.totals?.record_count ?? 0);
  toast("This analysis is the current result again.");
}

function setupProjects() {
  $("history").addEventListener("click", (e) => {
    const rename = e.target.closest("[data-rename]");
    if (rename) { renameProject(rename.dataset.rename); return; }
    const del = e.target.closest("[data-delete]");
    if (del) { deleteProject(del.dataset.delete); return; }
    const b = e.target.closest("[data-project]");
    if (b) openProject(b.dataset.project, b);
  });
  $("history-refresh").addEventListener("click", loadHistory);
  $("stale-rerun").addEventListener("click", rerunOwn);
  $("stale-dismiss").addEventListener("click", () => { $("stale").hidden = true; });
  document.addEventListener("visibilitychange", () => { if (document.visibilityState === "visible" && state.result) ensureCurrent(); });
}
