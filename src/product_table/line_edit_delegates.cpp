/*
 * Provides the line-edit cell editors of the grid, from plain text to numbers and digit-only
 * codes. The base delegate builds the editor from its settings, loads the cell's edit-role value
 * and commits the text; the numeric one replaces loading and committing to convert between text
 * and number. The Return-reporting delegates keep both steps and add a callback that gets the cell
 * and its text. Delegates hold settings only, and the text being edited lives in the editor
 * widget.
 */
#include "line_edit_delegates.h"

#include "common/numbers.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace taldor {

namespace {

// Restricts typing to the pattern, but accepts the text the editor was loaded with even when
// it does not fit (a value imported from a file), so Return and Tab still commit it.
class TypingValidator final : public QRegularExpressionValidator {
public:
    TypingValidator(const QString& pattern, QObject* parent)
        : QRegularExpressionValidator(QRegularExpression(pattern), parent) {}

    void set_loaded_text(const QString& text) { m_loaded_text = text; }

    // If a code cell was loaded with "AB-1", that exact text is accepted although the pattern
    // wants digits. As soon as the text differs, the pattern alone decides.
    State validate(QString& input, int& pos) const override {
        const State state = QRegularExpressionValidator::validate(input, pos);
        if (state != Acceptable && input == m_loaded_text) {
            return Acceptable;
        }
        return state;
    }

private:
    QString m_loaded_text;
};

} // namespace

LineEditDelegate::LineEditDelegate(QObject* parent, LineEditSettings settings)
    : QStyledItemDelegate(parent), m_settings(std::move(settings)) {}

QLineEdit* LineEditDelegate::create_line_edit(QWidget* parent) const {
    auto* editor = new QLineEdit(parent);
    if (!m_settings.placeholder.isEmpty()) {
        editor->setPlaceholderText(m_settings.placeholder);
    }
    if (!m_settings.validator_pattern.isEmpty()) {
        // The editor is the validator's parent, so each editor has its own loaded text and frees
        // the validator with itself.
        editor->setValidator(new TypingValidator(m_settings.validator_pattern, editor));
    }
    if (m_settings.max_length.has_value()) {
        editor->setMaxLength(*m_settings.max_length);
    }
    if (m_settings.alignment.has_value()) {
        editor->setAlignment(*m_settings.alignment);
    }
    return editor;
}

QWidget* LineEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    Q_UNUSED(option);
    Q_UNUSED(index);
    return create_line_edit(parent);
}

void LineEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const QVariant value = index.data(Qt::EditRole);
    const QString text = value.isValid() ? value.toString() : QString();
    // Has to come before setText, which already runs the validator on the new text.
    // TypingValidator has no Q_OBJECT macro, hence dynamic_cast, and validator() returns a const
    // pointer, hence const_cast.
    if (auto* validator = dynamic_cast<TypingValidator*>(const_cast<QValidator*>(line->validator()))) {
        validator->set_loaded_text(text);
    }
    line->setText(text);
    line->selectAll();
}

void LineEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    model->setData(index, line->text(), Qt::EditRole);
}

NumericLineEditDelegate::NumericLineEditDelegate(QObject* parent, int decimals, double minimum,
                                                 double maximum)
    : LineEditDelegate(parent, LineEditSettings{{}, {}, std::nullopt, Qt::AlignRight | Qt::AlignVCenter}),
      m_decimals(std::max(decimals, 0)), m_minimum(minimum), m_maximum(maximum) {}

QWidget* NumericLineEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    QWidget* editor = LineEditDelegate::createEditor(parent, option, index);
    editor->setFocusPolicy(Qt::StrongFocus);
    return editor;
}

void NumericLineEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr) {
        return;
    }
    // A missing value or one that does not convert to a number opens as an empty line. Committing
    // that line unchanged writes 0, moved into the bounds, so the old content is replaced.
    const QVariant value = index.data(Qt::EditRole);
    bool is_number = false;
    const double number = value.toDouble(&is_number);
    if (!value.isValid() || !is_number) {
        line->setText(QString());
    } else {
        line->setText(shortest_qtext(number));
    }
    line->selectAll();
}

