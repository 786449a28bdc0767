/*
 * Turns a list of row positions into EAN-13 codes by sending them to the service in chunks and
 * sorting the answers into generated and failed rows. A ChunkRun holds the state of one chunk:
 * which key stands for which row, which keys are still to be sent and which rows have a verdict.
 * Its run sends the pending keys, take_answers reduces them to the ones worth a retry, and
 * fail_pending closes what is left. The chunks run one after the other and append to one shared
 * outcome, so a chunk that fails does not stop the next.
 */
#include "purchase/barcode_generation.h"

#include "purchase/service_json.h"
#include "service/api_client.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

namespace taldor {

namespace {

constexpr size_t STEPS_PER_BATCH = 50;
// The first send counts too, so 2 means one retry.
constexpr int ATTEMPTS_PER_CHUNK = 2;

const QString INVALID_BATCH_RESPONSE = QStringLiteral("Invalid batch response");

// Row 7 becomes "r7". Answers are matched to rows by this key and not by their position.
std::string step_key(int row) {
    return "r" + std::to_string(row);
}

nlohmann::ordered_json batch_steps(const std::vector<std::string>& keys) {
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const std::string& key : keys) {
        nlohmann::ordered_json step = nlohmann::ordered_json::object();
        step["key"] = key;
        step["path"] = "Barcode/GenerateEan13";
        step["payload"] = nlohmann::ordered_json::object();
        steps.push_back(std::move(step));
    }
    return steps;
}

// The step answers of a batch answer: its `result` when that is a sequence, else its
// `responses`; nullptr when there are none.
const nlohmann::json* step_answers(const nlohmann::json& answer) {
    for (const char* key : {"result", "responses"}) {
        const nlohmann::json* answers = present_member(answer, key);
        if (answers != nullptr && answers->is_array()) {
            // An empty `result` sequence ends the search with nullptr, and `responses` is not
            // looked at then.
            return answers->empty() ? nullptr : answers;
        }
    }
    return nullptr;
}

// A step's status: missing, null or empty text count as 0; none when it does not read as an integer.
std::optional<qint64> step_status(const nlohmann::json& step_answer) {
    const nlohmann::json* status = present_member(step_answer, "status");
    if (status == nullptr || (status->is_string() && status->get_ref<const std::string&>().empty())) {
        return 0;
    }
    return json_integer(*status);
}

// The generated code of a successful step answer, if it is one.
const nlohmann::json* generated_value(const nlohmann::json& step_answer, qint64 status) {
    // A missing status arrives here as 0 and counts as a failure, so the step can be retried.
    if (status == 0 || status >= 300) {
        return nullptr;
    }
    const nlohmann::json* response = present_member(step_answer, "response");
    if (response == nullptr) {
        return nullptr;
    }
    const nlohmann::json* ok = present_member(*response, "ok");
    // Only a JSON true counts; the text "true" or the number 1 does not.
    if (ok == nullptr || !ok->is_boolean() || !ok->get<bool>()) {
        return nullptr;
    }
    const nlohmann::json* result = present_member(*response, "result");
    // The pointer leads into the step answer, so it holds only while that answer lives.
    return result != nullptr && result->is_object() ? present_member(*result, "value") : nullptr;
}

// A generated code as text: a whole number as its digits (4600000000017, also when sent as
// 4600000000017.0), text as it is.
QString barcode_text(const nlohmann::json& value) {
    if (value.is_number()) {
        if (const std::optional<qint64> whole = json_integer(value)) {
            return QString::number(*whole);
        }
    }
    return json_text(value);
}

QString step_error(const nlohmann::json& step_answer) {
    const nlohmann::json* response = present_member(step_answer, "response");
    if (response != nullptr) {
        for (const char* key : {"error", "message"}) {
            const QString text = member_text(*response, key);
            if (!text.isEmpty()) {
                return text;
            }
        }
    }
    return QStringLiteral("Batch step failed");
}

// One chunk of at most 50 rows: its attempts and what they gave.
class ChunkRun {
public:
    ChunkRun(std::vector<int> rows, BarcodeGenerationOutcome& outcome) : m_outcome(outcome) {
        for (const int row : rows) {
            // The map keeps every row of the chunk for the whole run, since a late answer may name
            // a row that is no longer pending.
            m_rows_by_key.emplace(step_key(row), row);
            m_pending.push_back(step_key(row));
        }
    }

