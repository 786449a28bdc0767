#include "app/main_window.h"
#include "service/api_client.h"
#include "support/kolvex_local.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <memory>

using namespace taldor;
using taldor::testing::KolvexLocal;
using taldor::testing::KolvexLocalOptions;
using taldor::testing::ScriptedPrompts;
using taldor::testing::TempFolder;
using Json = nlohmann::json;

namespace {

QString shown(const Json& value) {
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

QStringList journal_paths(const Json& journal) {
    QStringList paths;
    for (const Json& entry : journal) {
        paths.append(shown(entry["path"]));
    }
    return paths;
}

QList<qint64> document_ids(const QComboBox* combo) {
    QList<qint64> ids;
    for (int index = 1; index < combo->count(); ++index) {
        ids.append(combo->itemData(index).toLongLong());
    }
    return ids;
}

const QStringList kStartUpPaths{QStringLiteral("/v1/Unit/Get"), QStringLiteral("/v1/ItemGroup/Get"),
                                QStringLiteral("/v1/Stock/Get"), QStringLiteral("/v1/DocPurchase/Get"),
                                QStringLiteral("/v1/Partner/Get")};

} // namespace

// The main window against the demo shop of kolvex-local: the reference data it loads while it
// is built, the row lookup through the grid's signals and the settings that change the client.
class MainWindowServiceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startUpLoadsTheReferenceDataInOrder();
    void withoutAServiceConstructionCompletesWithFourWarnings();
    void scanningADemoBarcodeFillsTheRow();
    void lookupRefusesWithoutAPriceType();
    void reloadingDocumentsKeepsTheChosenOne();
    void acceptedSettingsReloadUnitsAndSelectTheDefaults();
    void changedAddressReloadsEveryList();

private:
    std::unique_ptr<MainWindow> open_window(const QByteArray& defaults = {}, const QString& address = {});
    Json demo_item(qint64 id) const;

    std::unique_ptr<KolvexLocal> m_service;
    std::unique_ptr<TempFolder> m_folder;
};

void MainWindowServiceTest::initTestCase() {
    KolvexLocalOptions options;
    options.demo = true;
    m_service = std::make_unique<KolvexLocal>(options);
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
}

void MainWindowServiceTest::init() {
    m_service->reset();
    m_folder = std::make_unique<TempFolder>();
}

std::unique_ptr<MainWindow> MainWindowServiceTest::open_window(const QByteArray& defaults,
                                                               const QString& address) {
    const QString url = address.isEmpty() ? m_service->base_url() : address;
    m_folder->write(QStringLiteral("config.ini"), "[api]\nkolvex_api = " + url.toUtf8() +
                                                      "\nrequest_timeout = 20\n\n[defaults]\n" + defaults);
    return std::make_unique<MainWindow>(m_folder->file(QStringLiteral("config.ini")));
}

Json MainWindowServiceTest::demo_item(qint64 id) const {
    const Json state = m_service->state();
    for (const Json& item : state["items"]) {
        if (item["id"] == id) {
            return item;
        }
    }
    return {};
}

void MainWindowServiceTest::startUpLoadsTheReferenceDataInOrder() {
    ScriptedPrompts prompts; // no box at all
    auto window = open_window("partner_id = 2\n");

    const Json journal = m_service->journal();
    QCOMPARE(journal_paths(journal), kStartUpPaths);
    for (int index : {0, 1, 2, 4}) {
        QCOMPARE(shown(journal[size_t(index)]["body_text"]), QStringLiteral("{}"));
    }
    QCOMPARE(shown(journal[3]["body_text"]),
             QStringLiteral(R"({"performed":false,"blocked":false,"stock_ids":[1],"deleted":false,)"
                            R"("sort_orders":[{"column":"date","direction":"desc"}],"limit":50})"));
    for (size_t index = 1; index < journal.size(); ++index) {
        const double gap = journal[index]["t"].get<double>() - journal[index - 1]["t"].get<double>();
        QVERIFY2(gap >= 0.49,
                 qPrintable(QStringLiteral("request %1 followed after %2 s").arg(index).arg(gap)));
    }

    QCOMPARE(window->api_client->base(), m_service->base_url());
    QCOMPARE(window->api_client->default_timeout(), 20.0);
    QCOMPARE(window->table->unit_options().size(), 5);
    QCOMPARE(window->table->default_unit_id(), std::optional<int>(1));
    QVERIFY(window->table->group_options().contains(QStringLiteral("Обувь/Кроссовки")));
    QCOMPARE(window->stock_combo->count(), 2);
    QCOMPARE(window->_selected_stock_id(), std::optional<qint64>(1));
    QCOMPARE(document_ids(window->purchase_combo), (QList<qint64>{4, 3, 2}));
    QCOMPARE(window->_selected_purchase_doc_id(), std::nullopt);
    QCOMPARE(window->partner_combo->count(), 5);
    QCOMPARE(window->_selected_partner_id(), std::optional<qint64>(2));
}

