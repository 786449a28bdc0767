/*
 * Runs the reloads of units, groups, stocks, partners and purchase documents against a demo
 * service and checks what reaches the table and the selectors, which requests went out and which
 * warnings appeared. The service is started once and shared, then reset before each test, while a
 * test builds its own PurchaseFixture. Answers, faults and expected warnings have to be queued
 * before the reload they are meant for, because the checks follow directly after the call. After a
 * failed fetch, units, groups, stocks and partners keep their former entries, but the document
 * selector falls back to its first row alone.
 */
#include "purchase/selection.h"
#include "purchase_fixture.h"
#include "support/scripted_prompts.h"
#include "support/test_registry.h"

#include <QCompleter>
#include <QTest>

using namespace taldor;
using namespace taldor::testing;
using Json = nlohmann::json;

namespace {

// "шт:1,пара:" — unit options with their IDs (empty when none).
QString units_text(const QList<UnitValue>& units) {
    QStringList parts;
    for (const UnitValue& unit : units) {
        // A missing ID leaves nothing after the colon, so "кор:" cannot be confused with an ID of
        // 0, which would read "кор:0".
        parts.append(unit.label + QStringLiteral(":") + (unit.id ? QString::number(*unit.id) : QString()));
    }
    return parts.join(u',');
}

// Reads the IDs in display order, so comparisons also check the sorting. Row 0 is skipped because
// it is the "Создать новый" entry, which carries no data and would come out as 0.
QList<qint64> document_ids(const QComboBox* combo) {
    QList<qint64> ids;
    for (int index = 1; index < combo->count(); ++index) {
        ids.append(combo->itemData(index).toLongLong());
    }
    return ids;
}

} // namespace

// Qt Test runs the private slots in declaration order and calls a test once per row of its _data
// partner. Because this Q_OBJECT class is defined in a .cpp, its .moc file has to be included
// after the class.
class ReferenceDataTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void unitAnswers_data();
    void unitAnswers();
    void groupAnswers_data();
    void groupAnswers();

    void stocksSelectTheDefaultAndLoadItsDocuments_data();
    void stocksSelectTheDefaultAndLoadItsDocuments();
    void stockAnswerNotUsableEmptiesBothSelectors();
    void failedStockFetchKeepsTheStocksAndStillReloadsDocuments();
    void pickingAnotherStockResetsTheDocument();

    void partnersGetACompleterAndTheDefault();
    void partnerIdsAreWholeNumbers();
    void failedPartnerFetchKeepsThePartners();

    void documentFilterAndTexts();
    void documentReloadSelects_data();
    void documentReloadSelects();
    void noStockSendsNoDocumentRequest_data();
    void noStockSendsNoDocumentRequest();
    void documentEntryFailureKeepsWhatCameBefore();
    void everyFetchShowsItsBusyMessage();

private:
    // The text of the client's error for a status-400 answer to `path`.
    QString bad_request_text(const char* path) const {
        // The path is joined straight onto base_url(), so callers pass it with its leading slash.
        // The service must already exist, which holds from initTestCase() on.
        return QStringLiteral("400 Client Error: Bad Request for url: ") + m_service->base_url() +
               QString::fromLatin1(path);
    }

    // Created in initTestCase() and used by every test after it. Queued answers, faults and the
    // journal live in the service and not in the fixture, so they outlast a single test unless
    // they are reset.
    std::unique_ptr<KolvexLocal> m_service;
};

void ReferenceDataTest::initTestCase() {
    m_service = start_demo_service();
    // A failure here makes Qt Test skip the test functions, so none of them runs without a
    // service.
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
}

void ReferenceDataTest::init() {
    // Qt Test calls this before each data row too, not just before each function. unitAnswers()
    // relies on that when it expects exactly one journal entry per row.
    m_service->reset();
}

// ---- Units and groups ----

