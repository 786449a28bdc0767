/*
 * Tests the item import on two levels: the helper functions that build suffixes, progress texts
 * and request entries are called directly, and whole runs are sent through a client to a local
 * Kolvex service. A run goes through ImportRecord, which gathers the progress texts and assigned
 * IDs from the callbacks. The tests then compare that record with the service's journal of
 * requests and with the items in its state. The service fixture is shared by the test functions
 * and reset before each one, because the tests count journal entries from zero. The clock is held
 * at 12 March 2026, which is why the expected group paths contain 0312.
 */
#include "common/clock.h"
#include "kolvex_local/kolvex_client.h"
#include "purchase/item_import.h"
#include "support/test_registry.h"

#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <set>
#include <tuple>

using namespace taldor;
using taldor::testing::KolvexFixture;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace {

// Filters the journal down to import requests, so other calls made by the client do not disturb
// the counts.
const QString IMPORT_PATH = QStringLiteral("/v1/Item/Import");
// These messages must match the importer's wording exactly, since the progress lists are compared
// as whole strings.
const QString PREPARING = QStringLiteral("Импорт товаров: подготовка пакетов...");
const QString FINISHED = QStringLiteral("Импорт товаров завершён");
const QString NOTHING_TO_DO = QStringLiteral("Импорт товаров: все позиции уже имеют ID");

// Fields not passed here keep their defaults, so a row has no item ID unless the test sets one
// afterwards.
ImportRow import_row(int position, const QString& name, const QString& barcode,
                     const QString& group = QString()) {
    ImportRow row;
    row.row = position;
    row.name = name;
    row.barcode = barcode;
    row.group = group;
    return row;
}

// `count` rows named and barcoded by their position, in the group Одежда/Футболки.
std::vector<ImportRow> numbered_rows(int count) {
    std::vector<ImportRow> rows;
    // Barcodes are 4600000 plus the position, so row 249 has 4600249 and row 499 has 4600499.
    // Being unique, they let a test trace an item on the service back to its row.
    for (int i = 0; i < count; ++i) {
        rows.push_back(import_row(i, QStringLiteral("Товар %1").arg(i), QString::number(4600000 + i),
                                  QStringLiteral("Одежда/Футболки")));
    }
    return rows;
}

// Gives 0 to size - 1, the list that asks build_import_payloads to consider every row.
std::vector<int> all_positions(const std::vector<ImportRow>& rows) {
    std::vector<int> positions;
    for (size_t i = 0; i < rows.size(); ++i) {
        positions.push_back(static_cast<int>(i));
    }
    return positions;
}

// A JSON string is returned without its quotes, and other values as their JSON text, so the number
// 812 and the string "812" both read as 812. IDs can then be compared whichever form the service
// uses.
QString text(const Json& value) {
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

// Works on ordered JSON because the plain nlohmann type sorts its keys, which would hide a wrong
// order.
QStringList keys_of(const OrderedJson& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.append(QString::fromStdString(it.key()));
    }
    return keys;
}

// The bodies of the import requests in the journal, parsed from the text as sent (key order kept).
std::vector<OrderedJson> sent_bodies(const taldor::testing::KolvexLocal& service) {
    std::vector<OrderedJson> bodies;
    for (const Json& entry : service.journal(IMPORT_PATH)) {
        bodies.push_back(OrderedJson::parse(entry.at("body_text").get<std::string>()));
    }
    return bodies;
}

// Everything one import run reported.
struct ImportRecord {
    QStringList progress; // "current/total message"
    std::vector<AssignedIds> batches;
    QMap<int, QString> ids;

    // The callbacks write straight into the members, so whatever was reported before an exception
    // is still there after it; failingBatchEndsTheRun depends on this. Nothing is cleared at the
    // start, so use a new record for each run.
    void run(ApiClient& api, const std::vector<ImportRow>& rows,
             const ImportSettings& settings = ImportSettings()) {
        import_and_match_until_ids(
            api, rows, settings,
            [this](const AssignedIds& assigned) {
                // Batches keep one element per callback, even an empty one, while ids merges them
                // and lets a later ID for the same row replace an earlier one.
                batches.push_back(assigned);
                for (const auto& [row, id] : assigned) {
                    ids.insert(row, id);
                }
            },
            ProgressCallback([this](int current, int total, const QString& message) {
                progress.append(QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(message));
            }));
    }
};

// The service's item ID of each primary barcode.
QMap<QString, QString> service_ids_by_barcode(const taldor::testing::KolvexLocal& service) {
    // Keyed by the first barcode only, so a row sent with several barcodes is found under its
    // first one. The at() calls throw if the state lacks a field, which fails the test instead of
    // comparing empty texts.
    QMap<QString, QString> ids;
    const Json state = service.state();
    for (const Json& item : state.at("items")) {
        ids.insert(text(item.at("barcodes").at(0)), text(item.at("id")));
    }
    return ids;
}

} // namespace


