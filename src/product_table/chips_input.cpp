/*
 * Turns typed or pasted text into chips. A delimiter key and a text change holding a delimiter
 * both lead to _consume_text, which splits the whole line, adds a chip for each non-blank piece
 * and empties the line. Each chip is kept twice, as a row of the list widget and as an entry of
 * m_chips, joined by an ID; adding, removing and clearing must update both.
 */
#include "product_table/chips_input.h"

#include "product_table/chip_widget.h"
#include "product_table/chips_line_edit.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace taldor {

namespace {

// A run of delimiters counts as one, so "41,;42" gives "41" and "42" with nothing between them.
const QRegularExpression& delimiter_runs() {
    static const QRegularExpression pattern(QStringLiteral("[,;\\n]+"));
    return pattern;
}

// Has to test the same characters as delimiter_runs, or pasted text would stay unsplit in the
// line.
bool holds_delimiter(const QString& text) {
    return text.contains(QLatin1Char(',')) || text.contains(QLatin1Char(';')) ||
           text.contains(QLatin1Char('\n'));
}

} // namespace

ChipsInput::ChipsInput(const QString& placeholder, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_list = new QListWidget(this);
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    m_list->setSpacing(4);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_list);

    m_line_edit = new ChipsLineEdit(this);
    m_line_edit->setPlaceholderText(placeholder);
    layout->addWidget(m_line_edit);

    // The line edit swallows the delimiter key, so the text does not change and textChanged cannot
    // report it.
    connect(m_line_edit, &ChipsLineEdit::delimiterPressed, this,
            [this] { _consume_text(m_line_edit->text()); });
    connect(m_line_edit, &QLineEdit::textChanged, this, &ChipsInput::_on_text_changed);
}

void ChipsInput::add_value(const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        return;
    }
    // Rows shift when a chip goes and equal texts may be added twice, so neither can identify a
    // chip; the ID can.
    const int chip_id = m_next_chip_id++;
    auto* chip = new ChipWidget(text);
    auto* item = new QListWidgetItem(m_list);
    item->setData(Qt::UserRole, chip_id);
    item->setSizeHint(chip->sizeHint());
    // The chip is created without a parent; the view takes ownership of it here.
    m_list->setItemWidget(item, chip);
    connect(chip, &ChipWidget::removed, this, [this, chip_id] { _remove_chip(chip_id); });
    m_chips.append({chip_id, text});
}

void ChipsInput::add_values(const QStringList& values) {
    for (const QString& value : values) {
        add_value(value);
    }
}

QStringList ChipsInput::values() const {
    QStringList texts;
    texts.reserve(m_chips.size());
    for (const auto& chip : m_chips) {
        texts.append(chip.second);
    }
    return texts;
}

void ChipsInput::clear() {
    m_list->clear();
    m_chips.clear();
}

// For "41, ,42" the pieces are "41", " " and "42"; add_value drops the blank one, which
// SkipEmptyParts lets through.
void ChipsInput::_consume_text(const QString& text) {
    add_values(text.split(delimiter_runs(), Qt::SkipEmptyParts));
    _clear_line();
}

void ChipsInput::_on_text_changed(const QString& text) {
    if (m_clearing_line || !holds_delimiter(text)) {
        return;
    }
    _consume_text(text);
}

void ChipsInput::_remove_chip(int chip_id) {
    m_chips.removeIf([chip_id](const QPair<int, QString>& chip) { return chip.first == chip_id; });
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->data(Qt::UserRole).toInt() == chip_id) {
            // The view releases the chip widget with deleteLater, so removing the chip from
            // inside its own click is safe.
            delete m_list->takeItem(row);
            return;
        }
    }
}

void ChipsInput::_clear_line() {
    // clear() emits textChanged before it returns; the flag makes _on_text_changed ignore that
    // call.
    m_clearing_line = true;
    m_line_edit->clear();
    m_clearing_line = false;
}

} // namespace taldor

#include "moc_chips_input.cpp"
