#include "app/routes.hpp"

#include "app/decline_route.hpp"
#include "app/exceptions_route.hpp"
#include "app/file.hpp"
#include "app/request_values.hpp"
#include "app/store.hpp"
#include "app/workspace_routes.hpp"
#include "core/analysis.hpp"
#include "core/demo.hpp"
#include "core/document.hpp"
#include "core/errors.hpp"
#include "core/scenario.hpp"
#include "core/settings.hpp"
#include "core/table.hpp"
#include "core/text.hpp"
#include "reports/chart.hpp"
#include "reports/docx.hpp"
#include "reports/pdf.hpp"
#include "reports/xlsx.hpp"

#include <array>
#include <stdexcept>
#include <type_traits>

namespace app {
namespace {

constexpr const char* RUN_AN_ANALYSIS_FIRST = "Run an analysis first.";
constexpr const char* RUN_ANALYSIS_FIRST = "Run analysis first.";  // the chart route's wording
constexpr const char* UNTITLED_PROJECT = "Untitled project";
constexpr const char* DEMO_PROVENANCE = "Synthetic demonstration data";
constexpr const char* USER_PROVENANCE = "User imported data";
constexpr const char* DOWNLOAD_STEM = "Kelvaro-Production-Report.";
constexpr int HISTORY_LIMIT = 100;

struct ExportKind {
  std::string_view kind;
  std::string (*writer)(const CurrentResult&);
  const char* content_type;
  bool needs_room = false;  // large enough that the kept result text is dropped first
};

// The reports read the document; the workbook's row sheet reads the typed rows when there are.
constexpr std::array<ExportKind, 3> EXPORT_KINDS = {{
    {"pdf", [](const CurrentResult& r) { return reports::export_pdf(r.document); },
     "application/pdf"},
    {"docx", [](const CurrentResult& r) { return reports::export_docx(r.document); },
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx",
     [](const CurrentResult& r) {
       return reports::export_xlsx(r.document, r.typed ? &*r.typed : nullptr);
     },
     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", true},
}};

CurrentResult& current_result(const Context& context, const char* message) {
  if (!context.state->result) throw core::ValueError(message);
  return *context.state->result;
}

// The whole result as the reply; the text is written here, so a refusal (ValueError) is
// raised before anything is sent.
Reply result_reply(CurrentResult& result) {
  return {.status = 200, .body = {}, .download = {}, .shared_body = result_text(result)};
}

// Text names are taken as given; any other value is named by its JSON text (42, true,
// null, [1, 2]), which the JSON writer refuses for a non-finite number.
std::string project_name_of(const core::Json& body) {
  const core::Json* name = core::find_member(body, "name");
  if (name == nullptr) return UNTITLED_PROJECT;
  const std::string text = name->is_string() ? name->get<std::string>() : core::write_json(*name);
  return std::string(core::first_code_points(text, PROJECT_NAME_LENGTH));
}

const char* kind_name(const core::Json& value) {
  if (value.is_null()) return "null";
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  return "this kind of value";
}

// One scenario input as a real: numbers as they are, booleans as 1 and 0, number text read.
double scenario_input(const core::Json& body, std::string_view key) {
  const core::Json& value = core::member(body, key);
  const std::string quoted = "'" + std::string(key) + "'";
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (!value.is_string())
    throw core::TypeMismatch(quoted + " must be a number, not " + kind_name(value) + ".");
  const std::optional<double> real = real_from_text(value.get_ref<const std::string&>());
  if (!real) throw core::ValueError(quoted + " must be a number.");
  return *real;
}

// The query's `id` as an integer, checked before the store is opened.
std::int64_t project_id(const Query& query) {
  const std::optional<std::string> text = first_value(query, "id");
  if (!text) throw core::MissingKey("id");
  const std::optional<std::int64_t> id = integer_from_text(*text);
  if (!id) throw core::ValueError(INVALID_PROJECT_ID);
  return *id;
}

Reply bytes_reply(std::string body, std::string content_type, std::string download = {}) {
  return {.status = 200,
          .content_type = std::move(content_type),
          .body = std::move(body),
          .download = std::move(download)};
}

// Calls a route with the part of the request that its signature takes, so each table
// entry is one line whatever the route reads.
template <auto route>
Reply serve(const Context& context, const Request& request) {
  using Signature = decltype(route);
  if constexpr (std::is_same_v<Signature, Reply (*)(const Context&)>)
    return route(context);
  else if constexpr (std::is_same_v<Signature, Reply (*)(const Context&, const Query&)>)
    return route(context, request.query);
  else if constexpr (std::is_same_v<Signature, Reply (*)(const Context&, std::string_view)>)
    return route(context, request.path);
  else
    return route(context, request.body);
}

constexpr Route ROUTES[] = {
    {"GET", "/api/logo", serve<logo_route>},
    {"GET", "/api/demo", serve<demo_route>},
    {"GET", "/api/history", serve<history_route>},
    {"GET", "/api/project", serve<project_route>},
    {"GET", "/api/export/", serve<export_route>},
    {"GET", "/api/chart", serve<chart_route>},
    {"GET", "/api/store", serve<store_route>},
    {"GET", "/api/exceptions", serve<exceptions_route>},
    {"GET", "/api/decline", serve<decline_route>},
    {"POST", "/api/analyze", serve<analyze_route>},
    {"POST", "/api/save", serve<save_route>},
    {"POST", "/api/scenario", serve<scenario_route>},
    {"GET", "/api/current", serve<current_route>},
    {"POST", "/api/check", serve<check_route>},
    {"GET", "/api/projects", serve<projects_route>},
    {"POST", "/api/project/rename", serve<rename_project_route>},
    {"POST", "/api/project/delete", serve<delete_project_route>},
};

}  // namespace

const Route* find_route(std::string_view method, std::string_view path) {
  for (const Route& route : ROUTES) {
    if (route.method != method) continue;
    const bool below = route.path.ends_with('/') && path.starts_with(route.path);
    if (path == route.path || below) return &route;
  }
  return nullptr;
}

Reply logo_route(const Context& context) {
  return bytes_reply(read_whole_file(context.resource_dir / "assets" / "kelvaro-logo.jpg"),
                     "image/jpeg");
}

Reply demo_route(const Context&) { return json_reply(core::Json{{"csv", core::demo_csv()}}); }

Reply history_route(const Context& context) {
  core::Json list = core::Json::array();
  for (const ProjectEntry& entry : list_projects(context.data_dir, HISTORY_LIMIT))
    list.push_back({{"id", entry.id}, {"name", entry.name}, {"created", entry.created}});
  return json_reply(list);
}

Reply project_route(const Context& context, const Query& query) {
  const std::int64_t id = project_id(query);
  context.state->release_text();
  std::optional<StoredResult> stored = load_result(context.data_dir, id);
  if (!stored) throw core::ValueError(PROJECT_NOT_FOUND);
  // A typed current result always has its origin: without one, saving must fail as it does
  // on the document.
  if (stored->typed && stored->typed->origin) {
    CurrentResult current = current_of(std::move(*stored->typed));
    // The stored text is the writer's own: it is kept as the result's text.
    current.text = std::make_shared<const std::string>(std::move(stored->text));
    context.state->replace_result(std::move(current));
    return result_reply(*context.state->result);
  }
  // Any other text is read as a document; a failed read leaves the result as it was.
  core::Json document;
  try {
    document = core::read_json(stored->text);
  } catch (const core::ValueError&) {
    // In a damaged store the text is taken to be damaged too, and the project is named.
    if (store_damage(context.data_dir))
      throw core::ValueError(damaged_project(context.data_dir, id));
    throw;
  }
  stored->text = std::string();
  std::optional<core::AnalysisResult> typed = core::result_from_json(document);
  if (typed && typed->origin) {
    context.state->replace_result(current_of(std::move(*typed)));
  } else {
    context.state->replace_result(
        CurrentResult{.typed = std::nullopt, .document = std::move(document)});
  }
  return result_reply(*context.state->result);
}

Reply store_route(const Context& context) {
  const std::optional<std::string> damage = store_damage(context.data_dir);
  return json_reply(core::Json{{"file", store_path(context.data_dir).string()},
                               {"damaged", damage.has_value()},
                               {"message", damage ? core::Json(*damage) : core::Json()}});
}

Reply save_route(const Context& context, const core::Json&) {
  CurrentResult& result = current_result(context, RUN_AN_ANALYSIS_FIRST);
  const std::string& name =
      result.typed ? result.typed->origin.value().project_name
                   : core::text_of(core::member(result.document, "project_name"), "'project_name'");
  // Refuses non-finite reals: nothing stored.
  const std::shared_ptr<const std::string> text = result_text(result);
  const std::int64_t id = save_project(context.data_dir, name, *text);
  try {
    keep_summary(context.data_dir, id, summary_of(result.document));
  } catch (const std::exception&) {
    // The project is saved; the project list summarises it the next time instead.
  }
  return json_reply(core::Json{{"saved", true}, {"id", id}});
}

Reply export_route(const Context& context, std::string_view path) {
  const CurrentResult& result = current_result(context, RUN_AN_ANALYSIS_FIRST);
  const std::string_view kind = path.substr(path.rfind('/') + 1);  // npos + 1 is the whole path
  for (const ExportKind& entry : EXPORT_KINDS) {
    if (entry.kind != kind) continue;
    if (entry.needs_room) context.state->release_text();
    return bytes_reply(entry.writer(result), entry.content_type, DOWNLOAD_STEM + std::string(kind));
  }
  throw core::MissingKey(kind);
}

Reply chart_route(const Context& context, const Query& query) {
  const core::Json& result = current_result(context, RUN_ANALYSIS_FIRST).document;
  const std::string kind = first_value(query, "kind").value_or("rates");
  return bytes_reply(reports::chart(result, kind), "image/png");
}

AnalysisInput analysis_input(const core::Json& body) {
  const core::Json* settings_member = core::find_member(body, "settings");
  AnalysisInput input{.settings = core::settings_from_json(settings_member ? *settings_member
                                                                           : core::Json::object())};
  // The CSV text where the body holds it: a full-size table is megabytes.
  const core::Json& csv = core::member(body, "csv");
  if (!csv.is_null()) input.csv = core::text_of(csv, "'csv'");
  return input;
}

Reply analyze_route(const Context& context, const core::Json& body) {
  if (!body.is_object()) throw std::runtime_error("the analysis request must be a JSON object");
  context.state->release_text();
  const AnalysisInput input = analysis_input(body);
  core::AnalysisResult result = core::analyze_imported(core::load_csv(input.csv), input.settings);

  const core::Json* demo = core::find_member(body, "demo");
  const bool is_demo = demo != nullptr && is_truthy(*demo);
  result.origin = core::Origin{.provenance = is_demo ? DEMO_PROVENANCE : USER_PROVENANCE,
                               .project_name = project_name_of(body)};
  // Held even if the writer then refuses it: charts and exports still work on it.
  context.state->replace_result(current_of(std::move(result)));
  return result_reply(*context.state->result);
}

Reply scenario_route(const Context& context, const core::Json& body) {
  const core::Json& result = current_result(context, RUN_AN_ANALYSIS_FIRST).document;
  if (!body.is_object()) throw core::TypeMismatch("The scenario request must be a JSON object.");
  const double uptime = scenario_input(body, "uptime");
  const double oil = scenario_input(body, "oil");
  const double water = scenario_input(body, "water");
  return json_reply(core::scenario_json(core::scenario(result, uptime, oil, water)));
}

}  // namespace app
