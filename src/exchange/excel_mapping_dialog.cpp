/*
 * Lets the user pair sheet columns with table columns through a context menu on the header of a
 * preview grid. m_mapping holds the pairs, from source position to destination column, and the
 * header texts, the summary and the menu are all derived from it. Changes go through assign and
 * unassign, which call _refresh to bring the visible texts up to date. A source has at most one
 * destination and a destination at most one source. Sources are identified by position, so columns
 * with equal headers stay distinct.
 */
#include "exchange/excel_mapping_dialog.h"

#include "product_table/columns.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace taldor {

namespace {

constexpr int PREVIEW_START_WIDTH = 900;
constexpr int PREVIEW_START_HEIGHT = 480;

constexpr int SPACING = 8;
constexpr int PREVIEW_MIN_HEIGHT = 220;
const QString ARROW = QStringLiteral(" \u2192 ");

bool is_offered(int destination) {
    const std::vector<int>& offered = ExcelMappingDialog::destination_columns();
    return std::find(offered.begin(), offered.end(), destination) != offered.end();
}

} // namespace

// Built once on first use, in table column order, which is also the order of the menu. A column
// offered here for which the import has no key can be mapped, but its values are dropped.
const std::vector<int>& ExcelMappingDialog::destination_columns() {
    static const std::vector<int> columns = [] {
        std::vector<int> offered;
        for (int column = 0; column < COLUMN_COUNT; ++column) {
            if (column != COL_ID && column != COL_LAST_PURCHASE_COST && column != COL_ACTIONS) {
                offered.push_back(column);
            }
        }
        return offered;
    }();
    return columns;
}