void ReferenceDataTest::unitAnswers_data() {
    QTest::addColumn<QByteArray>("answer"); // empty: the demo shop answers; "400": that status
    QTest::addColumn<QString>("units");
    QTest::addColumn<bool>("default_handed_over");
    QTest::addColumn<bool>("warned");
    QTest::newRow("demo shop") << QByteArray() << QStringLiteral("шт:1,пара:2,кг:3,м:4,уп:5") << true
                               << false;
    // A missing ID and a null ID both keep the unit with a blank ID. The entry whose name is the
    // number 5 and the bare string "junk" are dropped without a warning.
    QTest::newRow("unit without id, name not text")
        << QByteArray(R"({"ok": true, "result": [{"name": "шт", "id": 1}, {"name": "кор"},
                         {"name": 5, "id": 3}, {"name": "л", "id": null}, "junk"]})")
        << QStringLiteral("шт:1,кор:,л:") << true << false;
    // The result holds a usable unit, but ok is false, so it is ignored and "old:9" stays. That is
    // no failed fetch: nothing is shown and the default unit is still handed to the table.
    QTest::newRow("ok false keeps the options")
        << QByteArray(R"({"ok": false, "result": [{"name": "шт", "id": 1}]})") << QStringLiteral("old:9")
        << true << false;
    QTest::newRow("not a map") << QByteArray(R"([{"name": "шт", "id": 1}])") << QStringLiteral("old:9")
                               << true << false;
    QTest::newRow("no names") << QByteArray(R"({"ok": true, "result": []})") << QStringLiteral("old:9")
                              << true << false;
    // The one row where the default unit does not reach the table: the error ends the reload
    // before that step.
    QTest::newRow("failed fetch") << QByteArray("400") << QStringLiteral("old:9") << false << true;
}

void ReferenceDataTest::unitAnswers() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, units);
    QFETCH(bool, default_handed_over);
    QFETCH(bool, warned);
    PurchaseFixture fixture(*m_service);
    // A former option that no answer contains, so "kept" and "replaced" give different results.
    // The ID 9 is also the configured default, which shows up in the table only if the reload
    // hands it over.
    fixture.table->set_unit_options({UnitValue{QStringLiteral("old"), 9}});
    fixture.settings.default_unit_id = 9;
    // "400" is a marker and not a body, so it has to be tested before the answer is parsed as
    // JSON.
    if (answer == "400") {
        m_service->add_fault({{"path", "/v1/Unit/Get"}, {"status", 400}});
    } else if (!answer.isEmpty()) {
        answer_next(*m_service, "/v1/Unit/Get", parsed(answer));
    }
    ScriptedPrompts prompts;
    if (warned) {
        prompts.expect_warning();
    }
    fixture.reference().reload_units();

    // QVERIFY leaves the function on failure, ahead of constFirst() below, which needs a non-empty
    // list.
    QVERIFY(prompts.all_answered());
    QCOMPARE(units_text(fixture.table->unit_options()), units);
    QCOMPARE(fixture.table->default_unit_id(), default_handed_over ? std::optional<int>(9) : std::nullopt);
    if (warned) {
        QCOMPARE(prompts.recorded().constFirst().title, QStringLiteral("Units Fetch Failed"));
        QCOMPARE(prompts.recorded().constFirst().text, bad_request_text("/v1/Unit/Get"));
    }
    const Json journal = m_service->journal();
    // This holds for the status-400 row as well: the refused request is in the journal, and it is
    // not sent a second time.
    QCOMPARE(journal.size(), size_t(1));
    QCOMPARE(shown(journal[0]["path"]), QStringLiteral("/v1/Unit/Get"));
    QCOMPARE(shown(journal[0]["body_text"]), QStringLiteral("{}"));
}