// Each private slot is a test function, and a slot ending in _data supplies the rows for the slot
// of the same name. Qt calls init before every test function and again for every data row.
class ItemImportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void groupSuffix_data();
    void groupSuffix();
    void progressText_data();
    void progressText();
    void snapshotCopiesTheRows();
    void entriesBuilt_data();
    void entriesBuilt();
    void entriesSkipped();

    void fiveHundredRowsInThreeBatches();
    void bodyKeysInOrder();
    void groupPathsSent_data();
    void groupPathsSent();
    void nothingOutstandingSendsNothing();
    void rowWithoutNameNeverSent();
    void answerMatchedByIndexThenPosition_data();
    void answerMatchedByIndexThenPosition();
    void itemIdForms_data();
    void itemIdForms();
    void answerShapes_data();
    void answerShapes();
    void secondPassForRowsStillWithoutId_data();
    void secondPassForRowsStillWithoutId();
    void failingBatchEndsTheRun();

private:
    KolvexFixture m_kolvex;
};

void ItemImportTest::initTestCase() {
    // If the service does not start, the check fails here with its error text and Qt runs none of
    // the test functions.
    QVERIFY2(m_kolvex.start(), qPrintable(m_kolvex.service->error()));
    // Group suffixes are made from the current date, so a real clock would change the expected
    // paths from day to day.
    set_fixed_now_for_tests(QDateTime(QDate(2026, 3, 12), QTime(9, 30)));
}

// Without the reset, requests and items from an earlier data row would be counted in the next one,
// and checks such as a journal size of 1 would fail.
void ItemImportTest::init() {
    m_kolvex.service->reset();
}

void ItemImportTest::cleanupTestCase() {
    // The fixed time is set through a free function and does not end with this object, so it is
    // released here for tests that run later in the same program.
    set_fixed_now_for_tests(std::nullopt);
}

// The suffix is the two-digit month and day, optionally preceded by the trimmed prefix and an
// underscore. The first row shows that the switch wins: with it off, even a prefix gives an empty
// suffix.
void ItemImportTest::groupSuffix_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("off") << false << QStringLiteral("Контрагент") << QDate(2026, 3, 12) << QString();
    QTest::newRow("month and day") << true << QString() << QDate(2026, 3, 12) << QStringLiteral("0312");
    QTest::newRow("December") << true << QString() << QDate(2026, 12, 1) << QStringLiteral("1201");
    QTest::newRow("prefix") << true << QStringLiteral("Контрагент") << QDate(2026, 3, 12)
                            << QStringLiteral("Контрагент_0312");
    QTest::newRow("prefix trimmed") << true << QStringLiteral("  ООО Лето ") << QDate(2026, 7, 4)
                                    << QStringLiteral("ООО Лето_0704");
    // The prefix trims to nothing, so the underscore goes as well: the result is 0704, not _0704.
    QTest::newRow("blank prefix") << true << QStringLiteral("   ") << QDate(2026, 7, 4)
                                  << QStringLiteral("0704");
}

void ItemImportTest::groupSuffix() {
    QFETCH(bool, on);
    QFETCH(QString, prefix);
    QFETCH(QDate, date);
    QFETCH(QString, suffix);
    QCOMPARE(group_suffix(on, prefix, date), suffix);
}

void ItemImportTest::progressText_data() {
    QTest::addColumn<qlonglong>("processed");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<QString>("expected");
    const QString base = QStringLiteral("Импорт товаров: пакет 1/2");
    // 249 of 300 is exactly 83%, so this row involves no rounding.
    QTest::newRow("example") << 249LL << 300LL << base + QStringLiteral(" — 83% (249/300)");
    // Without a positive total there is no percentage to work out, so the base text comes back
    // unchanged.
    QTest::newRow("no total") << 5LL << 0LL << base;
    QTest::newRow("negative total") << 5LL << -1LL << base;
    QTest::newRow("none done") << 0LL << 500LL << base + QStringLiteral(" — 0% (0/500)");
    // 1/8 is 12.5%, halfway between 12 and 13, and goes to the even 12. In the next row 3/8 is
    // 37.5% and goes to the even 38. Ordinary half-up rounding would give 13 and fail here.
    QTest::newRow("half rounds to even, down") << 1LL << 8LL << base + QStringLiteral(" — 12% (1/8)");
    QTest::newRow("half rounds to even, up") << 3LL << 8LL << base + QStringLiteral(" — 38% (3/8)");
    QTest::newRow("49.8 rounds up") << 249LL << 500LL << base + QStringLiteral(" — 50% (249/500)");
    // The clamp applies to the printed count as well as the percentage: 600 of 500 is shown as
    // 500/500, and below, -3 is shown as 0/500.
    QTest::newRow("processed clamped to total")
        << 600LL << 500LL << base + QStringLiteral(" — 100% (500/500)");
    QTest::newRow("processed clamped to 0") << -3LL << 500LL << base + QStringLiteral(" — 0% (0/500)");
}

void ItemImportTest::progressText() {
    QFETCH(qlonglong, processed);
    QFETCH(qlonglong, total);
    QFETCH(QString, expected);
    const QString shown = import_progress_text(QStringLiteral("Импорт товаров: пакет 1/2"), processed, total);
    QCOMPARE(shown, expected);
    // Checks the em dash by its code point, so the test does not depend only on how the dash in
    // the literals above was typed or read.
    QVERIFY(total <= 0 || shown.contains(QChar(0x2014)));
}