void MainWindowServiceTest::withoutAServiceConstructionCompletesWithFourWarnings() {
    QString closed_address;
    {
        KolvexLocal gone;
        QVERIFY2(gone.is_running(), qPrintable(gone.error()));
        closed_address = gone.base_url();
    } // nothing listens there any more
    ScriptedPrompts prompts;
    prompts.expect_warning().expect_warning().expect_warning().expect_warning();
    auto window = open_window({}, closed_address);

    QVERIFY(prompts.all_answered());
    QStringList titles;
    for (const auto& prompt : prompts.recorded()) {
        titles.append(prompt.title);
        QVERIFY2(prompt.text.contains(closed_address), qPrintable(prompt.text));
    }
    QCOMPARE(titles,
             (QStringList{QStringLiteral("Units Fetch Failed"), QStringLiteral("Groups Fetch Failed"),
                          QStringLiteral("Stocks Fetch Failed"), QStringLiteral("Partners Fetch Failed")}));
    QCOMPARE(window->stock_combo->count(), 0);
    QCOMPARE(window->partner_combo->count(), 0);
    QCOMPARE(window->purchase_combo->count(), 1);
    QCOMPARE(window->purchase_combo->itemText(0), QStringLiteral("Создать новый"));
}

void MainWindowServiceTest::scanningADemoBarcodeFillsTheRow() {
    const Json item = demo_item(10); // two barcodes
    QVERIFY(!item.is_null());
    ScriptedPrompts prompts;
    auto window = open_window();
    m_service->clear_journal();

    // a scanner types the barcode into the barcode cell and presses Return
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->table->setCurrentIndex(window->table->model()->index(0, COL_BARCODE));
    QTest::qWait(0);
    auto* editor = qobject_cast<QLineEdit*>(window->table->indexWidget(window->table->currentIndex()));
    QVERIFY(editor != nullptr);
    QTest::keyClicks(editor, QString::fromStdString(item["barcodes"][1].get<std::string>()));
    QTest::keyClick(editor, Qt::Key_Return); // the lookup starts once the key press is handled
    QTRY_COMPARE(window->table->get_text(0, COL_ID), QStringLiteral("10"));
    QCOMPARE(window->table->get_text(0, COL_BARCODE),
             QString::fromStdString(item["barcodes"][1].get<std::string>()));
    QCOMPARE(window->table->get_text(0, COL_NAME), QString::fromStdString(item["name"].get<std::string>()));
    QCOMPARE(window->table->get_text(0, COL_ARTICUL),
             QString::fromStdString(item["articul"].get<std::string>()));
    QCOMPARE(window->table->get_text(0, COL_ID), QStringLiteral("10"));
    QCOMPARE(window->table->get_number(0, COL_PRICE), 0.0);

    // and a typed code in a second row
    window->table->add_empty_row();
    emit window->table->codeEntered(1, QString::fromStdString(item["code"].get<std::string>()));
    QTRY_COMPARE(window->table->get_text(1, COL_ID), QStringLiteral("10"));
    QCOMPARE(window->table->get_text(1, COL_BARCODE),
             QString::fromStdString(item["barcodes"][0].get<std::string>()));
    QCOMPARE(window->table->get_number(1, COL_PRICE), item["prices"]["1"].get<double>());
    QCOMPARE(journal_paths(m_service->journal()),
             (QStringList{QStringLiteral("/v1/Item/GetExt"), QStringLiteral("/v1/Item/GetExt")}));

    // the dialogs' search finds the same item
    const std::optional<Json> found =
        window->_search_item_info(QString::fromStdString(item["code"].get<std::string>()), true);
    QVERIFY(found.has_value());
    QCOMPARE((*found)["item"]["id"].get<qint64>(), qint64(10));
}

