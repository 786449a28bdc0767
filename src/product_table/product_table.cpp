// Construction, view settings, editor activation and the reactions to row insertion and removal.
#include "product_table.h"

#include "product_table/group_delegate.h"
#include "product_table/line_edit_delegates.h"
#include "product_table/unit_delegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>

namespace taldor {

ProductTable::ProductTable(QWidget* parent) : QTableView(parent) {
    _setup_view();

    m_model = new ProductTableModel(this);
    setModel(m_model);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &ProductTable::_on_current_changed);

    _create_delegates();

    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(40);
    header->setDefaultSectionSize(110);
    connect(header, &QHeaderView::sectionResized, this, &ProductTable::_on_section_resized);

    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ProductTable::_on_rows_inserted);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ProductTable::_on_rows_removed);
    connect(m_model, &ProductTableModel::rowValueChanged, this, &ProductTable::_on_model_value_changed);

    _ensure_last_row_exists();
}

ProductTable::~ProductTable() {
    // The viewport outlives this part of the view; it must not reach the delegate any more.
    m_actions_delegate->detach_from_view();
}

void ProductTable::_setup_view() {
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::NoContextMenu);
    setTabKeyNavigation(true);
    // Moving to a cell opens its editor; typing on a cell without an open editor does not.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked);

    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this,
            &ProductTable::_on_header_context_menu);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setVisible(true);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

void ProductTable::_create_delegates() {
    const auto plain = [this](const char* placeholder) {
        return new LineEditDelegate(this, LineEditSettings{QString::fromLatin1(placeholder), {}, {}, {}});
    };
    setItemDelegateForColumn(COL_ARTICUL, plain("articul"));
    setItemDelegateForColumn(COL_NAME, plain("name"));
    setItemDelegateForColumn(COL_DESCRIPTION, plain("description"));
    setItemDelegateForColumn(COL_COLOR, plain("color"));
    setItemDelegateForColumn(COL_SIZE, plain("size"));

    m_group_delegate = new GroupDelegate(this);
    setItemDelegateForColumn(COL_GROUP, m_group_delegate);
    m_unit_delegate = new UnitDelegate(this);
    setItemDelegateForColumn(COL_UNIT, m_unit_delegate);

    m_qty_delegate = new NumericLineEditDelegate(this, qty_decimals(), 0.0, 1000000.0);
    m_cost_delegate = new NumericLineEditDelegate(this, cost_price_decimals(), 0.0, 1000000.0);
    m_margin_delegate = new NumericLineEditDelegate(this, 2, 0.0, 1000.0);
    m_price_delegate = new NumericLineEditDelegate(this, cost_price_decimals(), 0.0, 1000000.0);
    m_cost_amount_delegate = new NumericLineEditDelegate(this, cost_price_decimals(), 0.0, 10000000.0);
    m_price_amount_delegate = new NumericLineEditDelegate(this, cost_price_decimals(), 0.0, 10000000.0);
    setItemDelegateForColumn(COL_QTY, m_qty_delegate);
    setItemDelegateForColumn(COL_COST, m_cost_delegate);
    setItemDelegateForColumn(COL_MARGIN, m_margin_delegate);
    setItemDelegateForColumn(COL_PRICE, m_price_delegate);
    setItemDelegateForColumn(COL_COST_AMOUNT, m_cost_amount_delegate);
    setItemDelegateForColumn(COL_PRICE_AMOUNT, m_price_amount_delegate);

    setItemDelegateForColumn(COL_BARCODE, new BarcodeDelegate(this, [this](const QPersistentModelIndex& index,
                                                                           const QString& text) {
                                 _on_barcode_committed(index, text);
                             }));
    setItemDelegateForColumn(
        COL_CODE, new CodeDelegate(this, [this](const QPersistentModelIndex& index, const QString& text) {
            _on_code_committed(index, text);
        }));
    setItemDelegateForColumn(COL_ICPS, new IcpsDelegate(this));

    m_actions_delegate = new RowActionsDelegate(this);
    setItemDelegateForColumn(COL_ACTIONS, m_actions_delegate);
    connect(m_actions_delegate, &RowActionsDelegate::actionTriggered, this, &ProductTable::_on_row_action);
}

void ProductTable::keyboardSearch(const QString&) {}

void ProductTable::_on_current_changed(const QModelIndex& current, const QModelIndex& previous) {
    Q_UNUSED(previous);
    if (!current.isValid() || is_read_only_column(current.column())) {
        return;
    }
    const QPersistentModelIndex target(current);
    QTimer::singleShot(0, this, [this, target] { _activate_cell(target); });
}

void ProductTable::_activate_cell(const QPersistentModelIndex& index) {
    // A cell that stopped being current before its turn came (the user or the program moved
    // on at once) is left alone: the current cell has an activation of its own.
    if (!index.isValid() || is_read_only_column(index.column()) || currentIndex() != QModelIndex(index)) {
        return;
    }
    if (state() == QAbstractItemView::EditingState) {
        // The editor is open already: select its whole text so that typing replaces the value.
        QTimer::singleShot(0, this, [] {
            if (auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
                line->selectAll();
            }
        });
        return;
    }
    edit(index);
}

void ProductTable::_on_rows_inserted(const QModelIndex& parent, int first, int last) {
    if (parent.isValid()) {
        return;
    }
    for (int row = first; row <= last; ++row) {
        _ensure_actions_widget(row);
    }
    if (m_bulk_depth == 0) {
        _emit_totals();
    }
}

void ProductTable::_on_rows_removed(const QModelIndex& parent, int first, int last) {
    Q_UNUSED(first);
    Q_UNUSED(last);
    if (parent.isValid()) {
        return;
    }
    // Deferred: adding a row from inside the removal notification would reach the model's
    // other listeners before they have heard of the removal. Every row operation of the grid
    // applies the rule itself right away; this catches removals made on the model directly.
    QMetaObject::invokeMethod(this, &ProductTable::_ensure_last_row_exists, Qt::QueuedConnection);
    if (m_bulk_depth == 0) {
        _emit_totals();
    }
}

} // namespace taldor

#include "moc_product_table.cpp"
