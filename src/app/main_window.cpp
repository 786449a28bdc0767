#include "app/main_window.h"

#include "app/config_values.h"
#include "app/taldor_version.h"
#include "common/logging.h"
#include "labels/price_format.h"
#include "service/api_client.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace taldor {

namespace {

constexpr int kColumnStateSaveDelayMs = 750;

QPushButton* bound_button(const QString& text, const QString& tool_tip, QAction* action) {
    auto* button = new QPushButton(text);
    button->setToolTip(tool_tip);
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
    return button;
}

} // namespace

MainWindow::MainWindow(const QString& path, QWidget* parent) : QMainWindow(parent) {
    // 1-2. Title, size, top bar and the product table.
    setWindowTitle(QStringLiteral("KOLVEX | Склад (%1)").arg(APP_VERSION));
    resize(1200, 600);
    _build_central_widget();

    // 3. The footer's actions.
    _create_footer_actions();

    // 4. Required columns stay visible.
    required_columns = {COL_NAME, COL_BARCODE, COL_CODE, COL_QTY, COL_COST, COL_PRICE, COL_ID};
    for (int column : required_columns) {
        table->setColumnHidden(column, false);
    }

    // 5. The column-state save timer.
    _column_state_save_timer = new QTimer(this);
    _column_state_save_timer->setSingleShot(true);
    _column_state_save_timer->setInterval(kColumnStateSaveDelayMs);
    connect(_column_state_save_timer, &QTimer::timeout, this, &MainWindow::_save_table_column_state);

    // 6-9. Configuration, defaults, stored column layout, variation presets and picker.
    config_path = path;
    config = load_config_or_defaults(config_path);
    _apply_defaults_config();
    _apply_table_column_config();
    _apply_variation_presets();
    table->set_variation_picker([this](int row) { return _pick_variations_for_row(row); });

    // 10. The service client.
    _create_api_client();

    // 11-14. Toolbar, footer, totals, column tracking.
    _setup_toolbar();
    _ensure_table_footer();
    table->emit_totals();
    _initialize_column_state_tracking();

    // 15. Reference data from the service; each load reports its own failure.
    reload_units();
    reload_groups();
    reload_stocks();
    reload_partners();
}

MainWindow::~MainWindow() = default;

void MainWindow::_build_central_widget() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto* top_bar = new QHBoxLayout();
    top_bar->setContentsMargins(0, 0, 0, 0);
    top_bar->setSpacing(8);

    stock_combo = new QComboBox(central);
    stock_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(stock_combo, &QComboBox::currentIndexChanged, this, &MainWindow::_on_stock_changed);

    partner_combo = new QComboBox(central);
    partner_combo->setEditable(true);
    partner_combo->setInsertPolicy(QComboBox::NoInsert);
    partner_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    partner_combo->setMinimumWidth(200);
    partner_combo->lineEdit()->setPlaceholderText(QStringLiteral("Выберите партнёра"));

    purchase_combo = new QComboBox(central);
    purchase_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    purchase_combo->setMinimumWidth(220);
    purchase_combo->addItem(QStringLiteral("Создать новый"));

    top_bar->addWidget(new QLabel(QStringLiteral("Склад:"), central));
    top_bar->addWidget(stock_combo, 1);
    top_bar->addWidget(new QLabel(QStringLiteral("Партнёр:"), central));
    top_bar->addWidget(partner_combo, 1);
    top_bar->addWidget(new QLabel(QStringLiteral("Документ поступления:"), central));
    top_bar->addWidget(purchase_combo, 1);
    top_bar->addStretch(1);
    layout->addLayout(top_bar);

    table = new ProductTable(central);
    connect(table, &ProductTable::totalsChanged, this, &MainWindow::_on_table_totals_changed);
    // Queued: the lookup shows a modal busy dialog, which takes the focus from the cell editor
    // and so closes it; the editor must have finished handling its Return key by then.
    connect(table, &ProductTable::barcodeEntered, this, &MainWindow::_on_barcode_entered,
            Qt::QueuedConnection);
    connect(table, &ProductTable::codeEntered, this, &MainWindow::_on_code_entered, Qt::QueuedConnection);
    layout->addWidget(table, 1);
    setCentralWidget(central);
}

