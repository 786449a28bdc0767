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

    _model = new ProductTableModel(this, this);
    setModel(_model);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &ProductTable::_on_current_changed);

    _create_delegates();

    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(40);
    header->setDefaultSectionSize(110);
    connect(header, &QHeaderView::sectionResized, this, &ProductTable::_on_section_resized);

    connect(_model, &QAbstractItemModel::rowsInserted, this, &ProductTable::_on_rows_inserted);
    connect(_model, &QAbstractItemModel::rowsRemoved, this, &ProductTable::_on_rows_removed);

    _ensure_last_row_exists();
}

ProductTable::~ProductTable() {
    // The viewport outlives this part of the view; it must not reach the delegate any more.
    _actions_delegate->detach_from_view();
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
        return new _LineEditDelegate(this, LineEditSettings{QString::fromLatin1(placeholder), {}, {}, {}});
    };
    setItemDelegateForColumn(COL_ARTICUL, plain("articul"));
    setItemDelegateForColumn(COL_NAME, plain("name"));
    setItemDelegateForColumn(COL_DESCRIPTION, plain("description"));
    setItemDelegateForColumn(COL_COLOR, plain("color"));
    setItemDelegateForColumn(COL_SIZE, plain("size"));

    _group_delegate = new _GroupDelegate(this);
    setItemDelegateForColumn(COL_GROUP, _group_delegate);
    _unit_delegate = new _UnitDelegate(this);
    setItemDelegateForColumn(COL_UNIT, _unit_delegate);

    _qty_delegate = new _NumericLineEditDelegate(this, _qty_decimals, 0.0, 1000000.0);
    _cost_delegate = new _NumericLineEditDelegate(this, _cost_price_decimals, 0.0, 1000000.0);
    _margin_delegate = new _NumericLineEditDelegate(this, 2, 0.0, 1000.0);
    _price_delegate = new _NumericLineEditDelegate(this, _cost_price_decimals, 0.0, 1000000.0);
    _cost_amount_delegate = new _NumericLineEditDelegate(this, _cost_price_decimals, 0.0, 10000000.0);
    _price_amount_delegate = new _NumericLineEditDelegate(this, _cost_price_decimals, 0.0, 10000000.0);
    setItemDelegateForColumn(COL_QTY, _qty_delegate);
    setItemDelegateForColumn(COL_COST, _cost_delegate);
    setItemDelegateForColumn(COL_MARGIN, _margin_delegate);
    setItemDelegateForColumn(COL_PRICE, _price_delegate);
    setItemDelegateForColumn(COL_COST_AMOUNT, _cost_amount_delegate);
    setItemDelegateForColumn(COL_PRICE_AMOUNT, _price_amount_delegate);

    setItemDelegateForColumn(
        COL_BARCODE,
        new _BarcodeDelegate(this, [this](const QPersistentModelIndex& index, const QString& text) {
            _on_barcode_committed(index, text);
        }));
    setItemDelegateForColumn(
        COL_CODE, new _CodeDelegate(this, [this](const QPersistentModelIndex& index, const QString& text) {
            _on_code_committed(index, text);
        }));
    setItemDelegateForColumn(COL_ICPS, new _IcpsDelegate(this));

    _actions_delegate = new RowActionsDelegate(this);
    setItemDelegateForColumn(COL_ACTIONS, _actions_delegate);
    connect(_actions_delegate, &RowActionsDelegate::actionTriggered, this, &ProductTable::_on_row_action);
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
    if (_bulk_depth == 0) {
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
    if (_bulk_depth == 0) {
        _emit_totals();
    }
}

} // namespace taldor