ExcelMappingDialog::ExcelMappingDialog(QWidget* parent, const QStringList& source_headers,
                                       const std::vector<QStringList>& preview_rows,
                                       const std::map<int, int>& existing_mapping)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Импорт Excel: сопоставление колонок"));
    setModal(true);
    for (qsizetype position = 0; position < source_headers.size(); ++position) {
        const QString text = source_headers[position].trimmed();
        // A blank header gets its one-based position as a label, so the third column becomes
        // "Колонка 3" and can still be told apart in the menu and the summary.
        m_labels.append(text.isEmpty() ? QStringLiteral("Колонка %1").arg(position + 1) : text);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(SPACING, SPACING, SPACING, SPACING);
    layout->setSpacing(SPACING);

    auto* hint =
        new QLabel(QStringLiteral("Нажмите правой кнопкой по заголовку столбца, чтобы сопоставить его с "
                                  "полем таблицы. Будут показаны первые %1 строк.")
                       .arg(PREVIEW_ROW_COUNT),
                   this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    const int columns = static_cast<int>(m_labels.size());
    m_preview = new QTableWidget(static_cast<int>(preview_rows.size()), columns, this);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setMinimumHeight(PREVIEW_MIN_HEIGHT);
    for (int column = 0; column < columns; ++column) {
        // A QTableWidget has no header items until they are set, and _refresh uses them without a
        // null check.
        m_preview->setHorizontalHeaderItem(column, new QTableWidgetItem());
    }
    for (int row = 0; row < static_cast<int>(preview_rows.size()); ++row) {
        const QStringList& cells = preview_rows[static_cast<size_t>(row)];
        // Rows may be shorter or longer than the header list; missing cells stay empty and extra
        // ones are not shown.
        for (int column = 0; column < columns && column < cells.size(); ++column) {
            m_preview->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
    QHeaderView* header = m_preview->horizontalHeader();
    // With this policy Qt emits customContextMenuRequested, which the connection below needs.
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this,
            &ExcelMappingDialog::_on_header_context_menu);
    layout->addWidget(m_preview, 1);

    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Must follow the creation of the preview and the summary, because assign calls _refresh,
    // which writes to both. Entries with an unknown source or a column that is not offered are
    // skipped. If two sources name the same destination, the later one keeps it.
    for (const auto& [source, destination] : existing_mapping) {
        if (source >= 0 && source < columns && is_offered(destination)) {
            assign(source, destination);
        }
    }
    // Needed even after the loop, which may have assigned nothing and so left the header texts and
    // the summary unset.
    _refresh();
    // Runs after _refresh so that the widths are measured with the final header texts.
    m_preview->resizeColumnsToContents();
    // Open wide enough to show the workbook's columns side by side (a fixed share of a usual
    // screen at most; wider sheets scroll).
    resize(std::max(width(), PREVIEW_START_WIDTH), std::max(height(), PREVIEW_START_HEIGHT));
}

ExcelMappingDialog::~ExcelMappingDialog() = default;

QString ExcelMappingDialog::source_label(int source) const {
    return source >= 0 && source < m_labels.size() ? m_labels[source] : QString();
}

QString ExcelMappingDialog::header_text(int source) const {
    const auto found = m_mapping.find(source);
    // HEADERS is indexed without a check because assign lets only offered columns into the
    // mapping, and those lie between 0 and COLUMN_COUNT - 1.
    return found == m_mapping.end() ? source_label(source)
                                    : source_label(source) + ARROW + HEADERS[found->second];
}

QString ExcelMappingDialog::summary_text() const {
    if (m_mapping.empty()) {
        return QStringLiteral("Назначения: нет");
    }
    QStringList entries;
    for (const auto& [source, destination] : m_mapping) {
        entries.append(source_label(source) + ARROW + HEADERS[destination]);
    }
    return QStringLiteral("Назначения: ") + entries.join(QStringLiteral("; "));
}

// Searches by value, since the mapping is keyed by source. The first match is the only one,
// because assign removes the previous holder.
std::optional<int> ExcelMappingDialog::_holder_of(int destination) const {
    for (const auto& [source, held] : m_mapping) {
        if (held == destination) {
            return source;
        }
    }
    return std::nullopt;
}

void ExcelMappingDialog::assign(int source, int destination) {
    // An invalid pair is ignored and leaves the mapping and the texts as they are.
    if (source < 0 || source >= m_labels.size() || !is_offered(destination)) {
        return;
    }
    // Taking the destination from its holder first keeps it unique. If source 0 holds A and source
    // 2 holds B, assign(2, A) erases the entry of 0 and overwrites B, so only 2 with A remains.
    // When the holder is the source itself, its entry is erased and put back.
    if (const std::optional<int> holder = _holder_of(destination)) {
        m_mapping.erase(*holder);
    }
    m_mapping[source] = destination;
    _refresh();
}

void ExcelMappingDialog::unassign(int source) {
    // Erasing a source that has no entry does nothing, so this may be called for an unmapped
    // column.
    m_mapping.erase(source);
    _refresh();
}

// Built anew for each call, so its check marks and notes match the current mapping. The caller
// owns the menu; deleting it also removes it from the dialog's children, so it is not deleted
// twice.
std::unique_ptr<QMenu> ExcelMappingDialog::assignment_menu(int source) {
    auto menu = std::make_unique<QMenu>(this);
    menu->addSection(source_label(source));
    const auto current = m_mapping.find(source);

    QAction* skip = menu->addAction(QStringLiteral("Не импортировать"));
    skip->setCheckable(true);
    skip->setChecked(current == m_mapping.end());
    connect(skip, &QAction::triggered, this, [this, source] { unassign(source); });
    menu->addSeparator();

    for (int destination : destination_columns()) {
        QString text = HEADERS[destination];
        const std::optional<int> holder = _holder_of(destination);
        // A destination held by another column stays selectable, and the note tells the user which
        // column will lose it.
        if (holder && *holder != source) {
            text += QStringLiteral(" (используется %1)").arg(source_label(*holder));
        }
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        // An empty optional never equals an int, so a destination without a holder is left
        // unchecked.
        action->setChecked(holder == source);
        // Source and destination are captured by value, because the action fires after the loop
        // and this method have ended.
        connect(action, &QAction::triggered, this,
                [this, source, destination] { assign(source, destination); });
    }
    return menu;
}

void ExcelMappingDialog::_on_header_context_menu(const QPoint& pos) {
    QHeaderView* header = m_preview->horizontalHeader();
    const int source = header->logicalIndexAt(pos);
    // logicalIndexAt gives -1 where there is no column, such as to the right of the last one.
    if (source < 0) {
        return;
    }
    const std::unique_ptr<QMenu> menu = assignment_menu(source);
    // exec returns only when the menu has closed, so the menu outlives the action the user picks.
    menu->exec(header->viewport()->mapToGlobal(pos));
}

void ExcelMappingDialog::_refresh() {
    // Rewrites all headers, because one assign can change two columns: the new holder and the one
    // that lost the destination.
    for (int source = 0; source < m_preview->columnCount(); ++source) {
        QTableWidgetItem* item = m_preview->horizontalHeaderItem(source);
        const QString text = header_text(source);
        item->setText(text);
        // The tooltip keeps the full text readable when the column is too narrow for it.
        item->setToolTip(text);
    }
    m_summary->setText(summary_text());
}

} // namespace taldor

#include "moc_excel_mapping_dialog.cpp"