void ReferenceDataTest::groupAnswers_data() {
    QTest::addColumn<QByteArray>("answer"); // empty: the demo shop answers; "400": that status
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("warning");
    QTest::newRow("demo shop") << QByteArray()
                               << QStringList{QStringLiteral("Одежда"), QStringLiteral("Одежда/Футболки")}
                               << QString();
    // Groups need a text path and a child_count other than 0. A (0), B (missing) and E (null) are
    // skipped, as is the path 7, while the text "2" counts as a number, which leaves C and D.
    QTest::newRow("child_count 0 or missing is skipped")
        << QByteArray(R"({"ok": true, "result": [{"path": "A", "child_count": 0}, {"path": "B"},
                         {"path": "C", "child_count": 3}, {"path": 7, "child_count": 1},
                         {"path": "D", "child_count": "2"}, {"path": "E", "child_count": null}]})")
        << QStringList{QStringLiteral("C"), QStringLiteral("D")} << QString();
    // A valid answer that has nothing left after the filter is treated like an empty one: the
    // former options stay and no warning is shown.
    QTest::newRow("every group skipped keeps the options")
        << QByteArray(R"({"ok": true, "result": [{"path": "A", "child_count": 0}]})")
        << QStringList{QStringLiteral("old")} << QString();
    QTest::newRow("ok false keeps the options")
        << QByteArray(R"({"ok": false, "result": [{"path": "A", "child_count": 1}]})")
        << QStringList{QStringLiteral("old")} << QString();
    // A is valid and comes before the bad entry, yet it is not taken over: the groups are replaced
    // as a whole or not at all. Partners and documents differ, as they keep the entries read
    // before the bad one.
    QTest::newRow("child_count not an integer")
        << QByteArray(R"({"ok": true, "result": [{"path": "A", "child_count": 1}, {"path": "B",
                         "child_count": "x"}]})")
        << QStringList{QStringLiteral("old")} << QStringLiteral("child_count is not an integer: \"x\"");
    // "%URL%" is a marker that groupAnswers() replaces with the client's error text, which
    // contains the service's address.
    QTest::newRow("failed fetch") << QByteArray("400") << QStringList{QStringLiteral("old")}
                                  << QStringLiteral("%URL%");
}

void ReferenceDataTest::groupAnswers() {
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, groups);
    QFETCH(QString, warning);
    PurchaseFixture fixture(*m_service);
    fixture.table->set_group_options({QStringLiteral("old")});
    if (answer == "400") {
        m_service->add_fault({{"path", "/v1/ItemGroup/Get"}, {"status", 400}});
    } else if (!answer.isEmpty()) {
        answer_next(*m_service, "/v1/ItemGroup/Get", parsed(answer));
    }
    ScriptedPrompts prompts;
    if (!warning.isEmpty()) {
        prompts.expect_warning();
    }
    fixture.reference().reload_groups();

    QVERIFY(prompts.all_answered());
    if (answer.isEmpty()) { // the demo shop's groups, parents before their children
        // Just the first two entries are compared and one more is looked up, so the demo shop may
        // hold further groups without breaking this row.
        QCOMPARE(fixture.table->group_options().mid(0, 2), groups);
        QVERIFY(fixture.table->group_options().contains(QStringLiteral("Аксессуары/Носки")));
    } else {
        QCOMPARE(fixture.table->group_options(), groups);
    }
    if (!warning.isEmpty()) {
        QCOMPARE(prompts.recorded().constFirst().title, QStringLiteral("Groups Fetch Failed"));
        QCOMPARE(prompts.recorded().constFirst().text,
                 warning == QStringLiteral("%URL%") ? bad_request_text("/v1/ItemGroup/Get") : warning);
    }
}

// ---- Stocks ----

void ReferenceDataTest::stocksSelectTheDefaultAndLoadItsDocuments_data() {
    QTest::addColumn<QVariant>("default_stock"); // invalid: none configured
    QTest::addColumn<QString>("current");
    QTest::addColumn<QList<qint64>>("documents");
    const QList<qint64> first_stock_documents{4, 3, 2}; // open ones, newest first
    QTest::newRow("no default: the first")
        << QVariant() << QStringLiteral("Основной склад") << first_stock_documents;
    QTest::newRow("default 2") << QVariant(2) << QStringLiteral("Магазин на Ленина") << QList<qint64>{5};
    // Stock 9 does not exist, so the result has to equal the row without a default: stock 1 with
    // documents 4, 3 and 2.
    QTest::newRow("default not among them: the first")
        << QVariant(9) << QStringLiteral("Основной склад") << first_stock_documents;
}