// Every field gets a different value, so two fields swapped in the copy would show up in the
// comparison.
void ItemImportTest::snapshotCopiesTheRows() {
    ProductRowData row;
    row.name = QStringLiteral("Футболка");
    row.articul = QStringLiteral("FT-1");
    row.barcode = QStringLiteral("4600001,4600002");
    row.color = QStringLiteral("Красный");
    row.size = QStringLiteral("M");
    row.group = QStringLiteral("Одежда");
    row.unit_label = QStringLiteral("шт");
    row.icps = QStringLiteral("12345678901234567");
    row.code = QStringLiteral("77");
    row.item_id = QStringLiteral("812");
    // The blank row in front moves the filled one to position 1, which shows that the row number
    // comes from the position in the list and that blank rows are not dropped.
    const std::vector<ImportRow> snapshot = import_rows_snapshot({ProductRowData{}, row});
    QCOMPARE(snapshot.size(), size_t(2));
    QCOMPARE(snapshot[0].row, 0);
    const ImportRow& copy = snapshot[1];
    QCOMPARE(copy.row, 1);
    const QStringList copied{copy.name,  copy.articul,    copy.barcode, copy.color, copy.size,
                             copy.group, copy.unit_label, copy.icps,    copy.code,  copy.item_id};
    const QStringList original{row.name,  row.articul,    row.barcode, row.color, row.size,
                               row.group, row.unit_label, row.icps,    row.code,  row.item_id};
    QCOMPARE(copied, original);
}

// The group is always written with slashes, and the path is expected in the chosen separator. The
// suffix is one more level at the end, added only when the switch is on and the suffix is not
// empty.
void ItemImportTest::entriesBuilt_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("path");
    const QString clothes = QStringLiteral("Одежда/Футболки");
    QTest::newRow("suffix after the group") << clothes << QStringLiteral("0312") << true
                                            << QStringLiteral("/") << QStringLiteral("Одежда/Футболки/0312");
    // The separator is not doubled: a group that already ends with one takes the suffix directly
    // after it.
    QTest::newRow("group already ends with the separator")
        << QStringLiteral("Одежда/") << QStringLiteral("0312") << true << QStringLiteral("/")
        << QStringLiteral("Одежда/0312");
    // An empty group still gets the separator, so the path starts with a slash.
    QTest::newRow("empty group") << QString() << QStringLiteral("0312") << true << QStringLiteral("/")
                                 << QStringLiteral("/0312");
    // The slash inside the group is replaced too, not only the one before the suffix.
    QTest::newRow("backslash separator") << clothes << QStringLiteral("0312") << true << QStringLiteral("\\")
                                         << QStringLiteral("Одежда\\Футболки\\0312");
    QTest::newRow("empty separator is the slash")
        << clothes << QStringLiteral("0312") << true << QString() << QStringLiteral("Одежда/Футболки/0312");
    // A suffix is passed here although the switch is off, to show that the switch decides.
    QTest::newRow("switch off: group alone")
        << clothes << QStringLiteral("0312") << false << QStringLiteral("/") << clothes;
    QTest::newRow("switch off, backslash")
        << clothes << QString() << false << QStringLiteral("\\") << QStringLiteral("Одежда\\Футболки");
    QTest::newRow("switch off, empty group")
        << QString() << QString() << false << QStringLiteral("/") << QString();
    QTest::newRow("switch on, empty suffix")
        << clothes << QString() << true << QStringLiteral("/") << clothes;
}