// With 2 decimals and bounds 0 to 1000000, " 12,5 " becomes "12.5" and gives 12.5, an empty text
// gives 0, "-3" is raised to 0 and "2000000" is lowered to 1000000. Rounding comes after clamping,
// so a bound with more decimals than m_decimals can itself be rounded.
double NumericLineEditDelegate::value_from_text(const QString& text) const {
    QString normalized = text.trimmed();
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    double number = 0.0;
    if (!normalized.isEmpty()) {
        number = parse_decimal_overflowing(QStringView(normalized)).value_or(0.0);
    }
    // max before min, so that crossed bounds still give a value within the minimum
    number = std::max(std::min(number, m_maximum), m_minimum);
    return round_to_decimals(number, m_decimals);
}

void NumericLineEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                           const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr) {
        return;
    }
    // The model receives a double, not the typed text, so the line is always interpreted here
    // first.
    model->setData(index, value_from_text(line->text()), Qt::EditRole);
}

// An argument left out keeps its current setting. The settings are read at commit time, so an
// editor that is already open commits under the new ones; numbers already in the model are not
// touched. The bounds are not compared with each other.
void NumericLineEditDelegate::update_configuration(std::optional<int> decimals, std::optional<double> minimum,
                                                   std::optional<double> maximum) {
    if (decimals.has_value()) {
        m_decimals = std::max(*decimals, 0);
    }
    if (minimum.has_value()) {
        m_minimum = *minimum;
    }
    if (maximum.has_value()) {
        m_maximum = *maximum;
    }
}

ReturnReportingDelegate::ReturnReportingDelegate(QObject* parent, LineEditSettings settings,
                                                 ReturnPressedHandler on_return)
    : LineEditDelegate(parent, std::move(settings)), m_on_return(std::move(on_return)) {}

QWidget* ReturnReportingDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    QLineEdit* editor = create_line_edit(parent);
    Q_UNUSED(option);
    // The item delegate queues its own commit on Return and lets the key through, so this
    // report runs first, with the text as it stands.
    const QPersistentModelIndex cell(index);
    // The persistent index follows the cell if rows are inserted or removed while the editor is
    // open, and becomes invalid if its row goes. With the editor as context, the connection ends
    // with it. QLineEdit emits returnPressed only for text its validator accepts, so a code cell
    // does not report text that fails its check.
    connect(editor, &QLineEdit::returnPressed, editor, [this, editor, cell] {
        // The handler may be empty, and calling an empty std::function throws.
        if (m_on_return) {
            m_on_return(cell, editor->text());
        }
    });
    return editor;
}

BarcodeDelegate::BarcodeDelegate(QObject* parent, ReturnPressedHandler on_return)
    : ReturnReportingDelegate(parent,
                              LineEditSettings{QStringLiteral("Штрихкод"), {}, std::nullopt, std::nullopt},
                              std::move(on_return)) {}

// The lower limit of zero digits lets the user empty the cell; a 17th digit is refused.
CodeDelegate::CodeDelegate(QObject* parent, ReturnPressedHandler on_return)
    : ReturnReportingDelegate(
          parent,
          LineEditSettings{QStringLiteral("код"), QStringLiteral("^\\d{0,16}$"), std::nullopt, std::nullopt},
          std::move(on_return)) {}

// Derives from the plain delegate, so Return here commits the text without any report to the grid.
IcpsDelegate::IcpsDelegate(QObject* parent)
    : LineEditDelegate(parent, LineEditSettings{QStringLiteral("ICPS"), QStringLiteral("^\\d{0,17}$"),
                                                std::nullopt, Qt::AlignRight | Qt::AlignVCenter}) {}

} // namespace taldor

#include "moc_line_edit_delegates.cpp"