void ReferenceDataTest::stocksSelectTheDefaultAndLoadItsDocuments() {
    QFETCH(QVariant, default_stock);
    QFETCH(QString, current);
    QFETCH(QList<qint64>, documents);
    PurchaseFixture fixture(*m_service);
    // With an invalid QVariant the setting is left untouched, which is the "none configured" case.
    if (default_stock.isValid()) {
        fixture.settings.default_stock_id = default_stock.toInt();
    }
    ScriptedPrompts prompts;
    fixture.reference().reload_stocks();

    QCOMPARE(PurchaseFixture::texts(fixture.stock_combo),
             (QStringList{QStringLiteral("Основной склад"), QStringLiteral("Магазин на Ленина")}));
    QCOMPARE(fixture.stock_combo->currentText(), current);
    QCOMPARE(fixture.stock_combo->currentData(),
             QVariant(qint64(current == QStringLiteral("Основной склад") ? 1 : 2)));
    QCOMPARE(fixture.purchase_combo->itemText(0), QStringLiteral("Создать новый"));
    QCOMPARE(document_ids(fixture.purchase_combo), documents);
    QCOMPARE(fixture.purchase_combo->currentIndex(), 0);
    // Signals left blocked would stop later picks by the user from reloading the documents.
    QVERIFY(!fixture.stock_combo->signalsBlocked());
    // one document request, for the stock now current
    QCOMPARE(journal_paths(*m_service),
             (QStringList{QStringLiteral("/v1/Stock/Get"), QStringLiteral("/v1/DocPurchase/Get")}));
    QCOMPARE(shown(m_service->journal(QStringLiteral("/v1/DocPurchase/Get"))[0]["body"]["stock_ids"]),
             QStringLiteral("[%1]").arg(fixture.stock_combo->currentData().toLongLong()));
}

// An answer with ok false is handled differently for stocks than for units and groups: the old
// entries go instead of staying. Without a stock there is nothing to ask documents for, so the
// document request is left out too.
void ReferenceDataTest::stockAnswerNotUsableEmptiesBothSelectors() {
    PurchaseFixture fixture(*m_service);
    fixture.reference().reload_stocks();
    // Moves off row 0 so that the return to it can be seen afterwards.
    fixture.purchase_combo->setCurrentIndex(2);
    answer_next(*m_service, "/v1/Stock/Get",
                {{"ok", false}, {"result", Json::array({{{"name", "S"}, {"id", 1}}})}});
    // Drops the two requests of the first reload from the journal. The answer queued just before
    // has to survive this call, since the second reload is meant to receive it.
    m_service->clear_journal();
    ScriptedPrompts prompts; // no box
    fixture.reference().reload_stocks();

    QCOMPARE(fixture.stock_combo->count(), 0);
    QCOMPARE(PurchaseFixture::texts(fixture.purchase_combo), QStringList{QStringLiteral("Создать новый")});
    QCOMPARE(fixture.purchase_combo->currentIndex(), 0);
    QCOMPARE(journal_paths(*m_service), QStringList{QStringLiteral("/v1/Stock/Get")});
}

