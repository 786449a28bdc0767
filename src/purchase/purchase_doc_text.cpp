/*
 * Builds the one-line text of a purchase document from a loosely shaped service entry. Each part
 * is read on its own, trying several field names in order, and comes back empty when none of them
 * is usable. The display text joins the parts that are not empty, starting with the base text,
 * which falls back to the document's ID and so is there even for an entry without fields.
 */
#include "purchase/purchase_doc_text.h"

#include "common/numbers.h"
#include "purchase/service_json.h"

#include <QDateTime>
#include <cmath>

namespace taldor {

namespace {

constexpr qsizetype NOTE_MAX_CHARACTERS = 40;
// Together with the three dots this makes exactly NOTE_MAX_CHARACTERS.
constexpr qsizetype NOTE_KEPT_CHARACTERS = 37;

const QString SEPARATOR = QStringLiteral(" • ");

// The first of `keys` whose value, as text, is not empty.
QString first_non_empty_text(const nlohmann::json& entry, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (const QString text = member_text(entry, key); !text.isEmpty()) {
            return text;
        }
    }
    return {};
}

// Local calendar date of whole seconds since the epoch; empty when it cannot be shown.
QString local_date_text(double seconds) {
    // Only dates of the years 1 to 9999 are shown.
    constexpr double FIRST_SECOND = -62135596800.0; // 0001-01-01 UTC
    constexpr double END_SECOND = 253402300800.0;   // 10000-01-01 UTC
    const double whole = std::trunc(seconds);
    // The range is checked before the cast below, since converting a NaN or a far too large double
    // to an integer is undefined.
    if (!std::isfinite(whole) || whole < FIRST_SECOND || whole >= END_SECOND) {
        return {};
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(whole), Qt::LocalTime);
    // The local offset can still push a moment at the edge out of range: the first second of year
    // 1 in UTC falls on the day before it in a zone west of UTC.
    if (!local.isValid() || local.date().year() < 1 || local.date().year() > 9999) {
        return {};
    }
    return local.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Cut to `NOTE_MAX_CHARACTERS` characters (code points, not UTF-16 units).
QString shortened_note(const QString& note) {
    // Counting and cutting in UCS-4 keeps a character outside the basic plane, two UTF-16 units,
    // from being split. A note of 40 characters stays whole; one of 41 becomes its first 37 and
    // "...".
    const QList<uint> characters = note.toUcs4();
    if (characters.size() <= NOTE_MAX_CHARACTERS) {
        return note;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                             NOTE_KEPT_CHARACTERS) +
           QStringLiteral("...");
}

} // namespace

QString purchase_doc_base_text(const nlohmann::json& entry, qint64 id) {
    QString base;
    if (const nlohmann::json* code = present_member(entry, "code")) {
        base = json_text(*code);
    }
    if (base.isEmpty()) {
        base = QString::number(id);
    }
    // Only a JSON number is taken as a date; a date given as text, or one out of range, leaves the
    // base without the bracketed day.
    if (const nlohmann::json* date = present_member(entry, "date"); date != nullptr && date->is_number()) {
        const QString day = local_date_text(date->get<double>());
        if (!day.isEmpty()) {
            base += QStringLiteral(" (") + day + QStringLiteral(")");
        }
    }
    return base;
}

QString purchase_doc_partner_text(const nlohmann::json& entry) {
    // A partner object without a name does not end the search; the flat fields of the entry are
    // tried next.
    if (const nlohmann::json* partner = present_member(entry, "partner"); partner && partner->is_object()) {
        const QString name = first_non_empty_text(*partner, {"name", "title"});
        if (!name.isEmpty()) {
            return name;
        }
    }
    return first_non_empty_text(entry, {"partner_name", "partnerTitle", "partner_title"});
}

QString purchase_doc_amount_text(const nlohmann::json& entry) {
    for (const char* key : {"amount", "total", "total_sum", "sum", "total_amount"}) {
        const nlohmann::json* value = present_member(entry, key);
        const std::optional<double> amount = value ? json_number(*value) : std::nullopt;
        // A value that is not a number passes the turn to the next key, but 0 is an amount and
        // ends the search, so a zero `amount` hides a filled `total`.
        if (!amount) {
            continue;
        }
        const double rounded = round_to_decimals(*amount, 0);
        // Rounding -0.4 can give negative zero, which equals 0.0 and is replaced by it, so that no
        // minus sign reaches the text.
        return QString::fromStdString(fixed_text(rounded == 0.0 ? 0.0 : rounded, 0));
    }
    return {};
}

QString purchase_doc_note_text(const nlohmann::json& entry) {
    // Trimming comes before shortening, so blanks around the note do not use up its 40 characters.
    return shortened_note(first_non_empty_text(entry, {"description", "note", "comment"}).trimmed());
}

QString purchase_doc_display_text(const nlohmann::json& entry, qint64 id) {
    // Code "A-17", partner "Nord" and amount 1499.6 without date or note give "A-17 • Nord •
    // 1500"; empty parts leave no doubled separator.
    QStringList parts{purchase_doc_base_text(entry, id)};
    for (const QString& part :
         {purchase_doc_partner_text(entry), purchase_doc_amount_text(entry), purchase_doc_note_text(entry)}) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(SEPARATOR);
}

} // namespace taldor
