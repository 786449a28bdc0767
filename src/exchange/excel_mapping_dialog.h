#pragma once

#include <QDialog>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QTableWidget;

namespace taldor {

// "Импорт Excel: сопоставление колонок": shows the workbook's header and first rows and lets
// the user assign workbook columns (sources, by position from 0) to grid columns
// (destinations, COL_*) through a menu on each preview header. A destination has at most one
// source and a source at most one destination.
class ExcelMappingDialog : public QDialog {
    Q_OBJECT

public:
    // How many data rows the caller shows in the preview.
    static constexpr int PREVIEW_ROW_COUNT = 20;

    // `source_headers`: the header row's texts; `preview_rows`: the first data rows as texts
    // (a row may be shorter than the header); `existing_mapping`: a starting mapping, applied
    // entry by entry (sources outside the header and destinations not offered are skipped).
    ExcelMappingDialog(QWidget* parent, const QStringList& source_headers,
                       const std::vector<QStringList>& preview_rows,
                       const std::map<int, int>& existing_mapping = {});
    ~ExcelMappingDialog() override;

    // The grid columns a workbook column can feed, in column order: all but "ID",
    // "Посл. закуп. стоим." and "Действия".
    static const std::vector<int>& destination_columns();

    // Source position -> destination column.
    std::map<int, int> mapping() const { return m_mapping; }
    // The header's trimmed text, or "Колонка {n}" (n from 1) when it is empty.
    QString source_label(int source) const;
    // "Назначения: нет", or "Назначения: {source} → {destination}; ..." in source order.
    QString summary_text() const;
    // The text of a preview header (and its tooltip): the label, with " → {destination}" while
    // the column is assigned.
    QString header_text(int source) const;

    // Gives `destination` to `source`, taking it from any other source; a destination that is
    // not offered is ignored.
    void assign(int source, int destination);
    // Leaves `source` unassigned ("Не импортировать").
    void unassign(int source);

    // The menu a right click on the header of `source` opens; its actions act on this dialog.
    std::unique_ptr<QMenu> assignment_menu(int source);

    QTableWidget* preview() const { return m_preview; }
    QLabel* summary_label() const { return m_summary; }

private:
    void _on_header_context_menu(const QPoint& pos);
    void _refresh();
    std::optional<int> _holder_of(int destination) const;

    QStringList m_labels;
    std::map<int, int> m_mapping;
    QTableWidget* m_preview = nullptr;
    QLabel* m_summary = nullptr;
};

} // namespace taldor