// A failed fetch, unlike an unusable answer, leaves the stock list and the chosen stock alone. The
// document request still follows, for the stock that stayed current.
void ReferenceDataTest::failedStockFetchKeepsTheStocksAndStillReloadsDocuments() {
    PurchaseFixture fixture(*m_service);
    fixture.reference().reload_stocks();
    // The second stock is chosen because a fall back to the first would then be noticed: document
    // 5 belongs to it, while the first has 4, 3 and 2. The pick sends a document request of its
    // own, hence the cleared journal below.
    fixture.stock_combo->setCurrentIndex(1);
    m_service->add_fault({{"path", "/v1/Stock/Get"}, {"status", 400}});
    m_service->clear_journal();
    ScriptedPrompts prompts;
    prompts.expect_warning();
    fixture.reference().reload_stocks();

    QVERIFY(prompts.all_answered());
    QCOMPARE(prompts.recorded().constFirst().title, QStringLiteral("Stocks Fetch Failed"));
    QCOMPARE(prompts.recorded().constFirst().text, bad_request_text("/v1/Stock/Get"));
    QCOMPARE(fixture.stock_combo->count(), 2);
    QCOMPARE(fixture.stock_combo->currentIndex(), 1);
    QVERIFY(!fixture.stock_combo->signalsBlocked());
    QCOMPARE(journal_paths(*m_service),
             (QStringList{QStringLiteral("/v1/Stock/Get"), QStringLiteral("/v1/DocPurchase/Get")}));
    QCOMPARE(document_ids(fixture.purchase_combo), QList<qint64>{5});
}

void ReferenceDataTest::pickingAnotherStockResetsTheDocument() {
    PurchaseFixture fixture(*m_service);
    fixture.reference().reload_stocks();
    // Document 3 sits in row 2 of 4, 3, 2 below the "Создать новый" entry, so a later index of 0
    // proves a reset.
    select_purchase_doc_by_id(fixture.purchase_combo, 3);
    QCOMPARE(fixture.purchase_combo->currentData(), QVariant(qint64(3)));
    m_service->clear_journal();

    fixture.stock_combo->setCurrentIndex(1); // the user picks the second stock
    QCOMPARE(journal_paths(*m_service), QStringList{QStringLiteral("/v1/DocPurchase/Get")});
    QCOMPARE(document_ids(fixture.purchase_combo), QList<qint64>{5});
    QCOMPARE(fixture.purchase_combo->currentIndex(), 0);

    // and back: the document chosen before is not chosen again
    fixture.stock_combo->setCurrentIndex(0);
    // Document 3 is in the list again, so index 0 shows that the earlier choice was dropped and
    // not that it could not be found.
    QCOMPARE(document_ids(fixture.purchase_combo), (QList<qint64>{4, 3, 2}));
    QCOMPARE(fixture.purchase_combo->currentIndex(), 0);
}

// ---- Partners ----

void ReferenceDataTest::partnersGetACompleterAndTheDefault() {
    PurchaseFixture fixture(*m_service);
    // The setting is text while the entries carry whole numbers, so "3" has to be converted to
    // match the partner with ID 3.
    fixture.settings.partner_id = QStringLiteral("3");
    ScriptedPrompts prompts;
    fixture.reference().reload_partners();

    QCOMPARE(fixture.partner_combo->count(), 5);
    QCOMPARE(fixture.partner_combo->currentText(), QStringLiteral("ООО «Север Обувь»"));
    QCOMPARE(fixture.partner_combo->currentData(), QVariant(qint64(3)));
    QCOMPARE(shown(m_service->journal()[0]["body_text"]), QStringLiteral("{}"));
    QCompleter* completer = fixture.partner_combo->completer();
    QVERIFY(completer != nullptr);
    completer->setCompletionPrefix(QStringLiteral("обувь")); // inside the name, other case
    QCOMPARE(completer->completionCount(), 1);
    QCOMPARE(completer->currentCompletion(), QStringLiteral("ООО «Север Обувь»"));
    // The lower-case prefix matches three of the five partners, so the completer narrows the list
    // without regard to case.
    completer->setCompletionPrefix(QStringLiteral("ооо"));
    QCOMPARE(completer->completionCount(), 3);

    // a partner ID that is not among them: the first partner
    fixture.settings.partner_id = QStringLiteral("99");
    fixture.reference().reload_partners();
    QCOMPARE(fixture.partner_combo->currentIndex(), 0);
    // Both reloads made a completer, and the replaced one is still a child of the combo box
    // because its deletion is deferred. The search goes by object name, so other completers of the
    // combo box do not count.
    QCOMPARE(fixture.partner_combo->findChildren<QCompleter*>(QStringLiteral("partner_completer")).size(), 2);
    // The test does not return to the event loop, so the deferred deletion has to be carried out
    // by hand. The completer pointer fetched earlier should not be used past this point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(fixture.partner_combo->findChildren<QCompleter*>(QStringLiteral("partner_completer")).size(), 1);
}

