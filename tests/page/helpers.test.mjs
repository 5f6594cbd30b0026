// The page's pure helpers, imported from the page sources as they are.
// Usage: node --test tests/page/helpers.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  countCsvRows, csvField, dateTicks, dayNumber, dayIso, niceStep, logDecades, decadeLabel, nearestIndex, pathFor,
  naturalCompare, compareValues, fmt, fmtSigned, realJson, rowsToCsv, textColumns, inputColumns,
  dailyTotals, recentFigures, arpsRate, arpsCurve, nominalFromEffective, effectiveDecline, worDiagnostics,
} from "../../resources/page/helpers.mjs";

test("CSV data rows: blank lines, CRLF, quoted line breaks and a missing final newline", () => {
  const cases = [
    ["", 0],
    ["date,well\n", 0],
    ["date,well\n2026-01-01,A\n", 1],
    ["date,well\r\n2026-01-01,A\r\n2026-01-02,A", 2],
    ["date,well\n\n2026-01-01,A\n\r\n\n2026-01-02,A\n\n", 2],
    ['date,well,note\n2026-01-01,A,"two\nlines"\n2026-01-02,A,"a ""quoted"" word"\n', 2],
    ['date,well\n"",\n', 1],  // a line with only an empty quoted field still counts
  ];
  for (const [text, rows] of cases) assert.equal(countCsvRows(text), rows, JSON.stringify(text));
});

test("CSV fields are quoted only when they must be and read back by the row counter", () => {
  assert.equal(csvField("KL-101"), "KL-101");
  assert.equal(csvField(12.5), "12.5");
  assert.equal(csvField(null), "");
  assert.equal(csvField('say "hi", twice'), '"say ""hi"", twice"');
  assert.equal(csvField(" padded"), '" padded"');
  const text = "well,note\n" + ["A", csvField("line\nbreak")].join(",") + "\n";
  assert.equal(countCsvRows(text), 1);
});

test("nice steps are 1, 2, 2.5 or 5 times a power of ten and cover the range in about n parts", () => {
  const cases = [[0, 4, 1], [-3, 4, 1], [NaN, 4, 1], [10, 4, 2.5], [100, 4, 25], [0.9, 4, 0.25], [1234, 4, 500], [7, 2, 5], [1, 4, 0.25]];
  for (const [max, count, step] of cases) assert.equal(niceStep(max, count), step, `${max}/${count}`);
});

test("log decades cover the values", () => {
  assert.deepEqual(logDecades(3, 450), [1, 10, 100, 1000]);
  assert.deepEqual(logDecades(10, 10), [10, 100]);
  assert.deepEqual(logDecades(0, 5), [1, 10]);
});

test("decade labels are plain near one and powers of ten far from it", () => {
  const labels = [1e-6, 1e-4, 1e-3, 0.1, 1, 1000, 1e5, 1e6].map(decadeLabel);
  assert.deepEqual(labels, ["10\u207b\u2076", "10\u207b\u2074", "0.001", "0.1", "1", "1,000", "100,000", "10\u2076"]);
});

test("date ticks: short records by day or week, long ones on month starts with the year shown once", () => {
  const d = (iso) => dayNumber(iso);
  const week = dateTicks(d("2026-01-01") - 0.5, d("2026-01-31") + 0.5, 5);
  assert.ok(week.length <= 5 && week.length >= 3, JSON.stringify(week));
  assert.ok(week.every((t, i) => i === 0 || t.day - week[i - 1].day === 7));
  const year = dateTicks(d("2025-12-20"), d("2027-01-10"), 14);
  assert.deepEqual(year.map((t) => t.label).slice(0, 3), ["Jan 2026", "Feb", "Mar"]);
  assert.equal(year.at(-1).label, "Jan 2027");
  assert.ok(year.every((t) => dayIso(t.day).endsWith("-01")));
  const long = dateTicks(d("2020-01-15"), d("2026-06-01"), 6);
  assert.ok(long.length <= 6, JSON.stringify(long));
});

test("day numbers round-trip through ISO dates across leap days", () => {
  for (const iso of ["2024-02-28", "2024-02-29", "2024-03-01", "1999-12-31"]) assert.equal(dayIso(dayNumber(iso)), iso);
  assert.equal(dayNumber("2024-03-01") - dayNumber("2024-02-28"), 2);
});

test("nearest index picks the closer neighbour, the earlier one on a tie", () => {
  const xs = [1, 3, 7, 8];
  const cases = [[-5, 0], [1, 0], [2, 0], [2.1, 1], [5, 1], [5.1, 2], [7.6, 3], [99, 3]];
  for (const [v, i] of cases) assert.equal(nearestIndex(xs, v), i, String(v));
  assert.equal(nearestIndex([], 1), -1);
});

test("paths break at missing values and at gaps in days", () => {
  const id = (v) => v;
  assert.equal(pathFor([1, 2, 3], [5, 6, 7], id, id), "M1.0 5.0L1.0 5.0L2.0 6.0L3.0 7.0");
  assert.equal(pathFor([1, 2, 4], [5, null, 7], id, id), "M1.0 5.0L1.0 5.0M4.0 7.0L4.0 7.0");
  assert.equal(pathFor([1, 3], [5, 7], id, id, 5), "M1.0 5.0L1.0 5.0L3.0 7.0");
});

