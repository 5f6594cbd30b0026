// Pure helpers of the page: no DOM, no server, no state. The build inlines this file into the
// page's script (without the export keywords); node --test imports it as it is.

export const NBSP = "\u00a0";
export const MINUS = "\u2212";
const NUMBER_FORMATS = [0, 1, 2, 3, 4].map((digits) =>
  new Intl.NumberFormat("en-US", { minimumFractionDigits: digits, maximumFractionDigits: digits }));

export function isNumber(x) { return typeof x === "number" && Number.isFinite(x); }

// Thousands separators and a true minus sign; null and missing show as a dash.
export function fmt(x, digits = 0) {
  if (!isNumber(x)) return "—";
  const format = NUMBER_FORMATS[digits] ?? new Intl.NumberFormat("en-US", { minimumFractionDigits: digits, maximumFractionDigits: digits });
  return format.format(x).replace("-", MINUS);
}
export function fmtUnit(x, digits, unit) { return isNumber(x) ? fmt(x, digits) + NBSP + unit : "—"; }
export function fmtBytes(n) {
  if (n < 1024) return fmt(n) + " bytes";
  if (n < 1024 * 1024) return fmt(n / 1024, 1) + " KB";
  return fmt(n / (1024 * 1024), 1) + " MB";
}
export function fmtSigned(x, digits) {
  if (!isNumber(x)) return "—";
  const text = fmt(Math.abs(x), digits);
  if (x > 0 && text !== fmt(0, digits)) return "+" + text;
  if (x < 0 && text !== fmt(0, digits)) return MINUS + text;
  return text;
}
// Settings are echoed in the form they were sent; keep the point on whole reals.
export function settingText(value) {
  if (typeof value === "number") return String(value);
  if (typeof value === "string") return value;
  return JSON.stringify(value);
}
export function money(value) { return isNumber(value) ? fmt(value, 2) : settingText(value); }
export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]);
}
export function plural(n, one, many) { return fmt(n) + " " + (n === 1 ? one : many); }

// Integers go out as JSON integers, prices and the fraction always as reals (65.0, not 65),
// so the server echoes them in the form the reports print.
export function realJson(x) {
  const text = JSON.stringify(x);
  return /[.eE]/.test(text) ? text : text + ".0";
}

// ---------------------------------------------------------------- CSV text

// Data rows of a CSV text: lines outside quotes that are not empty, less the header.
export function countCsvRows(text) {
  let lines = 0, inQuotes = false, lineHasContent = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 34) { inQuotes = !inQuotes; lineHasContent = true; continue; }
    if (inQuotes) continue;
    if (c === 10) { if (lineHasContent) lines++; lineHasContent = false; continue; }
    if (c !== 13) lineHasContent = true;
  }
  if (lineHasContent) lines++;
  return Math.max(0, lines - 1);
}