void ReferenceDataTest::partnerIdsAreWholeNumbers() {
    PurchaseFixture fixture(*m_service);
    fixture.settings.partner_id = QStringLiteral("7");
    // The text ID "7" becomes the number 7 and also matches the configured partner. The entry
    // without an ID and the one with a null name are left out, so Beta lands in row 1, apart from
    // row 0 that a failed match would give.
    answer_next(*m_service, "/v1/Partner/Get",
                ok_answer(parsed(R"([{"name": "Alfa", "id": 1}, {"name": "Beta", "id": "7"},
                                     {"name": "Nameless"}, {"name": null, "id": 2}])")));
    ScriptedPrompts prompts;
    fixture.reference().reload_partners();
    QCOMPARE(PurchaseFixture::texts(fixture.partner_combo),
             (QStringList{QStringLiteral("Alfa"), QStringLiteral("Beta")}));
    QCOMPARE(fixture.partner_combo->itemData(1), QVariant(qint64(7)));
    QCOMPARE(fixture.partner_combo->currentIndex(), 1);

    // an ID "x" stops the reload there: the partners before it stay
    answer_next(*m_service, "/v1/Partner/Get",
                ok_answer(parsed(R"([{"name": "Gamma", "id": 3}, {"name": "Bad", "id": "x"},
                                     {"name": "Delta", "id": 4}])")));
    prompts.expect_warning();
    fixture.reference().reload_partners();
    QVERIFY(prompts.all_answered());
    QCOMPARE(prompts.recorded().constLast().title, QStringLiteral("Partners Fetch Failed"));
    QCOMPARE(prompts.recorded().constLast().text, QStringLiteral("Partner id is not an integer: \"x\""));
    // Alfa and Beta are gone, so the old list was cleared before the bad ID was met. Gamma had
    // been added by then, and Delta after it is never reached.
    QCOMPARE(PurchaseFixture::texts(fixture.partner_combo), QStringList{QStringLiteral("Gamma")});
    // The reload has to unblock the signals on its error path as well.
    QVERIFY(!fixture.partner_combo->signalsBlocked());
}

void ReferenceDataTest::failedPartnerFetchKeepsThePartners() {
    PurchaseFixture fixture(*m_service);
    fixture.reference().reload_partners();
    // The last of the five rows, so a list refilled with the first partner selected would not pass
    // as unchanged.
    fixture.partner_combo->setCurrentIndex(4);
    m_service->add_fault({{"path", "/v1/Partner/Get"}, {"status", 400}});
    ScriptedPrompts prompts;
    prompts.expect_warning();
    fixture.reference().reload_partners();
    QVERIFY(prompts.all_answered());
    QCOMPARE(prompts.recorded().constFirst().title, QStringLiteral("Partners Fetch Failed"));
    QCOMPARE(prompts.recorded().constFirst().text, bad_request_text("/v1/Partner/Get"));
    QCOMPARE(fixture.partner_combo->count(), 5);
    QCOMPARE(fixture.partner_combo->currentIndex(), 4);
    QVERIFY(!fixture.partner_combo->signalsBlocked());
}

// ---- Purchase documents ----

void ReferenceDataTest::documentFilterAndTexts() {
    PurchaseFixture fixture(*m_service);
    fixture.add_stock(QStringLiteral("1")); // ID as text
    // The first journal entry has to be the request of the reload below and not one that adding
    // the stock may have set off.
    m_service->clear_journal();
    answer_next(
        *m_service, "/v1/DocPurchase/Get",
        ok_answer(parsed(R"([{"id": 812, "code": "P-812", "partner": {"name": "Alfa"}, "amount": 1234.5},
                                     {"id": "813", "code": "", "note": "срочно"},
                                     {"code": "no id"}, "junk"])")));
    ScriptedPrompts prompts;
    fixture.reference().reload_purchase_docs();

    // The body is compared as text, so the order of the keys counts as well as the values. The
    // stock ID was given as the text "1" and has to go out as the number 1.
    QCOMPARE(shown(m_service->journal()[0]["body_text"]),
             QStringLiteral(R"({"performed":false,"blocked":false,"stock_ids":[1],"deleted":false,)"
                            R"("sort_orders":[{"column":"date","direction":"desc"}],"limit":50})"));
    // The parts of a label are joined by a bullet and absent ones are left out. An empty code
    // gives way to the ID, as in 813, and the amount 1234.5 appears as 1234. The entry without an
    // ID and "junk" get no row.
    QCOMPARE(PurchaseFixture::texts(fixture.purchase_combo),
             (QStringList{QStringLiteral("Создать новый"), QStringLiteral("P-812 • Alfa • 1234"),
                          QStringLiteral("813 • срочно")}));
    QCOMPARE(fixture.purchase_combo->itemData(2), QVariant(qint64(813)));
    // Having no data is what sets the first row apart from the rows of real documents.
    QVERIFY(!fixture.purchase_combo->itemData(0).isValid());
}

// Document 3 is current before each reload. An expected value of 0 means that no document is
// selected, in other words the "Создать новый" row.
void ReferenceDataTest::documentReloadSelects_data() {
    QTest::addColumn<bool>("preserve");
    QTest::addColumn<QVariant>("selected_id");
    QTest::addColumn<bool>("third_still_open");
    QTest::addColumn<qint64>("current");
    QTest::newRow("current stays") << true << QVariant() << true << qint64(3);
    QTest::newRow("current no longer open") << true << QVariant() << false << qint64(0);
    // The given ID wins over the current document 3 and may be text.
    QTest::newRow("given document") << true << QVariant(QStringLiteral("2")) << true << qint64(2);
    // Without preserve, both the given ID 2 and the current document 3 are ignored, although both
    // are still in the list.
    QTest::newRow("given but not preserving") << false << QVariant(2) << true << qint64(0);
    // An ID that cannot be read does not fall back to the current document 3, although that one is
    // still open.
    QTest::newRow("given, not an integer") << true << QVariant(QStringLiteral("x")) << true << qint64(0);
}

void ReferenceDataTest::documentReloadSelects() {
    QFETCH(bool, preserve);
    QFETCH(QVariant, selected_id);
    QFETCH(bool, third_still_open);
    QFETCH(qint64, current);
    PurchaseFixture fixture(*m_service);
    fixture.reference().reload_stocks();
    select_purchase_doc_by_id(fixture.purchase_combo, 3);
    if (!third_still_open) { // performed meanwhile
        // Leaves out document 3 but keeps its neighbours, so the selection has to go to the first
        // row and not to a nearby document.
        answer_next(*m_service, "/v1/DocPurchase/Get", ok_answer(parsed(R"([{"id": 4}, {"id": 2}])")));
    }
    ScriptedPrompts prompts;
    fixture.reference().reload_purchase_docs(preserve, selected_id);
    QCOMPARE(selected_purchase_doc_id(fixture.purchase_combo).value_or(0), current);
    QVERIFY(!fixture.purchase_combo->signalsBlocked());
}

// A missing stock, an ID of 0 and an ID that is not a number all have to count as "no stock".
void ReferenceDataTest::noStockSendsNoDocumentRequest_data() {
    QTest::addColumn<QVariant>("stock"); // invalid: no stock entry
    QTest::newRow("no stock") << QVariant();
    QTest::newRow("stock 0") << QVariant(0);
    QTest::newRow("stock id not a number") << QVariant(QStringLiteral("main"));
}

void ReferenceDataTest::noStockSendsNoDocumentRequest() {
    QFETCH(QVariant, stock);
    PurchaseFixture fixture(*m_service);
    if (stock.isValid()) {
        fixture.add_stock(stock);
    }
    // An outdated document that is selected and also asked for by its ID 1 in the reload. It has
    // to vanish all the same, because nothing is fetched that could confirm it.
    fixture.purchase_combo->addItem(QStringLiteral("old"), QVariant(1));
    fixture.purchase_combo->setCurrentIndex(1);
    ScriptedPrompts prompts;
    fixture.reference().reload_purchase_docs(true, QVariant(1));
    QCOMPARE(PurchaseFixture::texts(fixture.purchase_combo), QStringList{QStringLiteral("Создать новый")});
    QCOMPARE(fixture.purchase_combo->currentIndex(), 0);
    QVERIFY(m_service->journal().empty());
}

// Entries are added one by one, so the bad ID in B ends the reload with A already in the list and
// C never read. Document 4 is then still selected, as asked.
void ReferenceDataTest::documentEntryFailureKeepsWhatCameBefore() {
    PurchaseFixture fixture(*m_service);
    fixture.add_stock(qint64(1));
    answer_next(
        *m_service, "/v1/DocPurchase/Get",
        ok_answer(parsed(R"([{"id": 4, "code": "A"}, {"id": "x", "code": "B"}, {"id": 2, "code": "C"}])")));
    ScriptedPrompts prompts;
    prompts.expect_warning();
    fixture.reference().reload_purchase_docs(true, QVariant(4));
    QVERIFY(prompts.all_answered());
    QCOMPARE(prompts.recorded().constFirst().title, QStringLiteral("Документы"));
    QCOMPARE(prompts.recorded().constFirst().text, QStringLiteral("Document id is not an integer: \"x\""));
    QCOMPARE(PurchaseFixture::texts(fixture.purchase_combo),
             (QStringList{QStringLiteral("Создать новый"), QStringLiteral("A")}));
    QCOMPARE(fixture.purchase_combo->currentIndex(), 1); // the selection rule still applies
    QVERIFY(!fixture.purchase_combo->signalsBlocked());

    // When the whole request fails, even the documents loaded before are removed, unlike stocks
    // and partners, which keep theirs.
    m_service->add_fault({{"path", "/v1/DocPurchase/Get"}, {"status", 400}});
    prompts.expect_warning();
    fixture.reference().reload_purchase_docs();
    // The same prompts object already holds the warning of the first half, so the newest entry is
    // the one to check.
    QCOMPARE(prompts.recorded().constLast().text, bad_request_text("/v1/DocPurchase/Get"));
    QCOMPARE(PurchaseFixture::texts(fixture.purchase_combo), QStringList{QStringLiteral("Создать новый")});
}

void ReferenceDataTest::everyFetchShowsItsBusyMessage() {
    PurchaseFixture fixture(*m_service);
    ScriptedPrompts prompts;
    // Has to exist before the first reload to catch its message.
    BusyDialogWatcher watcher;
    ReferenceData reference = fixture.reference();
    reference.reload_units();
    reference.reload_groups();
    reference.reload_stocks(); // with the documents of the first stock
    reference.reload_partners();
    // The full list is compared, so an extra, missing or reordered message fails the test.
    // "Fetching purchases..." comes between stocks and partners because the stock reload fetches
    // the documents itself.
    QCOMPARE(watcher.seen, (QStringList{QStringLiteral("Loading | Fetching units..."),
                                        QStringLiteral("Loading | Fetching groups..."),
                                        QStringLiteral("Loading | Fetching stocks..."),
                                        QStringLiteral("Loading | Fetching purchases..."),
                                        QStringLiteral("Loading | Fetching partners...")}));
}

TALDOR_REGISTER_TEST(ReferenceDataTest);
#include "reference_data_test.moc"