void ItemImportTest::entriesBuilt() {
    QFETCH(QString, group);
    QFETCH(QString, suffix);
    QFETCH(bool, on);
    QFETCH(QString, separator);
    QFETCH(QString, path);
    // The barcode text mixes semicolon, comma, space and newline and repeats 4600001. It must come
    // out as 4600001,4600002: split at each of these, duplicates dropped, first occurrence kept in
    // place.
    ImportRow full =
        import_row(3, QStringLiteral("Футболка"), QStringLiteral("4600001;4600002, 4600001\n"), group);
    full.articul = QStringLiteral("FT-1");
    full.color = QStringLiteral("Красный");
    full.size = QStringLiteral("M");
    full.unit_label = QStringLiteral("шт");
    full.icps = QStringLiteral("12345678901234567");
    full.code = QStringLiteral("77");
    const ImportRow plain = import_row(4, QStringLiteral("Носки"), QStringLiteral("4600003"), group);
    const std::vector<ImportRow> rows{plain, full};

    // The positions are given in reverse, so entry 0 must come from rows[1], the full row. This
    // shows that entries follow the order of the positions and not the order of the rows.
    const ImportPass pass = build_import_payloads(rows, suffix, on, separator, QStringLiteral(","), {1, 0});
    QCOMPARE(pass.entries.size(), size_t(2));
    // There is one base path per entry, in the same order as the entries.
    QCOMPARE(pass.base_group_paths, (std::vector<QString>{path, path}));
    const OrderedJson& first = pass.entries[0];
    QCOMPARE(keys_of(first), (QStringList{"name", "articul", "barcodes", "color_name", "size_name",
                                          "group_path", "unit_name", "icps", "code", "index"}));
    QCOMPARE(text(first["name"]), QStringLiteral("Футболка"));
    QCOMPARE(text(first["articul"]), QStringLiteral("FT-1"));
    QCOMPARE(text(first["barcodes"]), QStringLiteral("4600001,4600002"));
    QCOMPARE(text(first["color_name"]), QStringLiteral("Красный"));
    QCOMPARE(text(first["size_name"]), QStringLiteral("M"));
    QCOMPARE(text(first["group_path"]), path);
    QCOMPARE(text(first["unit_name"]), QStringLiteral("шт"));
    QCOMPARE(text(first["icps"]), QStringLiteral("12345678901234567"));
    QCOMPARE(text(first["code"]), QStringLiteral("77"));
    // No ICPS and no code: the keys are left out; the other texts are sent empty.
    QCOMPARE(keys_of(pass.entries[1]), (QStringList{"name", "articul", "barcodes", "color_name", "size_name",
                                                    "group_path", "unit_name", "index"}));
    QCOMPARE(text(pass.entries[1]["articul"]), QString());

    // 12 + 1 + 3 + 1 + 15 makes the 32 lowercase hex digits of a UUID without hyphens. The fixed 4
    // is the version digit, and one of 8, 9, a or b is the variant digit.
    const QRegularExpression uuid4(QStringLiteral("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$"));
    const QString first_index = text(first["index"]);
    const QString second_index = text(pass.entries[1]["index"]);
    QVERIFY2(uuid4.match(first_index).hasMatch(), qPrintable(first_index));
    QVERIFY2(uuid4.match(second_index).hasMatch(), qPrintable(second_index));
    QVERIFY(first_index != second_index);
    QCOMPARE(pass.rows_by_index.size(), size_t(2));
    // The map leads to the position in the vector, not to ImportRow::row: the full row is numbered
    // 3 but stands at position 1.
    QCOMPARE(pass.rows_by_index.at(first_index.toStdString()), 1);
    QCOMPARE(pass.rows_by_index.at(second_index.toStdString()), 0);
}

// Rows 0 to 3 are left out for an existing ID, an empty name, an empty barcode and a barcode made
// only of separators. Rows 4 and 5 remain, so they become entries 0 and 1.
void ItemImportTest::entriesSkipped() {
    std::vector<ImportRow> rows{
        import_row(0, QStringLiteral("С ID"), QStringLiteral("1")),
        import_row(1, QString(), QStringLiteral("2")),
        import_row(2, QStringLiteral("Без штрихкода"), QString()),
        import_row(3, QStringLiteral("Одни разделители"), QStringLiteral(" ;, ")),
        import_row(4, QStringLiteral("Пустой ID"), QStringLiteral("5")),
        import_row(5, QStringLiteral("Другой разделитель"), QStringLiteral("6|7,6")),
    };
    rows[0].item_id = QStringLiteral("812");
    // An ID of blanks counts as no ID, so this row is still imported.
    rows[4].item_id = QStringLiteral("  ");
    const ImportPass pass = build_import_payloads(rows, QString(), false, QStringLiteral("/"),
                                                  QStringLiteral("|"), all_positions(rows));
    QCOMPARE(pass.entries.size(), size_t(2));
    QCOMPARE(text(pass.entries[0]["name"]), QStringLiteral("Пустой ID"));
    // The text 6|7,6 is split at the configured separator and at the comma too, the second 6 is
    // dropped, and the rest is joined with the configured separator.
    QCOMPARE(text(pass.entries[1]["barcodes"]), QStringLiteral("6|7"));
    // Only the rows asked for.
    QCOMPARE(
        build_import_payloads(rows, QString(), false, QStringLiteral("/"), QString(), {5}).entries.size(),
        size_t(1));
    QVERIFY(
        build_import_payloads(rows, QString(), false, QStringLiteral("/"), QString(), {}).entries.empty());
}

