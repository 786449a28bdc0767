#include "app/main_window.h"

#include "app/config_values.h"
#include "app/taldor_version.h"
#include "common/logging.h"
#include "exchange/table_autosave.h"
#include "labels/price_format.h"
#include "purchase/selection.h"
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

constexpr int COLUMN_STATE_SAVE_DELAY_MS = 750;
constexpr int SILENT_UPDATE_CHECK_DELAY_MS = 2500;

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

MainWindow::MainWindow(const QString& path, ApiTiming timing, update::UpdateComponent updates,
                       QWidget* parent)
    : QMainWindow(parent), m_api_timing(std::move(timing)), m_update_component(std::move(updates)) {
    setWindowTitle(QStringLiteral("KOLVEX | Склад (%1)").arg(APP_VERSION));
    resize(1200, 600);
    // The widgets come first: everything after this configures or fills them.
    _build_central_widget();
    _create_footer_actions();

    // The columns a row cannot be read without stay visible whatever the stored layout says.
    m_required_columns = {COL_NAME, COL_BARCODE, COL_CODE, COL_QTY, COL_COST, COL_PRICE, COL_ID};
    for (int column : m_required_columns) {
        m_table->setColumnHidden(column, false);
    }

    // Dragging a column border changes its width many times a second; the layout is written
    // to the file once, a moment after the last change.
    m_column_state_save_timer = new QTimer(this);
    m_column_state_save_timer->setSingleShot(true);
    m_column_state_save_timer->setInterval(COLUMN_STATE_SAVE_DELAY_MS);
    connect(m_column_state_save_timer, &QTimer::timeout, this, &MainWindow::_save_table_column_state);

    // The configuration (repaired on disk when damaged) sets the grid's defaults and precision,
    // restores the stored column layout before the column menu is built from it, and gives the
    // variation picker its presets.
    m_config_path = path;
    m_config = load_config_or_defaults(m_config_path);
    _apply_defaults_config();
    _apply_table_column_config();
    _apply_variation_presets();
    m_table->set_variation_picker([this](int row) { return _pick_variations_for_row(row); });

    // The client every service call of the window goes through, the loads below included.
    _create_api_client();

    // The toolbar's column menu mirrors the layout restored above; the footer shows the totals
    // of the rows present now; only then are layout changes tracked, so restoring the layout
    // did not schedule a save.
    _setup_toolbar();
    _ensure_table_footer();
    m_table->emit_totals();
    _initialize_column_state_tracking();

    // The reference lists from the service (loading the stocks also loads the documents of the
    // selected stock). Each load reports its own failure, so the window opens without the
    // service too.
    reload_units();
    reload_groups();
    reload_stocks();
    reload_partners();

    // The rows of the last session come back, after the units: rows are kept as they were
    // saved rather than given the default unit that loading the units gives to rows without
    // one. From now on every change is saved a moment later, so closing the window or losing
    // the process keeps the table.
    _start_table_autosave();

    // The silent update check runs once the event loop has been running for a moment.
    _schedule_silent_update_check(SILENT_UPDATE_CHECK_DELAY_MS);
}

MainWindow::~MainWindow() {
    // A change not saved yet is kept also when the program ends without closing the window.
    if (m_autosave != nullptr && m_autosave->is_pending()) {
        _save_table_autosave();
    }
}

MainWindow::TestView MainWindow::test_view() {
    return TestView{m_table,
                    m_stock_combo,
                    m_partner_combo,
                    m_purchase_combo,
                    m_commands,
                    m_add_to_doc_act,
                    m_column_actions,
                    m_totals_label,
                    m_column_state_save_timer,
                    m_api_client.get(),
                    m_config_path,
                    m_cost_price_decimals,
                    m_autosave,
                    m_update_check_timer};
}

void MainWindow::_build_central_widget() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto* top_bar = new QHBoxLayout();
    top_bar->setContentsMargins(0, 0, 0, 0);
    top_bar->setSpacing(8);

    m_stock_combo = new QComboBox(central);
    m_stock_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_stock_combo, &QComboBox::currentIndexChanged, this, &MainWindow::_on_stock_changed);

    m_partner_combo = new QComboBox(central);
    m_partner_combo->setEditable(true);
    m_partner_combo->setInsertPolicy(QComboBox::NoInsert);
    m_partner_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_partner_combo->setMinimumWidth(200);
    m_partner_combo->lineEdit()->setPlaceholderText(QStringLiteral("Выберите партнёра"));
    accept_only_entry_names(m_partner_combo);

    m_purchase_combo = new QComboBox(central);
    m_purchase_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_purchase_combo->setMinimumWidth(220);
    m_purchase_combo->addItem(QStringLiteral("Создать новый"));

    top_bar->addWidget(new QLabel(QStringLiteral("Склад:"), central));
    top_bar->addWidget(m_stock_combo, 1);
    top_bar->addWidget(new QLabel(QStringLiteral("Партнёр:"), central));
    top_bar->addWidget(m_partner_combo, 1);
    top_bar->addWidget(new QLabel(QStringLiteral("Документ поступления:"), central));
    top_bar->addWidget(m_purchase_combo, 1);
    top_bar->addStretch(1);
    layout->addLayout(top_bar);

    m_table = new ProductTable(central);
    connect(m_table, &ProductTable::totalsChanged, this, &MainWindow::_on_table_totals_changed);
    // Queued: the lookup shows a modal busy dialog, which takes the focus from the cell editor
    // and so closes it; the editor must have finished handling its Return key by then.
    connect(m_table, &ProductTable::barcodeEntered, this, &MainWindow::_on_barcode_entered,
            Qt::QueuedConnection);
    connect(m_table, &ProductTable::codeEntered, this, &MainWindow::_on_code_entered, Qt::QueuedConnection);
    layout->addWidget(m_table, 1);
    setCentralWidget(central);
}

