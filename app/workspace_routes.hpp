// app/workspace_routes.hpp — routes that let the page keep its bearings: which result is
// current, where a file would be refused before it is analysed, and the saved projects
// listed with their period, renamed and deleted.
#pragma once
#include "app/http.hpp"
#include "core/json.hpp"

namespace app {

struct Context;
struct ProjectSummary;

// The period and size of a result document as the project list shows them: the dates of
// its first and last daily totals and its totals' well and record counts, each absent
// when the document does not hold it in that form.
ProjectSummary summary_of(const core::Json& document);

// GET /api/current: {"generation", "project_name", "rows", "wells"} of the current result;
// generation 0, null and zeros when there is none.
Reply current_route(const Context& context);

// POST /api/check, with the body of POST /api/analyze: {"ok": true, "rows", "wells"} when
// the analysis would accept it, otherwise {"ok": false, "error", "line", "well", "column",
// "value", "hints"} with the analysis's own sentence. Never changes the current result.
Reply check_route(const Context& context, const core::Json& body);

// GET /api/projects: the newest 100 projects with their period, well and row counts.
Reply projects_route(const Context& context);

// POST /api/project/rename {"id", "name"} and POST /api/project/delete {"id"}.
Reply rename_project_route(const Context& context, const core::Json& body);
Reply delete_project_route(const Context& context, const core::Json& body);

}  // namespace app