// A batch holds at most 249 rows, so 500 rows go out as 249, 249 and 2. The run reports once while
// preparing, once before and once after each batch, and once at the end, which makes eight
// messages.
void ItemImportTest::fiveHundredRowsInThreeBatches() {
    const std::vector<ImportRow> rows = numbered_rows(500);
    ImportSettings settings;
    settings.add_group_suffix = true;
    ImportRecord record;
    record.run(*m_kolvex.client, rows, settings);

    auto batch = [](int i, qlonglong done) {
        return import_progress_text(QStringLiteral("Импорт товаров: пакет %1/3").arg(i), done, 500);
    };
    // The number in front counts finished batches, while the one in the text counts rows. A
    // batch's first message therefore repeats the row count of the message before it.
    QCOMPARE(record.progress,
             (QStringList{QStringLiteral("0/3 ") + import_progress_text(PREPARING, 0, 500),
                          QStringLiteral("0/3 ") + batch(1, 0), QStringLiteral("1/3 ") + batch(1, 249),
                          QStringLiteral("1/3 ") + batch(2, 249), QStringLiteral("2/3 ") + batch(2, 498),
                          QStringLiteral("2/3 ") + batch(3, 498), QStringLiteral("3/3 ") + batch(3, 500),
                          QStringLiteral("3/3 ") + import_progress_text(FINISHED, 500, 500)}));
    // The list above is built with import_progress_text itself, so these two lines are checked
    // against plain text as well.
    QCOMPARE(record.progress[1], QStringLiteral("0/3 Импорт товаров: пакет 1/3 — 0% (0/500)"));
    // 498 of 500 is 99.6% and rounds to 100, so a message can show 100% while a batch is still to
    // be sent.
    QCOMPARE(record.progress[4], QStringLiteral("2/3 Импорт товаров: пакет 2/3 — 100% (498/500)"));

    const std::vector<OrderedJson> bodies = sent_bodies(*m_kolvex.service);
    QCOMPARE(bodies.size(), size_t(3));
    const size_t sizes[] = {249, 249, 2};
    std::set<std::string> indexes;
    for (size_t i = 0; i < bodies.size(); ++i) {
        const OrderedJson& data = bodies[i].at("data");
        QCOMPARE(data.size(), sizes[i]);
        for (const OrderedJson& entry : data) {
            // Within a run the suffix also carries the batch number, counted from 1, so the three
            // batches go to 0312-1, 0312-2 and 0312-3.
            QCOMPARE(text(entry.at("group_path")), QStringLiteral("Одежда/Футболки/0312-%1").arg(i + 1));
            indexes.insert(entry.at("index").get<std::string>());
        }
    }
    // A set drops repeats, so 500 members means that no index was used twice, even across batches.
    QCOMPARE(indexes.size(), size_t(500));
    // The last batch holds rows 498 and 499, so its second entry is row 499.
    QCOMPARE(text(bodies[2]["data"][1]["barcodes"]), QStringLiteral("4600499"));

    // Every row got the ID of its own item, reported batch by batch.
    QCOMPARE(record.batches.size(), size_t(3));
    QCOMPARE(record.batches[0].size(), size_t(249));
    QCOMPARE(record.batches[2].size(), size_t(2));
    const QMap<QString, QString> service_ids = service_ids_by_barcode(*m_kolvex.service);
    QCOMPARE(record.ids.size(), 500);
    for (const ImportRow& row : rows) {
        // QMap::value gives an empty text for an unknown key, so the count check above is needed
        // to notice rows that got no ID.
        QCOMPARE(record.ids.value(row.row), service_ids.value(row.barcode));
    }
    // The client's spacing ran on the fake clock.
    QVERIFY(m_kolvex.time.sleeps.size() >= 2);
}

// Compares the whole request text, so a change in key order, a key added or left out, or a number
// sent as text makes it fail.
void ItemImportTest::bodyKeysInOrder() {
    std::vector<ImportRow> rows = numbered_rows(2);
    rows[0].barcode = QStringLiteral("4600011;4600012, 4600011");
    rows[0].icps = QStringLiteral("12345678901234567");
    rows[0].code = QStringLiteral("501");
    ImportSettings settings;
    settings.group_id = 7;
    settings.unit_id = 3;
    settings.vat_value_id = 5;
    settings.comparation_value = QStringLiteral("Code");
    // Empty separators must be sent as the defaults, a slash and a comma, as the expected text
    // shows.
    settings.group_separator = QString();
    settings.barcode_separator = QString();
    ImportRecord record;
    record.run(*m_kolvex.client, rows, settings);

    const Json journal = m_kolvex.service->journal(IMPORT_PATH);
    QCOMPARE(journal.size(), size_t(1));
    // The body is kept as a string inside the journal entry, so reading the journal as plain JSON
    // does not disturb its key order.
    const std::string sent = journal[0].at("body_text").get<std::string>();
    const OrderedJson body = OrderedJson::parse(sent);
    // The exact text, with the random indexes taken from what was sent.
    const std::string expected =
        R"({"comparation_value":"Code","group_separator":"/","barcode_separator":",","group_id":7,"unit_id":3,)"
        R"("vat_value_id":5,"data":[{"name":"Товар 0","articul":"","barcodes":"4600011,4600012",)"
        R"("color_name":"","size_name":"","group_path":"Одежда/Футболки","unit_name":"",)"
        R"("icps":"12345678901234567","code":"501","index":")" +
        body["data"][0]["index"].get<std::string>() +
        R"("},{"name":"Товар 1","articul":"","barcodes":"4600001","color_name":"","size_name":"",)"
        R"("group_path":"Одежда/Футболки","unit_name":"","index":")" +
        body["data"][1]["index"].get<std::string>() + R"("}]})";
    QCOMPARE(QString::fromStdString(sent), QString::fromStdString(expected));
}