// One CSV field: quoted only when it must be, so a plain table reads back unchanged.
export function csvField(value) {
  if (value === null || value === undefined) return "";
  const text = typeof value === "number" ? String(value) : String(value);
  return /[",\r\n]/.test(text) || /^\s|\s$/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

// ---------------------------------------------------------------- dates

export const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
export function dayNumber(date) {
  return Date.UTC(+date.slice(0, 4), +date.slice(5, 7) - 1, +date.slice(8, 10)) / 86400000;
}
export function dayLabel(day, withYear) {
  const d = new Date(day * 86400000);
  return `${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]}${withYear ? " " + d.getUTCFullYear() : ""}`;
}
export function dayIso(day) { return new Date(day * 86400000).toISOString().slice(0, 10); }

// Tick days for a time axis: daily to fortnightly for short records, whole months otherwise.
export function dateTicks(first, last, maxTicks) {
  const span = last - first;
  if (span <= 70) {
    const step = [1, 2, 7, 14].find((s) => span / s <= maxTicks) ?? 14;
    const ticks = [];
    for (let d = Math.ceil(first); d <= last; d += step) ticks.push({ day: d, label: dayLabel(d, false) });
    return ticks;
  }
  const start = new Date(first * 86400000);
  const months = [];  // first days of the months inside the range
  for (let m = start.getUTCMonth() + 1; ; m++) {
    const day = Date.UTC(start.getUTCFullYear(), m, 1) / 86400000;
    if (day > last) break;
    if (day >= first) months.push(day);
  }
  const stepMonths = [1, 2, 3, 6, 12, 24, 60].find((s) => months.length / s <= maxTicks) ?? 120;
  const ticks = [];
  for (const day of months) {
    const date = new Date(day * 86400000);
    const month = date.getUTCMonth(), year = date.getUTCFullYear();
    if ((year * 12 + month) % stepMonths !== 0) continue;
    const withYear = ticks.length === 0 || month === 0;
    ticks.push({ day, label: MONTHS[month] + (withYear ? " " + year : "") });
  }
  return ticks;
}

// ---------------------------------------------------------------- axes and paths

// A round step (1, 2, 2.5 or 5 times a power of ten) that splits 0..max into about `count` parts.
export function niceStep(max, count) {
  if (!(max > 0)) return 1;
  const raw = max / count;
  const magnitude = 10 ** Math.floor(Math.log10(raw));
  const norm = raw / magnitude;
  const step = norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 2.5 ? 2.5 : norm <= 5 ? 5 : 10;
  return step * magnitude;
}

// Decades covering [min, max] of positive values, for a log axis.
export function logDecades(min, max) {
  if (!(min > 0) || !(max > 0)) return [1, 10];
  let lo = Math.floor(Math.log10(min)), hi = Math.ceil(Math.log10(max));
  if (hi <= lo) hi = lo + 1;
  const out = [];
  for (let e = lo; e <= hi; e++) out.push(10 ** e);
  return out;
}

// A decade's label on a log axis: plain from 0.001 to 100,000, a power of ten beyond, so a
// tiny ratio reads 10⁻⁵ and not 0.0000.
const SUPERSCRIPT = { "-": "\u207b", 0: "\u2070", 1: "\u00b9", 2: "\u00b2", 3: "\u00b3", 4: "\u2074", 5: "\u2075", 6: "\u2076", 7: "\u2077", 8: "\u2078", 9: "\u2079" };
export function decadeLabel(v) {
  const e = Math.round(Math.log10(v));
  if (e >= -3 && e <= 5) return fmt(10 ** e, Math.max(0, -e));
  return "10" + String(e).split("").map((c) => SUPERSCRIPT[c]).join("");
}

// Index of the value in a sorted array nearest to `value`; the earlier one on a tie.
export function nearestIndex(sorted, value) {
  let lo = 0, hi = sorted.length - 1;
  if (hi < 0) return -1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (sorted[mid] < value) lo = mid + 1; else hi = mid;
  }
  if (lo > 0 && Math.abs(sorted[lo - 1] - value) <= Math.abs(sorted[lo] - value)) lo--;
  return lo;
}

// An SVG path through the points; a missing value or a gap of more than `maxStep` starts a new piece.
export function pathFor(xs, values, x, y, maxStep = 1) {
  let d = "", prev = null;
  for (let i = 0; i < xs.length; i++) {
    const v = values[i];
    if (!isNumber(v) || !isNumber(xs[i])) { prev = null; continue; }
    const px = x(xs[i]).toFixed(1), py = y(v).toFixed(1);
    d += prev !== null && xs[i] - prev <= maxStep ? `L${px} ${py}` : `M${px} ${py}L${px} ${py}`;
    prev = xs[i];
  }
  return d;
}

// ---------------------------------------------------------------- ordering

const COLLATOR = new Intl.Collator("en", { numeric: true, sensitivity: "base" });
// Well names in the order an engineer reads them: A-2 before A-12; exact ties fall back to code units.
export function naturalCompare(a, b) {
  const c = COLLATOR.compare(a, b);
  return c !== 0 ? c : a < b ? -1 : a > b ? 1 : 0;
}

function missing(v) { return v === null || v === undefined || (typeof v === "number" && !Number.isFinite(v)); }
// Compares two values of a column; null and missing sort last in either direction.
export function compareValues(va, vb, text, dir) {
  const na = missing(va), nb = missing(vb);
  if (na || nb) return na === nb ? 0 : na ? 1 : -1;
  if (text) return naturalCompare(String(va), String(vb)) * dir;
  return (va - vb) * dir;
}

// ---------------------------------------------------------------- rows of a result

// Members the analysis adds to each row; every other member is a column of the imported file.
export const COMPUTED_COLUMNS = new Set(["oil_volume_bbl", "water_volume_bbl", "gas_volume_mscf", "water_cut_pct",
  "gor_scf_stb", "net_oil_water_usd", "anomaly", "anomaly_score"]);

export function inputColumns(rows) {
  if (!Array.isArray(rows) || !rows.length) return [];
  return Object.keys(rows[0]).filter((k) => !COMPUTED_COLUMNS.has(k));
}

// The imported table again, from a result's rows: its columns in their order, one line a row.
export function rowsToCsv(rows) {
  const columns = inputColumns(rows);
  const lines = [columns.map(csvField).join(",")];
  for (const r of rows) lines.push(columns.map((c) => csvField(r[c])).join(","));
  return lines.join("\n") + "\n";
}

// Text columns of the file beyond date and well, each with its distinct values in natural order.
export function textColumns(rows, maxValues = 200) {
  const out = [];
  for (const c of inputColumns(rows)) {
    if (c === "date" || c === "well") continue;
    const values = new Set();
    let text = false;
    for (const r of rows) {
      const v = r[c];
      if (typeof v === "string") { text = true; if (v !== "") values.add(v); }
      if (values.size > maxValues) break;
    }
    if (text && values.size > 0 && values.size <= maxValues) out.push({ column: c, values: [...values].sort(naturalCompare) });
  }
  return out;
}

// Field volumes per date over the rows that pass `keep`, in date order.
export function dailyTotals(rows, keep = () => true) {
  const byDate = new Map();
  for (const r of rows) {
    if (!keep(r)) continue;
    let d = byDate.get(r.date);
    if (!d) { d = { date: r.date, oil: 0, water: 0, gas: 0, wells: 0 }; byDate.set(r.date, d); }
    d.oil += isNumber(r.oil_volume_bbl) ? r.oil_volume_bbl : 0;
    d.water += isNumber(r.water_volume_bbl) ? r.water_volume_bbl : 0;
    d.gas += isNumber(r.gas_volume_mscf) ? r.gas_volume_mscf : 0;
    d.wells++;
  }
  const out = [...byDate.values()].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  for (const d of out) {
    d.day = dayNumber(d.date);
    d.water_cut_pct = d.oil + d.water > 0 ? (100 * d.water) / (d.oil + d.water) : null;
  }
  return out;
}

// The latest day, the last 7 calendar days and the 7 before them, as mean volumes per day.
export function recentFigures(daily) {
  if (!daily.length) return null;
  const last = daily[daily.length - 1];
  const sum = (from, to) => {
    const s = { oil: 0, water: 0, gas: 0 };
    for (const d of daily) if (d.day >= from && d.day <= to) { s.oil += d.oil; s.water += d.water; s.gas += d.gas; }
    return { oil: s.oil / 7, water: s.water / 7, gas: s.gas / 7 };
  };
  const week = sum(last.day - 6, last.day);
  const before = daily[0].day <= last.day - 13 ? sum(last.day - 13, last.day - 7) : null;
  const change = (k) => (before && before[k] > 0 ? (100 * (week[k] - before[k])) / before[k] : null);
  return { latest: last, week, before, change: { oil: change("oil"), water: change("water"), gas: change("gas") } };
}

// ---------------------------------------------------------------- decline curves

// Nominal decline per year from an effective one (fraction per year), for the terminal rate.
export function nominalFromEffective(effective) { return effective > 0 && effective < 1 ? -Math.log(1 - effective) : 0; }
// Effective decline per year of an Arps curve with nominal initial decline `d` and exponent `b`.
export function effectiveDecline(d, b) {
  if (!isNumber(d) || !isNumber(b)) return null;
  return b === 0 ? 1 - Math.exp(-d) : 1 - (1 + b * d) ** (-1 / b);
}

// Arps rate at t years after the fit start; once the curve's own decline falls to `dmin`
// (nominal per year, 0 for none) it continues exponentially at that rate.
export function arpsRate(t, { qi, di, b, dmin = 0 }) {
  if (!(t >= 0) || !(qi > 0)) return null;
  if (!(di > 0)) return qi;
  if (!(b > 0)) return qi * Math.exp(-di * t);
  const hyper = (s) => qi / (1 + b * di * s) ** (1 / b);
  if (!(dmin > 0)) return hyper(t);
  const switchAt = Math.max(0, (di / dmin - 1) / (b * di));
  return t <= switchAt ? hyper(t) : hyper(switchAt) * Math.exp(-dmin * (t - switchAt));
}

// Points of the curve from `fromDay` until the rate falls to `limit` (or `maxYears` pass), with
// the cumulative oil along it, starting from `cumulative` on `fromDay`.
export function arpsCurve(params, fitStartDay, fromDay, limit, maxYears = 50, cumulative = 0) {
  const out = [];
  let cum = cumulative;
  const endDay = fromDay + maxYears * 365.25;
  for (let day = fromDay; day <= endDay; day++) {
    const q = arpsRate((day - fitStartDay) / 365.25, params);
    if (!isNumber(q)) continue;
    out.push({ day, q, cum });
    if (q <= limit) break;
    cum += q;
  }
  return out;
}

// ---------------------------------------------------------------- diagnostics

// Water-oil ratio per producing day and its derivative against days on production, both on
// a 7-day centred mean so that the derivative reads a trend, not day-to-day noise.
export function worDiagnostics(rows, span = 7) {
  const pts = [];
  let first = null;
  for (const r of rows) {
    const o = r.oil_volume_bbl, w = r.water_volume_bbl;
    if (!(o > 0) || !(w > 0)) continue;
    const day = dayNumber(r.date);
    if (first === null) first = day - 1;
    pts.push({ t: day - first, wor: w / o });
  }
  const half = Math.floor(span / 2);
  const smooth = pts.map((p, i) => {
    let s = 0, n = 0;
    for (let j = Math.max(0, i - half); j <= Math.min(pts.length - 1, i + half); j++) { s += pts[j].wor; n++; }
    return { t: p.t, wor: s / n };
  });
  return smooth.map((p, i) => {
    const a = smooth[Math.max(0, i - half)], c = smooth[Math.min(smooth.length - 1, i + half)];
    const slope = c.t > a.t ? (c.wor - a.wor) / (c.t - a.t) : null;
    return { t: p.t, wor: pts[i].wor, derivative: slope !== null && slope > 0 ? slope : null };
  });
}