void MainWindow::_create_footer_actions() {
    m_gen_barcode_act = new QAction(QStringLiteral("Заполнить штрихкоды"), this);
    connect(m_gen_barcode_act, &QAction::triggered, this, &MainWindow::_on_generate_barcodes_requested);
    m_upload_act = new QAction(QStringLiteral("Импорт"), this);
    connect(m_upload_act, &QAction::triggered, this, &MainWindow::_on_upload_requested);
    m_add_to_doc_act = new QAction(QStringLiteral("Добавить в документ"), this);
    connect(m_add_to_doc_act, &QAction::triggered, this, &MainWindow::_on_add_to_document_requested);
}

void MainWindow::_ensure_table_footer() {
    if (m_table_footer_widget != nullptr) {
        return;
    }
    m_table_footer_widget = new QWidget(centralWidget());
    auto* layout = new QHBoxLayout(m_table_footer_widget);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    m_totals_label = new QLabel(m_table_footer_widget);
    m_totals_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_totals_label);
    layout->addStretch();
    m_footer_generate_btn =
        bound_button(QStringLiteral("Заполнить штрихкоды"),
                     QStringLiteral("Генерировать штрихкоды для пустых позиций"), m_gen_barcode_act);
    m_footer_upload_btn =
        bound_button(QStringLiteral("Импорт"), QStringLiteral("Импортировать документ"), m_upload_act);
    m_footer_add_to_doc_btn = bound_button(
        QStringLiteral("Добавить в документ"),
        QStringLiteral("Добавить строки в текущий документ без повторного импорта"), m_add_to_doc_act);
    layout->addWidget(m_footer_generate_btn);
    layout->addWidget(m_footer_upload_btn);
    layout->addWidget(m_footer_add_to_doc_btn);
    static_cast<QVBoxLayout*>(centralWidget()->layout())->addWidget(m_table_footer_widget);
    _update_totals_label();
}

QString MainWindow::totals_text() const {
    return QStringLiteral("Кол-во %1 | Сумма стоимости %2 | Сумма с наценкой %3")
        .arg(m_table->_format_quantity(m_last_totals.qty),
             format_price_value(m_last_totals.cost, m_cost_price_decimals),
             format_price_value(m_last_totals.price, m_cost_price_decimals));
}

void MainWindow::_update_totals_label() {
    if (m_totals_label != nullptr) {
        m_totals_label->setText(totals_text());
    }
}

void MainWindow::_on_table_totals_changed(double qty_total, double cost_total, double price_total) {
    m_last_totals = {qty_total, cost_total, price_total};
    _update_totals_label();
}

void MainWindow::_apply_defaults_config() {
    const DefaultsConfig defaults = read_defaults(m_config);
    m_default_stock_id = defaults.default_stock_id;
    m_table->set_default_margin(defaults.default_markup_percent);
    m_table->apply_default_margin_to_blank_rows();
    m_cost_price_decimals = defaults.cost_price_decimals;
    m_table->configure_numeric_precision(defaults.qty_decimals, defaults.cost_price_decimals);
    m_default_unit_id_value = defaults.default_unit_id;
    m_table->set_default_unit_id(m_default_unit_id_value);
    m_import_comparation_value = defaults.comparation_value;
    m_import_group_separator = defaults.group_separator;
    m_import_barcode_separator = defaults.barcode_separator;
    _update_totals_label();
}

void MainWindow::_apply_variation_presets() {
    const VariationPresets presets = read_variation_presets(m_config);
    m_table->set_variation_presets(presets.colors, presets.sizes);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    try {
        _save_table_column_state();
    } catch (...) {
        log().debug(QStringLiteral("Ошибка при сохранении параметров колонок при закрытии"));
    }
    _save_table_autosave();
    QMainWindow::closeEvent(event);
}

} // namespace taldor

#include "moc_main_window.cpp"
