#include "app/workspace_routes.hpp"

#include "app/request_values.hpp"
#include "app/routes.hpp"
#include "app/store.hpp"
#include "core/analysis.hpp"
#include "core/document.hpp"
#include "core/errors.hpp"
#include "core/import_hints.hpp"
#include "core/table.hpp"
#include "core/text.hpp"

#include <limits>
#include <optional>
#include <string>

namespace app {
namespace {

constexpr int PROJECT_LIST_LIMIT = 100;          // as many as the history route lists
constexpr std::size_t SHOWN_VALUE_LENGTH = 120;  // code points of a refused value
constexpr const char* CUT_MARK = "\u2026";

// A refused value as the page shows it: long texts (a whole line, a runaway quoted field)
// are cut, with a mark saying so.
core::Json shown(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  std::string cut(core::first_code_points(*text, SHOWN_VALUE_LENGTH));
  if (cut.size() < text->size()) cut += CUT_MARK;
  return cut;
}

core::Json refusal_json(std::string_view message, const core::RecordPlace& place,
                        const std::vector<std::string>& hints) {
  core::Json reply = core::Json::object();
  reply["ok"] = false;
  reply["error"] = core::repair_utf8(message);  // as the error reply writes it
  reply["line"] = place.line ? core::Json(*place.line) : core::Json(nullptr);
  reply["well"] = shown(place.well);
  reply["column"] = shown(place.column);
  reply["value"] = shown(place.value);
  reply["hints"] = hints;
  return reply;
}

bool fits_int64(const core::Json& integer) {
  return !integer.is_number_unsigned() ||
         integer.get<std::uint64_t>() <=
             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

// A project id given in a JSON body: an integer, or text holding one, as in the query of
// GET /api/project.
std::int64_t body_project_id(const core::Json& body) {
  const core::Json& id = core::member(body, "id");
  if (id.is_number_integer() && fits_int64(id)) return id.get<std::int64_t>();
  const std::optional<std::int64_t> parsed =
      id.is_string() ? integer_from_text(id.get_ref<const std::string&>()) : std::nullopt;
  if (!parsed) throw core::ValueError(INVALID_PROJECT_ID);
  return *parsed;
}

void require_object(const core::Json& body, const char* what) {
  if (!body.is_object())
    throw core::TypeMismatch(std::string("The ") + what + " request must be a JSON object.");
}

// The stored text with its project_name set to `name`, written by the one JSON writer so
// that a renamed project loads exactly like a saved one.
std::string renamed_text(std::string_view text, const std::string& name) {
  core::Json document = core::read_json(text);
  if (!document.is_object()) throw core::TypeMismatch("The stored project is not a JSON object.");
  document["project_name"] = name;
  return core::write_json(document);
}

// The member reached through `keys`, one object after another; nullptr when one is absent.
const core::Json* path_of(const core::Json& document,
                          std::initializer_list<std::string_view> keys) {
  const core::Json* at = &document;
  for (const std::string_view key : keys) {
    at = at->is_object() ? core::find_member(*at, key) : nullptr;
    if (at == nullptr) return nullptr;
  }
  return at;
}

}  // namespace

ProjectSummary summary_of(const core::Json& document) {
  ProjectSummary summary;
  const core::Json* daily = path_of(document, {"daily"});
  if (daily != nullptr && daily->is_array() && !daily->empty()) {
    const auto date_of = [](const core::Json& day) -> std::optional<std::string> {
      const core::Json* date = path_of(day, {"date"});
      if (date == nullptr || !date->is_string()) return std::nullopt;
      return date->get<std::string>();
    };
    summary.first_date = date_of(daily->front());
    summary.last_date = date_of(daily->back());
  }
  const auto count = [&](std::string_view key) -> std::optional<std::int64_t> {
    const core::Json* value = path_of(document, {"totals", key});
    if (value == nullptr || !value->is_number_integer() || !fits_int64(*value)) return std::nullopt;
    return value->get<std::int64_t>();
  };
  summary.wells = count("well_count");
  summary.rows = count("record_count");
  return summary;
}

Reply current_route(const Context& context) {
  const ServerState& state = *context.state;
  core::Json reply = core::Json::object();
  reply["generation"] = state.generation;
  reply["project_name"] = nullptr;
  reply["rows"] = 0;
  reply["wells"] = 0;
  if (!state.result) return json_reply(reply);
  const core::Json& document = state.result->document;
  const core::Json* name = path_of(document, {"project_name"});
  if (name != nullptr && name->is_string()) reply["project_name"] = *name;
  if (const core::AnalysisResult* typed = state.typed()) {  // its document holds no rows
    reply["rows"] = typed->table.size();
    reply["wells"] = typed->wells.size();
    return json_reply(reply);
  }
  for (const char* key : {"rows", "wells"}) {
    const core::Json* list = path_of(document, {key});
    if (list != nullptr && list->is_array()) reply[key] = list->size();
  }
  return json_reply(reply);
}

Reply check_route(const Context&, const core::Json& body) {
  require_object(body, "check");
  std::string_view csv;
  bool importing = false;  // only the import's refusals get hints
  try {
    const AnalysisInput input = analysis_input(body);
    csv = input.csv;
    importing = true;
    core::ProductionTable table = core::load_csv(csv);
    importing = false;
    const std::size_t rows = table.size();
    // As the analysis route analyses it, so the check answers what that route would.
    const core::AnalysisResult result = core::analyze_imported(std::move(table), input.settings);
    // The analysis route's reply is refused when the finished document holds a non-finite
    // real; writing the document here finds that too.
    core::check_writable(result);
    return json_reply(core::Json{{"ok", true}, {"rows", rows}, {"wells", result.wells.size()}});
  } catch (const core::ImportError& error) {
    return json_reply(refusal_json(error.what(), error.place(),
                                   core::import_hints(csv, error.what(), error.place())));
  } catch (const core::InputError& error) {
    return json_reply(refusal_json(
        error.what(), {},
        importing ? core::import_hints(csv, error.what(), {}) : std::vector<std::string>{}));
  }
}

Reply projects_route(const Context& context) {
  core::Json list = core::Json::array();
  const auto optional = [](const auto& value) {
    return value ? core::Json(*value) : core::Json(nullptr);
  };
  for (const ProjectListing& listing :
       list_project_summaries(context.data_dir, PROJECT_LIST_LIMIT)) {
    const ProjectSummary& summary = listing.summary;
    list.push_back({{"id", listing.entry.id},
                    {"name", listing.entry.name},
                    {"saved_at", listing.entry.created},
                    {"first_date", optional(summary.first_date)},
                    {"last_date", optional(summary.last_date)},
                    {"wells", optional(summary.wells)},
                    {"rows", optional(summary.rows)}});
  }
  return json_reply(core::Json{{"projects", std::move(list)}});
}

Reply rename_project_route(const Context& context, const core::Json& body) {
  require_object(body, "rename");
  const std::int64_t id = body_project_id(body);
  const std::string name(core::first_code_points(
      core::text_of(core::member(body, "name"), "'name'"), PROJECT_NAME_LENGTH));
  const bool renamed = rename_project(
      context.data_dir, id, name, [&](std::string_view text) { return renamed_text(text, name); });
  if (!renamed) throw core::ValueError(PROJECT_NOT_FOUND);
  return json_reply(core::Json{{"id", id}, {"name", name}});
}

Reply delete_project_route(const Context& context, const core::Json& body) {
  require_object(body, "delete");
  const std::int64_t id = body_project_id(body);
  if (!delete_project(context.data_dir, id)) throw core::ValueError(PROJECT_NOT_FOUND);
  return json_reply(core::Json{{"deleted", id}});
}

}  // namespace app