void MainWindowServiceTest::lookupRefusesWithoutAPriceType() {
    ScriptedPrompts prompts;
    auto window = open_window("price_type_id = 2.0\n");
    QCOMPARE(window->_price_type_id(), std::nullopt);
    m_service->clear_journal();
    prompts.expect_warning();
    emit window->table->barcodeEntered(0, QStringLiteral("4607"));
    QTRY_VERIFY(prompts.all_answered());
    QCOMPARE(prompts.recorded().constLast().title, QStringLiteral("Настройки"));
    QCOMPARE(prompts.recorded().constLast().text,
             QStringLiteral("Укажите defaults.price_type_id в %1.").arg(window->config_path));
    QVERIFY(m_service->journal().empty());
}

void MainWindowServiceTest::reloadingDocumentsKeepsTheChosenOne() {
    ScriptedPrompts prompts;
    auto window = open_window();
    window->_select_purchase_doc_by_id(3);
    window->commands.reload_purchases->trigger();
    QCOMPARE(window->_selected_purchase_doc_id(), std::optional<qint64>(3));
    window->reload_purchase_docs(true, 2); // a document just created or filled
    QCOMPARE(window->_selected_purchase_doc_id(), std::optional<qint64>(2));
}

void MainWindowServiceTest::acceptedSettingsReloadUnitsAndSelectTheDefaults() {
    ScriptedPrompts prompts;
    auto window = open_window();
    const ApiClient* old_client = window->api_client.get();
    m_service->clear_journal();
    prompts.expect_dialog([](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("default_stock_id"))->setText(QStringLiteral("2"));
        dialog.findChild<QLineEdit*>(QStringLiteral("partner_id"))->setText(QStringLiteral("3"));
        return int(QDialog::Accepted);
    });
    window->open_config_dialog();

    QVERIFY(prompts.all_answered());
    QVERIFY(window->api_client.get() != old_client);
    QCOMPARE(window->api_client->base(), m_service->base_url());
    // units always; the same address: the defaults are selected again, which loads the
    // documents of the newly selected stock
    QCOMPARE(journal_paths(m_service->journal()),
             (QStringList{QStringLiteral("/v1/Unit/Get"), QStringLiteral("/v1/DocPurchase/Get")}));
    QCOMPARE(window->_selected_stock_id(), std::optional<qint64>(2));
    QCOMPARE(document_ids(window->purchase_combo), QList<qint64>{5});
    QCOMPARE(window->_selected_partner_id(), std::optional<qint64>(3));
}

void MainWindowServiceTest::changedAddressReloadsEveryList() {
    ScriptedPrompts prompts;
    auto window = open_window();
    m_service->clear_journal();
    const QString same_service = m_service->base_url() + QStringLiteral("/");
    prompts.expect_dialog([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("kolvex_api"))->setText(same_service);
        dialog.findChild<QSpinBox*>(QStringLiteral("request_timeout"))->setValue(7);
        return int(QDialog::Accepted);
    });
    window->open_config_dialog();

    QVERIFY(prompts.all_answered());
    QCOMPARE(window->api_client->base(), same_service);
    QCOMPARE(window->api_client->default_timeout(), 7.0);
    QCOMPARE(journal_paths(m_service->journal()), kStartUpPaths);
}

TALDOR_REGISTER_TEST(MainWindowServiceTest);
#include "main_window_service_test.moc"
