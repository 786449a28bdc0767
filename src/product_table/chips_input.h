#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

class QListWidget;

namespace taldor {

class ChipsLineEdit;

// A list of removable chips above a typing line. A value becomes a chip when the user presses
// Return, Enter or comma, or when the line receives text holding a comma, semicolon or line
// feed (pasting a list); text still in the line is not a chip.
class ChipsInput : public QWidget {
    Q_OBJECT

public:
    explicit ChipsInput(const QString& placeholder, QWidget* parent = nullptr);

    // Adds the trimmed value as a chip at the end; an empty value is ignored.
    void add_value(const QString& value);
    void add_values(const QStringList& values);
    // The chip texts in the order they were added.
    QStringList values() const;
    // Removes every chip; chip IDs given later still continue the count.
    void clear();

    ChipsLineEdit* line_edit() const { return m_line_edit; }
    QListWidget* list_widget() const { return m_list; }

private:
    void _consume_text(const QString& text);
    void _on_text_changed(const QString& text);
    void _remove_chip(int chip_id);
    void _clear_line();

    QListWidget* m_list = nullptr;
    ChipsLineEdit* m_line_edit = nullptr;
    QList<QPair<int, QString>> m_chips;
    int m_next_chip_id = 0;
    bool m_clearing_line = false;
};

} // namespace taldor