// Covers the same path rules as entriesBuilt, but through a whole run, where the suffix is made
// from the settings and the fixed date and then gets the batch number.
void ItemImportTest::groupPathsSent_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("path");
    const QString clothes = QStringLiteral("Одежда/Футболки");
    QTest::newRow("suffix") << true << QString() << clothes << QStringLiteral("/")
                            << QStringLiteral("Одежда/Футболки/0312-1");
    QTest::newRow("prefix") << true << QStringLiteral(" Контрагент ") << clothes << QStringLiteral("/")
                            << QStringLiteral("Одежда/Футболки/Контрагент_0312-1");
    QTest::newRow("empty group") << true << QString() << QString() << QStringLiteral("/")
                                 << QStringLiteral("/0312-1");
    QTest::newRow("backslash") << true << QString() << clothes << QStringLiteral("\\")
                               << QStringLiteral("Одежда\\Футболки\\0312-1");
    // With the switch off the prefix is ignored and no batch number is added, but the separator is
    // still applied to the group.
    QTest::newRow("off") << false << QStringLiteral("Контрагент") << clothes << QStringLiteral("\\")
                         << QStringLiteral("Одежда\\Футболки");
    QTest::newRow("off, empty group") << false << QString() << QString() << QStringLiteral("/") << QString();
}

void ItemImportTest::groupPathsSent() {
    QFETCH(bool, on);
    QFETCH(QString, prefix);
    QFETCH(QString, group);
    QFETCH(QString, separator);
    QFETCH(QString, path);
    ImportSettings settings;
    settings.add_group_suffix = on;
    settings.prepend_group_suffix = prefix;
    settings.group_separator = separator;
    ImportRecord record;
    record.run(*m_kolvex.client,
               {import_row(0, QStringLiteral("Футболка"), QStringLiteral("4600001"), group)}, settings);
    const std::vector<OrderedJson> bodies = sent_bodies(*m_kolvex.service);
    QCOMPARE(bodies.size(), size_t(1));
    QCOMPARE(text(bodies[0]["group_separator"]), separator);
    QCOMPARE(text(bodies[0]["data"][0]["group_path"]), path);
    QCOMPARE(record.ids.size(), 1);
}

// None of these rows needs an import: one has an ID and the other two have no usable barcode. The
// run then reports a single message and returns before sending anything.
void ItemImportTest::nothingOutstandingSendsNothing() {
    std::vector<ImportRow> rows{import_row(0, QStringLiteral("С ID"), QStringLiteral("1")),
                                import_row(1, QStringLiteral("Без штрихкода"), QStringLiteral(" , ")),
                                import_row(2, QString(), QString())};
    rows[0].item_id = QStringLiteral("812");
    ImportRecord record;
    record.run(*m_kolvex.client, rows);
    QCOMPARE(record.progress, QStringList{QStringLiteral("1/1 ") + NOTHING_TO_DO});
    QVERIFY(record.batches.empty());
    // The journal is read without a path here, so a request of another kind would be noticed too.
    QCOMPARE(m_kolvex.service->journal().size(), size_t(0));
}

// A row with a barcode but no name and no ID still counts as outstanding, yet no entry can be
// built from it. So the run ends with the finished message without a row count, not with the
// message that nothing was to be done.
void ItemImportTest::rowWithoutNameNeverSent() {
    // Alone: the pass builds nothing and the run ends quietly.
    ImportRecord alone;
    alone.run(*m_kolvex.client, {import_row(0, QString(), QStringLiteral("4600001"))});
    QCOMPARE(alone.progress, QStringList{QStringLiteral("1/1 ") + FINISHED});
    QCOMPARE(m_kolvex.service->journal().size(), size_t(0));

    // Beside a named row: one request with the named row; the next pass builds nothing.
    ImportRecord beside;
    beside.run(*m_kolvex.client, {import_row(0, QStringLiteral("Футболка"), QStringLiteral("4600001")),
                                  import_row(1, QString(), QStringLiteral("4600002"))});
    const std::vector<OrderedJson> bodies = sent_bodies(*m_kolvex.service);
    QCOMPARE(bodies.size(), size_t(1));
    QCOMPARE(bodies[0]["data"].size(), size_t(1));
    QCOMPARE(beside.ids.keys(), QList<int>{0});
    // The total is 1 although two rows were passed, because only rows that became entries are
    // counted.
    QCOMPARE(beside.progress.last(), QStringLiteral("1/1 ") + import_progress_text(FINISHED, 1, 1));
}

// An answer entry is matched by its index when it has one and otherwise by its place in the list.
// Reversing the answer therefore does no harm until the index is dropped as well.
void ItemImportTest::answerMatchedByIndexThenPosition_data() {
    QTest::addColumn<Json>("mutate");
    QTest::addColumn<bool>("reversed"); // each row gets the ID of the row in the mirrored place
    QTest::newRow("reordered, with index") << Json("reverse_result") << false;
    QTest::newRow("in order, without index") << Json("drop_index") << false;
    QTest::newRow("reordered and without index: position wins")
        << Json::array({"reverse_result", "drop_index"}) << true;
}