    void run(ApiClient& api) {
        for (int attempt = 0; attempt < ATTEMPTS_PER_CHUNK && !m_pending.empty(); ++attempt) {
            nlohmann::json answer;
            try {
                answer = api.batch(batch_steps(m_pending), false);
            } catch (const std::exception& error) {
                // A failed request is not repeated: the retry is for single steps that failed
                // inside a readable answer. Rows that already have a verdict keep it.
                fail_pending(QString::fromUtf8(error.what()));
                return;
            }
            const nlohmann::json* answers = step_answers(answer);
            if (answers == nullptr) {
                fail_pending(INVALID_BATCH_RESPONSE);
                return;
            }
            take_answers(*answers);
        }
        fail_pending(QStringLiteral("Failed after retry"));
    }

private:
    // Records codes and unreadable answers at once, and leaves in m_pending the sent steps that
    // were answered without a code, so that run can send them again.
    void take_answers(const nlohmann::json& answers) {
        const std::set<std::string> sent(m_pending.begin(), m_pending.end());
        std::set<std::string> answered;
        std::vector<std::string> again;
        bool unreadable = false;
        for (const nlohmann::json& step_answer : answers) {
            const std::optional<qint64> status =
                step_answer.is_object() ? step_status(step_answer) : std::optional<qint64>();
            const std::string key = step_answer.is_object()
                                        ? json_text(step_answer.value("key", nlohmann::json())).toStdString()
                                        : std::string();
            const auto known = m_rows_by_key.find(key);
            if (!status) {
                // An answer that cannot be read: its row (when it names one) failed; an answer
                // without a usable key may belong to any step that got no other answer.
                if (known != m_rows_by_key.end()) {
                    answered.insert(key);
                    record_failed(known->second, INVALID_BATCH_RESPONSE);
                } else {
                    unreadable = true;
                }
                continue;
            }
            // A failed step counts as answered too, so an unreadable neighbour does not take away
            // its retry.
            answered.insert(key);
            const nlohmann::json* value = generated_value(step_answer, *status);
            if (value != nullptr && known != m_rows_by_key.end()) {
                record_generated(known->second, barcode_text(*value));
            } else if (sent.count(key) != 0) {
                // A key answered twice without a code must be sent only once more.
                if (std::find(again.begin(), again.end(), key) == again.end()) {
                    again.push_back(key);
                }
            } else if (known != m_rows_by_key.end()) {
                // Reached for a row of this chunk that was not sent in this attempt; it gets no
                // further retry.
                record_failed(known->second, step_error(step_answer));
            }
        }
        // m_pending still holds the keys just sent, so this must come before it is replaced. With
        // r1, r2 and r3 sent, an answer for r1 and one without a key, r2 and r3 fail.
        if (unreadable) {
            for (const std::string& key : m_pending) {
                if (answered.count(key) == 0) {
                    record_failed(m_rows_by_key.at(key), INVALID_BATCH_RESPONSE);
                }
            }
        }
        // A step answered twice keeps its first verdict.
        std::erase_if(again, [this](const std::string& key) { return m_done.count(key) != 0; });
        m_pending = std::move(again);
    }

    void fail_pending(const QString& error) {
        for (const std::string& key : m_pending) {
            record_failed(m_rows_by_key.at(key), error);
        }
        m_pending.clear();
    }

    void record_generated(int row, const QString& barcode) {
        // The insert succeeds only for a row without a verdict, so the first verdict wins and
        // later ones are dropped.
        if (m_done.insert(step_key(row)).second) {
            m_outcome.generated.emplace_back(row, barcode);
        }
    }

    void record_failed(int row, const QString& error) {
        if (m_done.insert(step_key(row)).second) {
            m_outcome.failed.emplace_back(row, error);
        }
    }

    BarcodeGenerationOutcome& m_outcome;
    std::map<std::string, int> m_rows_by_key;
    std::vector<std::string> m_pending;
    // Keys of the rows already recorded, as generated or as failed.
    std::set<std::string> m_done;
};

} // namespace

BarcodeGenerationOutcome generate_barcodes(ApiClient& api, const std::vector<int>& rows_to_fill) {
    BarcodeGenerationOutcome outcome;
    for (size_t first = 0; first < rows_to_fill.size(); first += STEPS_PER_BATCH) {
        // For 120 rows the chunks are 0 to 49, 50 to 99 and 100 to 119.
        const size_t last = std::min(first + STEPS_PER_BATCH, rows_to_fill.size());
        ChunkRun chunk(std::vector<int>(rows_to_fill.begin() + static_cast<std::ptrdiff_t>(first),
                                        rows_to_fill.begin() + static_cast<std::ptrdiff_t>(last)),
                       outcome);
        chunk.run(api);
    }
    return outcome;
}

} // namespace taldor
