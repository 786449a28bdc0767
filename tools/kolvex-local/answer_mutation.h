#pragma once

#include "json_util.h"

#include <optional>
#include <string>
#include <vector>

namespace kolvex {

// Changes made to an answer after the handler did its work (the fault member `mutate`: one name
// or an array of names, applied in order; `value` goes with "item_id_custom"):
//   reverse_result          the `result` array in reverse order
//   drop_index              `index` removed from every result entry
//   drop_ok                 `ok` removed
//   item_id_float           every numeric `item_id` sent as a double (812 -> 812.0)
//   item_id_text            every numeric `item_id` sent as text (812 -> "812")
//   item_id_null            every result entry's `item_id` set to null
//   item_id_custom          every result entry's `item_id` set to `value`
//   result_under_responses  `result` moved under the key `responses`
// The answer's status stays as the handler gave it.
class AnswerMutation {
public:
    // Reads `mutate` (and `value`) of a fault description; an error text when they are malformed.
    static std::optional<std::string> read(const Json& description, std::optional<AnswerMutation>& mutation);

    void apply(Json& answer) const;

private:
    std::vector<std::string> m_steps;
    Json m_value;
};

} // namespace kolvex