void ItemImportTest::answerMatchedByIndexThenPosition() {
    QFETCH(Json, mutate);
    QFETCH(bool, reversed);
    m_kolvex.service->add_fault({{"path", "/v1/Item/Import"}, {"mutate", mutate}});
    const std::vector<ImportRow> rows = numbered_rows(5);
    ImportRecord record;
    record.run(*m_kolvex.client, rows);
    const Json answered = m_kolvex.service->journal(IMPORT_PATH);
    QCOMPARE(answered.size(), size_t(1));
    // Confirms that the altered answer was really used. Without this, the two rows that expect
    // each row's own ID would also pass on an ordinary answer.
    QVERIFY(answered[0].contains("fault"));
    const QMap<QString, QString> service_ids = service_ids_by_barcode(*m_kolvex.service);
    QCOMPARE(record.ids.size(), 5);
    for (const ImportRow& row : rows) {
        // With five rows mirrored, row 0 gets the ID of row 4 and row 1 that of row 3, while row 2
        // keeps its own.
        const ImportRow& owner = reversed ? rows[rows.size() - 1 - static_cast<size_t>(row.row)] : row;
        QCOMPARE(record.ids.value(row.row), service_ids.value(owner.barcode));
    }
}

void ItemImportTest::itemIdForms_data() {
    QTest::addColumn<Json>("fault");
    QTest::addColumn<QString>("id"); // empty: no ID; "*": the service's own ID
    QTest::newRow("double 812.0") << Json({{"mutate", "item_id_custom"}, {"value", 812.0}})
                                  << QStringLiteral("812");
    // A number loses its fraction, whereas the text 7.5 further down is kept as it is: text is
    // only rewritten when it reads as an integer.
    QTest::newRow("double 812.7: whole part")
        << Json({{"mutate", "item_id_custom"}, {"value", 812.7}}) << QStringLiteral("812");
    QTest::newRow("text 812") << Json({{"mutate", "item_id_custom"}, {"value", "812"}})
                              << QStringLiteral("812");
    // Blanks and leading zeros go, so the same ID always ends up in one form.
    QTest::newRow("text that reads as an integer")
        << Json({{"mutate", "item_id_custom"}, {"value", " 0812 "}}) << QStringLiteral("812");
    QTest::newRow("text A-12 unchanged")
        << Json({{"mutate", "item_id_custom"}, {"value", "A-12"}}) << QStringLiteral("A-12");
    QTest::newRow("text 7.5 unchanged")
        << Json({{"mutate", "item_id_custom"}, {"value", "7.5"}}) << QStringLiteral("7.5");
    QTest::newRow("null") << Json({{"mutate", "item_id_null"}}) << QString();
    QTest::newRow("empty text") << Json({{"mutate", "item_id_custom"}, {"value", ""}}) << QString();
    // The service picks these IDs itself, so the expected value can only be looked up after the
    // run.
    QTest::newRow("service IDs as doubles") << Json({{"mutate", "item_id_float"}}) << QStringLiteral("*");
    QTest::newRow("service IDs as text") << Json({{"mutate", "item_id_text"}}) << QStringLiteral("*");
}

void ItemImportTest::itemIdForms() {
    QFETCH(Json, fault);
    QFETCH(QString, id);
    fault["path"] = "/v1/Item/Import";
    m_kolvex.service->add_fault(fault);
    ImportRecord record;
    record.run(*m_kolvex.client, {import_row(0, QStringLiteral("Футболка"), QStringLiteral("4600001"))});
    if (id.isEmpty()) {
        QVERIFY(!record.ids.contains(0));
        // The batch is reported even though it assigned nothing. A pass without any new ID ends
        // the run, otherwise the same row would be sent again and again.
        QCOMPARE(record.batches.size(), size_t(1)); // answered, nothing assigned: no second pass
        QCOMPARE(m_kolvex.service->journal(IMPORT_PATH).size(), size_t(1));
        return;
    }
    const QString expected = id == QLatin1String("*")
                                 ? service_ids_by_barcode(*m_kolvex.service).value(QStringLiteral("4600001"))
                                 : id;
    // If the lookup found nothing, an empty expected value would equal the empty result for a row
    // without an ID, and the comparison below would pass for the wrong reason.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(record.ids.value(0), expected);
}

// An answer of the wrong shape gives no IDs but does not throw, so the run still reaches its
// finished message.
void ItemImportTest::answerShapes_data() {
    QTest::addColumn<Json>("fault");
    QTest::addColumn<bool>("assigned");
    QTest::newRow("ok missing counts as true") << Json({{"mutate", "drop_ok"}}) << true;
    QTest::newRow("result under another key") << Json({{"mutate", "result_under_responses"}}) << false;
    // The result does hold a usable ID, 5, so this row shows that ok being false is enough to
    // discard it.
    QTest::newRow("ok false") << Json({{"body", {{"ok", false}, {"result", {{{"item_id", 5}}}}}}}) << false;
    QTest::newRow("not a map") << Json({{"body", Json::array({{{"item_id", 5}}})}}) << false;
    QTest::newRow("result entry not a map") << Json({{"body", {{"ok", true}, {"result", {5}}}}}) << false;
    QTest::newRow("empty result") << Json({{"body", {{"ok", true}, {"result", Json::array()}}}}) << false;
}