void MainWindow::_create_footer_actions() {
    gen_barcode_act = new QAction(QStringLiteral("Заполнить штрихкоды"), this);
    connect(gen_barcode_act, &QAction::triggered, this, &MainWindow::_on_generate_barcodes_requested);
    upload_act = new QAction(QStringLiteral("Импорт"), this);
    connect(upload_act, &QAction::triggered, this, &MainWindow::_on_upload_requested);
    add_to_doc_act = new QAction(QStringLiteral("Добавить в документ"), this);
    connect(add_to_doc_act, &QAction::triggered, this, &MainWindow::_on_add_to_document_requested);
}

void MainWindow::_ensure_table_footer() {
    if (_table_footer_widget != nullptr) {
        return;
    }
    _table_footer_widget = new QWidget(centralWidget());
    auto* layout = new QHBoxLayout(_table_footer_widget);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    _totals_label = new QLabel(_table_footer_widget);
    _totals_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(_totals_label);
    layout->addStretch();
    _footer_generate_btn =
        bound_button(QStringLiteral("Заполнить штрихкоды"),
                     QStringLiteral("Генерировать штрихкоды для пустых позиций"), gen_barcode_act);
    _footer_upload_btn =
        bound_button(QStringLiteral("Импорт"), QStringLiteral("Импортировать документ"), upload_act);
    _footer_add_to_doc_btn = bound_button(
        QStringLiteral("Добавить в документ"),
        QStringLiteral("Добавить строки в текущий документ без повторного импорта"), add_to_doc_act);
    layout->addWidget(_footer_generate_btn);
    layout->addWidget(_footer_upload_btn);
    layout->addWidget(_footer_add_to_doc_btn);
    static_cast<QVBoxLayout*>(centralWidget()->layout())->addWidget(_table_footer_widget);
    _update_totals_label();
}

QString MainWindow::totals_text() const {
    return QStringLiteral("Кол-во %1 | Сумма стоимости %2 | Сумма с наценкой %3")
        .arg(table->_format_quantity(_last_totals.qty),
             _format_price_value(_last_totals.cost, cost_price_decimals),
             _format_price_value(_last_totals.price, cost_price_decimals));
}

void MainWindow::_update_totals_label() {
    if (_totals_label != nullptr) {
        _totals_label->setText(totals_text());
    }
}

void MainWindow::_on_table_totals_changed(double qty_total, double cost_total, double price_total) {
    _last_totals = {qty_total, cost_total, price_total};
    _update_totals_label();
}

void MainWindow::_apply_defaults_config() {
    const DefaultsConfig defaults = read_defaults(config);
    default_stock_id = defaults.default_stock_id;
    table->set_default_margin(defaults.default_markup_percent);
    table->apply_default_margin_to_blank_rows();
    cost_price_decimals = defaults.cost_price_decimals;
    table->configure_numeric_precision(defaults.qty_decimals, defaults.cost_price_decimals);
    default_unit_id_value = defaults.default_unit_id;
    table->set_default_unit_id(default_unit_id_value);
    import_comparation_value = defaults.comparation_value;
    import_group_separator = defaults.group_separator;
    import_barcode_separator = defaults.barcode_separator;
    _update_totals_label();
}

void MainWindow::_apply_variation_presets() {
    const VariationPresets presets = read_variation_presets(config);
    table->set_variation_presets(presets.colors, presets.sizes);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    try {
        _save_table_column_state();
    } catch (...) {
        log().debug(QStringLiteral("Ошибка при сохранении параметров колонок при закрытии"));
    }
    QMainWindow::closeEvent(event);
}

} // namespace taldor