test("wells sort naturally, and missing values sort last both ways", () => {
  const wells = ["A-12", "A-2", "b-1", "A-1", "A-02"];
  assert.deepEqual(wells.slice().sort(naturalCompare), ["A-1", "A-02", "A-2", "A-12", "b-1"]);
  const values = [3, null, 1, NaN, 2];
  assert.deepEqual(values.slice().sort((a, b) => compareValues(a, b, false, 1)).slice(0, 3), [1, 2, 3]);
  assert.deepEqual(values.slice().sort((a, b) => compareValues(a, b, false, -1)).slice(0, 3), [3, 2, 1]);
  assert.equal(compareValues("KL-9", "KL-10", true, -1) > 0, true);
});

test("numbers show with separators and a true minus; reals keep their point", () => {
  assert.equal(fmt(-1234.5, 1), "\u22121,234.5");
  assert.equal(fmt(null), "—");
  assert.equal(fmtSigned(0.0004, 2), "0.00");
  assert.equal(fmtSigned(-2, 0), "\u22122");
  assert.equal(realJson(65), "65.0");
  assert.equal(realJson(0.05), "0.05");
  assert.equal(realJson(1e21), "1e+21");
});

test("a result's rows give back the imported table: its columns, quoting and extra text columns", () => {
  const rows = [
    { date: "2026-01-01", well: "A-1", oil_bpd: 10.5, water_bpd: 2, gas_mscfd: 8, uptime_hours: 24, field: "North, block 2", oil_volume_bbl: 10.5, anomaly: false, anomaly_score: 0.1 },
    { date: "2026-01-02", well: "A-1", oil_bpd: 11, water_bpd: 2, gas_mscfd: 8, uptime_hours: 12, field: "South", oil_volume_bbl: 5.5, anomaly: true, anomaly_score: 0.7 },
  ];
  assert.equal(rowsToCsv(rows), 'date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours,field\n2026-01-01,A-1,10.5,2,8,24,"North, block 2"\n2026-01-02,A-1,11,2,8,12,South\n');
  assert.deepEqual(textColumns(rows), [{ column: "field", values: ["North, block 2", "South"] }]);
  assert.deepEqual(inputColumns([]), []);
});

test("daily totals and the last 7 days against the 7 before", () => {
  const rows = [];
  for (let i = 0; i < 14; i++) {
    const date = dayIso(dayNumber("2026-03-01") + i);
    rows.push({ date, well: "A", oil_volume_bbl: i < 7 ? 100 : 80, water_volume_bbl: 20, gas_volume_mscf: 5 });
    rows.push({ date, well: "B", oil_volume_bbl: 0, water_volume_bbl: 0, gas_volume_mscf: 0 });
  }
  const daily = dailyTotals(rows);
  assert.equal(daily.length, 14);
  assert.equal(daily[0].wells, 2);
  assert.equal(daily[13].water_cut_pct, 20);
  const onlyB = dailyTotals(rows, (r) => r.well === "B");
  assert.equal(onlyB[0].water_cut_pct, null);
  const f = recentFigures(daily);
  assert.equal(f.latest.date, "2026-03-14");
  assert.equal(f.week.oil, 80);
  assert.equal(f.before.oil, 100);
  assert.equal(f.change.oil, -20);
  assert.equal(recentFigures(daily.slice(5)).before, null, "fewer than 14 days: no previous week");
});

test("Arps rates: exponential, hyperbolic, the switch to the terminal decline, and the curve to the limit", () => {
  const near = (a, b, tol = 1e-9) => assert.ok(Math.abs(a - b) <= tol * Math.max(1, Math.abs(b)), `${a} vs ${b}`);
  near(arpsRate(1, { qi: 1000, di: 0.5, b: 0 }), 1000 * Math.exp(-0.5));
  near(arpsRate(2, { qi: 1000, di: 0.5, b: 1 }), 500);
  // b = 1, di = 1, dmin = 0.1: the decline 1/(1+t) reaches 0.1 at t = 9, then it is exponential.
  const p = { qi: 100, di: 1, b: 1, dmin: 0.1 };
  near(arpsRate(9, p), 10);
  near(arpsRate(19, p), 10 * Math.exp(-1));
  assert.ok(arpsRate(19, p) < arpsRate(19, { ...p, dmin: 0 }), "the terminal decline cuts the tail");
  assert.equal(arpsRate(-1, p), null);
  near(nominalFromEffective(0.06), -Math.log(0.94));
  near(effectiveDecline(-Math.log(0.94), 0), 0.06);
  const curve = arpsCurve({ qi: 100, di: 365.25 * 0.01, b: 0 }, 0, 0, 50, 50, 1000);
  assert.ok(curve.at(-1).q <= 50 && curve.at(-2).q > 50);
  near(curve.at(-1).day, Math.ceil(Math.log(2) / 0.01));
  assert.ok(curve.at(-1).cum > 1000 + 50 * curve.at(-1).day);
});

test("WOR diagnostics: days on production from the first producing day, derivative of a rising ratio", () => {
  const rows = [];
  for (let i = 0; i < 40; i++) rows.push({ date: dayIso(dayNumber("2026-01-01") + i), oil_volume_bbl: i === 5 ? 0 : 100, water_volume_bbl: 10 + i });
  const d = worDiagnostics(rows);
  assert.equal(d.length, 39, "a day without oil has no ratio");
  assert.equal(d[0].t, 1);
  assert.ok(Math.abs(d[20].derivative - 0.01) < 1e-9, String(d[20].derivative));
});