void ItemImportTest::answerShapes() {
    QFETCH(Json, fault);
    QFETCH(bool, assigned);
    fault["path"] = "/v1/Item/Import";
    m_kolvex.service->add_fault(fault);
    ImportRecord record;
    record.run(*m_kolvex.client, {import_row(0, QStringLiteral("Футболка"), QStringLiteral("4600001"))});
    QCOMPARE(record.ids.contains(0), assigned);
    // One request in every case: an answer that assigns nothing is neither repeated nor followed
    // by a second pass.
    QCOMPARE(m_kolvex.service->journal(IMPORT_PATH).size(), size_t(1));
    // The count is of rows processed, so it reads 1/1 even when the row got no ID.
    QCOMPARE(record.progress.last(), QStringLiteral("1/1 ") + import_progress_text(FINISHED, 1, 1));
}

// A new pass is made only after one that assigned something and left rows without an ID. The
// second data row checks that it stops when the next pass brings nothing.
void ItemImportTest::secondPassForRowsStillWithoutId_data() {
    QTest::addColumn<bool>("secondAssigns");
    QTest::newRow("second pass assigns the rest") << true;
    QTest::newRow("second pass assigns nothing: the run ends") << false;
}

void ItemImportTest::secondPassForRowsStillWithoutId() {
    QFETCH(bool, secondAssigns);
    // The first answer gives an ID to the first row only (matched by position).
    m_kolvex.service->add_fault({{"path", "/v1/Item/Import"},
                                 {"body", {{"ok", true}, {"result", {{{"item_id", 900}}, Json::object()}}}}});
    if (!secondAssigns) {
        // This fault is meant for the second request, so it has to be added after the one that
        // answers the first.
        m_kolvex.service->add_fault({{"path", "/v1/Item/Import"}, {"mutate", "item_id_null"}});
    }
    ImportSettings settings;
    settings.add_group_suffix = true;
    ImportRecord record;
    record.run(*m_kolvex.client, numbered_rows(2), settings);

    const std::vector<OrderedJson> bodies = sent_bodies(*m_kolvex.service);
    // Two requests in both cases: either the second pass leaves nothing to do, or it assigns
    // nothing and no third pass follows.
    QCOMPARE(bodies.size(), size_t(2));
    QCOMPARE(bodies[1]["data"].size(), size_t(1));
    const OrderedJson& resent = bodies[1]["data"][0];
    // Only row 1 is sent again; row 0 already has the ID 900 from the first answer.
    QCOMPARE(text(resent["barcodes"]), QStringLiteral("4600001"));
    QVERIFY(resent["index"] != bodies[0]["data"][1]["index"]);                      // a new index
    QCOMPARE(text(resent["group_path"]), QStringLiteral("Одежда/Футболки/0312-1")); // numbers restart
    QCOMPARE(record.ids.value(0), QStringLiteral("900"));
    QCOMPARE(record.ids.contains(1), secondAssigns);
    if (secondAssigns) {
        QCOMPARE(record.ids.value(1),
                 service_ids_by_barcode(*m_kolvex.service).value(QStringLiteral("4600001")));
    }
    // The totals belong to the last pass, which had one row, and not to the two rows of the whole
    // run.
    QCOMPARE(record.progress.last(), QStringLiteral("1/1 ") + import_progress_text(FINISHED, 1, 1));
}

void ItemImportTest::failingBatchEndsTheRun() {
    // The first request is let through and the second gets status 500, so the failure falls in the
    // middle of a three-batch run.
    m_kolvex.service->add_fault({{"path", "/v1/Item/Import"}, {"after", 1}, {"status", 500}});
    ImportRecord record;
    try {
        record.run(*m_kolvex.client, numbered_rows(500));
        // Reached only if the run returns normally. QFAIL leaves the test function, so the checks
        // after the catch are skipped.
        QFAIL("the failing batch must end the run with its error");
    } catch (const ApiHttpError& error) {
        QCOMPARE(error.status(), 500);
    }
    // The first batch's IDs were reported; the third batch was never sent.
    QCOMPARE(record.batches.size(), size_t(1));
    // IDs reported before the failure stay with the caller: rows 0 to 248, the whole first batch.
    QCOMPARE(record.ids.size(), 249);
    QCOMPARE(record.ids.firstKey(), 0);
    QCOMPARE(record.ids.lastKey(), 248);
    const std::vector<OrderedJson> bodies = sent_bodies(*m_kolvex.service);
    // The second body is in the journal although it was answered with an error, and it appears
    // once, so the batch was not sent again.
    QCOMPARE(bodies.size(), size_t(2));
    QCOMPARE(text(bodies[1]["data"][0]["barcodes"]), QStringLiteral("4600249"));
    // The last message is the one given before batch 2 was sent: one batch finished, 249 of 500
    // rows. No finished message follows an error.
    QCOMPARE(record.progress.last(),
             QStringLiteral("1/3 ") +
                 import_progress_text(QStringLiteral("Импорт товаров: пакет 2/3"), 249, 500));
}

// The class has Q_OBJECT but is defined in a .cpp file, so the moc output has to be included after
// the class; without that include the program would not link.
TALDOR_REGISTER_TEST(ItemImportTest);
#include "item_import_test.moc"
