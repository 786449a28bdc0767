/*
 * Turns the `mutate` member of a fault description into a checked list of step names and later
 * replays that list on a finished JSON answer. Reading rejects unknown names up front, so applying
 * has no error path: a step that does not find the shape it needs leaves the answer as it is.
 * Steps run in the given order, each on the outcome of the one before.
 */
#include "answer_mutation.h"

#include <algorithm>
#include <array>
#include <functional>

namespace kolvex {

namespace {

// Calls `change` on every object entry of the answer's `result` array.
void for_each_result_entry(Json& answer, const std::function<void(Json&)>& change) {
    // The contains() test has to come before operator[], which on a non-const object would insert
    // a null `result`.
    if (!answer.is_object() || !answer.contains("result") || !answer["result"].is_array()) {
        return;
    }
    for (Json& entry : answer["result"]) {
        if (entry.is_object()) {
            change(entry);
        }
    }
}

void apply_step(const std::string& step, const Json& value, Json& answer) {
    if (step == "reverse_result") {
        if (answer.is_object() && answer.contains("result") && answer["result"].is_array()) {
            Json& result = answer["result"];
            std::reverse(result.begin(), result.end());
        }
    } else if (step == "drop_index") {
        for_each_result_entry(answer, [](Json& entry) { entry.erase("index"); });
    } else if (step == "drop_ok") {
        if (answer.is_object()) {
            answer.erase("ok");
        }
    } else if (step == "item_id_float") {
        for_each_result_entry(answer, [](Json& entry) {
            if (entry.contains("item_id") && entry["item_id"].is_number()) {
                entry["item_id"] = entry["item_id"].get<double>();
            }
        });
    } else if (step == "item_id_text") {
        for_each_result_entry(answer, [](Json& entry) {
            if (entry.contains("item_id") && entry["item_id"].is_number()) {
                // dump() writes the number as JSON shows it, so after item_id_float the text is
                // "812.0", not "812".
                entry["item_id"] = entry["item_id"].dump();
            }
        });
    } else if (step == "item_id_null") {
        for_each_result_entry(answer, [](Json& entry) { entry["item_id"] = nullptr; });
    } else if (step == "item_id_custom") {
        for_each_result_entry(answer, [&value](Json& entry) { entry["item_id"] = value; });
    } else if (step == "result_under_responses") {
        // Later steps that look for `result` no longer find it, so this one belongs at the end of
        // a list.
        if (answer.is_object() && answer.contains("result")) {
            Json result = std::move(answer["result"]);
            answer.erase("result");
            answer["responses"] = std::move(result);
        }
    }
}

// Must name the same steps as the branches of apply_step: a name found only here would be accepted
// and then do nothing.
bool is_known(const std::string& step) {
    static const std::array<const char*, 8> KNOWN = {
        "reverse_result", "drop_index",   "drop_ok",        "item_id_float",
        "item_id_text",   "item_id_null", "item_id_custom", "result_under_responses"};
    return std::any_of(KNOWN.begin(), KNOWN.end(), [&step](const char* name) { return step == name; });
}

} // namespace

std::optional<std::string> AnswerMutation::read(const Json& description,
                                                std::optional<AnswerMutation>& mutation) {
    // Cleared first, so a caller who gets an error text never keeps an earlier mutation.
    mutation.reset();
    if (!description.contains("mutate")) {
        return std::nullopt;
    }
    const Json& mutate = description["mutate"];
    // A single name becomes a one-element array, so both spellings go through the same loop.
    const Json steps = mutate.is_array() ? mutate : Json::array({mutate});
    AnswerMutation read;
    for (const Json& step : steps) {
        if (!step.is_string() || !is_known(step.get<std::string>())) {
            return "Unknown mutate: " + step.dump();
        }
        read.m_steps.push_back(step.get<std::string>());
    }
    if (read.m_steps.empty()) {
        return "mutate needs at least one name";
    }
    const bool custom =
        std::find(read.m_steps.begin(), read.m_steps.end(), "item_id_custom") != read.m_steps.end();
    if (custom && !description.contains("value")) {
        return "mutate item_id_custom needs a value";
    }
    read.m_value = description.value("value", Json());
    mutation = std::move(read);
    return std::nullopt;
}

void AnswerMutation::apply(Json& answer) const {
    for (const std::string& step : m_steps) {
        apply_step(step, m_value, answer);
    }
}

} // namespace kolvex
