/*
 * Checks how the configuration file is created, completed, kept and protected, mostly by comparing
 * what is on disk with what the load functions return. Tests write raw bytes, call a loader or
 * writer, and then parse the file again on their own, so a wrong return value cannot hide a wrong
 * file. A ScriptedPrompts object is created before any call that may show a message and records
 * what appeared. The tests of damaged, unreadable and unwritable files check that the program runs
 * on defaults after one warning, without replacing what is there.
 */
#include "app/config_dialog.h"
#include "app/config_dialog_flow.h"
#include "app/config_utils.h"
#include "app/config_values.h"
#include "app/printing_preferences.h"
#include "common/logging.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QDir>
#include <QTest>

using namespace taldor;
using taldor::testing::ScriptedPrompts;
using taldor::testing::TempFolder;

namespace {

const QString CONFIG = QStringLiteral("config.ini");

// Expected texts are written with "\n" and converted to the platform's line ends before a byte
// comparison. The input must not contain platform line ends already, or "\r\n" would gain a second
// "\r" where that is the platform's form.
QByteArray with_line_ends(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace("\n", platform_line_end());
    return bytes;
}

// Parses the bytes on disk without going through the loaders, which could repair the file while it
// is being checked.
IniDocument read_back(const TempFolder& folder) {
    return IniDocument::parse(folder.read(CONFIG));
}

QStringList keys_of(const TempFolder& folder, const QString& section) {
    return read_back(folder).keys(section);
}

// The order matters, because tests cut this list by position. Entries 0 to 7, group_id to
// price_type_id, are written when the section is missing; entries 7 to 16 are added when it
// exists. price_type_id belongs to both ranges.
const QStringList DEFAULTS_ALL = {
    QStringLiteral("group_id"),
    QStringLiteral("unit_id"),
    QStringLiteral("vat_value_id"),
    QStringLiteral("partner_id"),
    QStringLiteral("currency_id"),
    QStringLiteral("vat_calculation_type"),
    QStringLiteral("attached_user_id"),
    QStringLiteral("price_type_id"),
    QStringLiteral("default_stock_id"),
    QStringLiteral("default_markup_percent"),
    QStringLiteral("decimal_places_price_cost"),
    QStringLiteral("decimal_places_qty"),
    QStringLiteral("add_group_suffix"),
    QStringLiteral("prepend_to_group_suffix"),
    QStringLiteral("comparation_value"),
    QStringLiteral("group_separator"),
    QStringLiteral("barcode_separator"),
};

// Takes the message part of each log line, which is what follows the first "] ". Lines without
// that mark, such as the empty one after the last line break, are left out.
QStringList log_messages(const TempFolder& folder) {
    QStringList messages;
    for (const QString& line : QString::fromUtf8(folder.read(QStringLiteral("log.txt"))).split(u'\n')) {
        const qsizetype start = line.indexOf(QStringLiteral("] "));
        if (start >= 0) {
            // The two skipped characters are the bracket and the blank; a later "] " inside the
            // message stays in the text.
            messages.append(line.mid(start + 2));
        }
    }
    return messages;
}

} // namespace

// As in any Qt Test class, each slot is a test, and a slot ending in "_data" supplies the rows for
// its namesake.
class ConfigFileTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test and every data row. It ends the logging that a test
    // directed into its temporary folder, so the next row starts with its own log file.
    void cleanup() { shutdown_logging(); }

    void createsTheFileByteForByte();
    void repairAddsDefaultsInTwoLoads();
    void repairOfPresentDefaultsLeavesIdKeysOut();
    void presentKeysAreNeverRefilled();
    void configureApiBox_data();
    void configureApiBox();
    void unknownSectionsSurviveEveryWriter();

    void damagedFileIsNeverOverwritten_data();
    void damagedFileIsNeverOverwritten();
    void unreadableFileRunsWithDefaults();
    void unwritableLocationRunsWithDefaults();
};

void ConfigFileTest::createsTheFileByteForByte() {
    TempFolder folder;
    ScriptedPrompts prompts;
    // A new file holds the placeholder address, so the load that creates it also shows the box
    // asking for a real one.
    prompts.expect_information();
    const QString path = folder.file(CONFIG);
    const ConfigDict config = load_or_create_config(path);

    const QString base = QDir::toNativeSeparators(folder.path());
    // The text fixes order, spacing and the empty line after each section. Keys without a value
    // still end in "= " with the blank. The placeholders %1 and %2 stand for the two paths that
    // depend on the temporary folder, and both are filled by a single arg() call, so a path
    // containing "%2" would not be replaced again.
    const QString expected =
        QStringLiteral("[api]\n"
                       "kolvex_api = your-kolvex-hostname-or-url\n"
                       "request_timeout = 20\n"
                       "\n"
                       "[updates]\n"
                       "base_url = https://updates.taldor.example/\n"
                       "force = 0\n"
                       "\n"
                       "[defaults]\n"
                       "group_id = 1\n"
                       "unit_id = 1\n"
                       "vat_value_id = 2\n"
                       "partner_id = 1\n"
                       "currency_id = 1\n"
                       "vat_calculation_type = 1\n"
                       "attached_user_id = 1\n"
                       "price_type_id = 1\n"
                       "default_stock_id = \n"
                       "default_markup_percent = 0\n"
                       "decimal_places_price_cost = 0\n"
                       "decimal_places_qty = 0\n"
                       "add_group_suffix = 1\n"
                       "prepend_to_group_suffix = \n"
                       "comparation_value = Barcode\n"
                       "group_separator = /\n"
                       "barcode_separator = ,\n"
                       "\n"
                       "[variations]\n"
                       "color_presets = черный,синий,белый;хаки,жёлтый,коричневый\n"
                       "size_presets = 41,42,43,44,45,46;S,M,L,XL\n"
                       "\n"
                       "[printing]\n"
                       "label_file_path = %1\n"
                       "template_path = \n"
                       "template_price_path = \n"
                       "output_folder = %2\n"
                       "label_count_mode = \n"
                       "label_count_n = 1\n"
                       "last_search_template_kind = item\n"
                       "last_setprice_template_kind = price\n"
                       "\n")
            .arg(QDir::toNativeSeparators(folder.path() + QStringLiteral("/label.dat")), base);
    // The comparison as text comes first because its failure message is readable; the comparison
    // of bytes after it is the strict one.
    QCOMPARE(QString::fromUtf8(folder.read(CONFIG)), QString::fromUtf8(with_line_ends(expected)));
    QCOMPARE(folder.read(CONFIG), with_line_ends(expected));
    QCOMPARE(config, read_back(folder));
    QCOMPARE(prompts.recorded().size(), 1);
    QCOMPARE(prompts.recorded().at(0).title, QStringLiteral("Configure API"));
    QCOMPARE(prompts.recorded().at(0).text,
             QStringLiteral("Please set api.kolvex_api in %1.").arg(QDir::toNativeSeparators(path)));
    // Loading happens without a window, so the box has no parent.
    QCOMPARE(prompts.last_request().parent, nullptr);
}

void ConfigFileTest::repairAddsDefaultsInTwoLoads() {
    TempFolder folder;
    ScriptedPrompts prompts;
    folder.write(CONFIG, "[api]\nkolvex_api = https://kolvex.local\n");
    // The file has neither a defaults section nor most of the others. Existing sections keep their
    // place and missing ones are appended, so api stays first.
    load_or_create_config(folder.file(CONFIG));

    const IniDocument once = read_back(folder);
    QCOMPARE(once.section_names(),
             (QStringList{QStringLiteral("api"), QStringLiteral("updates"), QStringLiteral("defaults"),
                          QStringLiteral("variations"), QStringLiteral("printing")}));
    QCOMPARE(once.keys(QStringLiteral("api")),
             (QStringList{QStringLiteral("kolvex_api"), QStringLiteral("request_timeout")}));
    QCOMPARE(once.value(QStringLiteral("api"), QStringLiteral("kolvex_api")),
             QStringLiteral("https://kolvex.local"));
    QCOMPARE(once.keys(QStringLiteral("updates")),
             (QStringList{QStringLiteral("base_url"), QStringLiteral("force")}));
    // A missing defaults section is created with only its first eight keys in this load. Code that
    // needs the full set has to load twice, as the address test of the dialog does.
    QCOMPARE(once.keys(QStringLiteral("defaults")), DEFAULTS_ALL.mid(0, 8));
    QCOMPARE(once.keys(QStringLiteral("variations")).size(), 2);
    QCOMPARE(once.keys(QStringLiteral("printing")).size(), 8);

    // Now the section exists, and the second load adds the other nine keys after the eight, which
    // gives the order of the full list.
    load_or_create_config(folder.file(CONFIG));
    QCOMPARE(keys_of(folder, QStringLiteral("defaults")), DEFAULTS_ALL);
    // The file already holds a usable address, so neither load may show a box.
    QVERIFY(prompts.recorded().isEmpty());
}

void ConfigFileTest::repairOfPresentDefaultsLeavesIdKeysOut() {
    TempFolder folder;
    ScriptedPrompts prompts;
    // The key is written in mixed case and found in lower case later: key names do not depend on
    // case, and the repair must not add a second spelling.
    folder.write(CONFIG, "[api]\nkolvex_api = h\n[defaults]\nDefault_Markup_Percent = 12,5\n");
    const ConfigDict config = load_or_create_config(folder.file(CONFIG));
    // An existing defaults section is completed from position 7 on, which leaves out the seven
    // keys from group_id to attached_user_id. The key already in the file keeps its place in
    // front, so it moves from its table position to the start of the expected list.
    QStringList expected = DEFAULTS_ALL.mid(7); // price_type_id and the nine others, in table order
    expected.removeOne(QStringLiteral("default_markup_percent"));
    expected.prepend(QStringLiteral("default_markup_percent"));
    QCOMPARE(keys_of(folder, QStringLiteral("defaults")), expected);
    // The loader keeps the text as stored, with its comma; turning it into a number is left to the
    // code that reads the value.
    QCOMPARE(config.value(QStringLiteral("defaults"), QStringLiteral("default_markup_percent")),
             QStringLiteral("12,5"));
    QCOMPARE(config.value(QStringLiteral("defaults"), QStringLiteral("price_type_id")), QStringLiteral("1"));
    QVERIFY(!config.has_key(QStringLiteral("defaults"), QStringLiteral("group_id")));
}

void ConfigFileTest::presentKeysAreNeverRefilled() {
    TempFolder folder;
    ScriptedPrompts prompts;
    // Both keys are present but empty. A repair that tested for an empty value instead of a
    // missing key would overwrite a deliberate blank.
    folder.write(CONFIG, "[api]\nkolvex_api = h\nrequest_timeout =\n[variations]\ncolor_presets =\n");
    const ConfigDict config = load_or_create_config(folder.file(CONFIG));
    QCOMPARE(config.value(QStringLiteral("variations"), QStringLiteral("color_presets")), QString());
    QCOMPARE(config.value(QStringLiteral("api"), QStringLiteral("request_timeout")), QString());
    QCOMPARE(read_back(folder), config);
    QCOMPARE(keys_of(folder, QStringLiteral("variations")),
             (QStringList{QStringLiteral("color_presets"), QStringLiteral("size_presets")}));
    // The empty value stays in the file, and the default colours are supplied only when the
    // presets are read.
    QCOMPARE(read_variation_presets(config).colors, DEFAULT_COLOR_PRESETS);
}

// The box is due when the address is blank after trimming or starts with "your-". The last row
// shows that the same letters further inside the address do not count.
void ConfigFileTest::configureApiBox_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("box");
    QTest::newRow("placeholder") << QByteArray("your-kolvex-hostname-or-url") << true;
    QTest::newRow("any your- value") << QByteArray("your-own") << true;
    QTest::newRow("blanks only") << QByteArray("   ") << true;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("host name") << QByteArray("kolvex.local") << false;
    QTest::newRow("your- not at the start") << QByteArray("http://your-host") << false;
}

void ConfigFileTest::configureApiBox() {
    QFETCH(QByteArray, address);
    QFETCH(bool, box);
    TempFolder folder;
    ScriptedPrompts prompts;
    // An answer is queued only for rows that expect the box, so the two checks at the end cover
    // both errors: an answer left over means the box did not come, and a non-zero count in the
    // other rows means it came uninvited.
    if (box) {
        prompts.expect_information();
    }
    folder.write(CONFIG, "[api]\nkolvex_api = " + address + "\n");
    load_or_create_config(folder.file(CONFIG));
    QVERIFY(prompts.all_answered());
    QCOMPARE(prompts.recorded().size(), box ? 1 : 0);
}

void ConfigFileTest::unknownSectionsSurviveEveryWriter() {
    TempFolder folder;
    ScriptedPrompts prompts;
    const QString path = folder.file(CONFIG);
    // The file mixes a section of its own, an extra key inside a known section and a value with
    // braces and quotes, so each kind of foreign content passes through the writers below.
    folder.write(CONFIG, "[custom]\nMy_Key = kept value\n[api]\nkolvex_api = h\nextra = 5\n"
                         "[table]\ncolumn_state = {\"widths\": {}}\n");
    ConfigDict config = load_or_create_config(path);
    QCOMPARE(config.value(QStringLiteral("custom"), QStringLiteral("my_key")), QStringLiteral("kept value"));

    // The writers run one after another on the same file: the printing preference, the dialog, a
    // direct update, and the load that repairs. A single one that wrote only the keys it knows
    // would lose content checked at the end.
    set_printing_pref(config, path, QStringLiteral("last_search_template_kind"), QStringLiteral("price"));
    // The dialog gets the configuration after the preference was set, as set_printing_pref changes
    // the object passed to it as well as the file.
    ConfigDialog dialog(nullptr, config, path);
    save_config_dialog_values(path, dialog.updated_values());
    update_config_file(path, [](IniDocument& document) {
        document.set_value(QStringLiteral("table"), QStringLiteral("column_state"), QStringLiteral("{}"));
    });
    config = load_or_create_config(path);

    const IniDocument after = read_back(folder);
    // The foreign section stood first and must still do so; writers change values in place instead
    // of sorting or rebuilding the file.
    QCOMPARE(after.section_names().first(), QStringLiteral("custom"));
    QCOMPARE(after.value(QStringLiteral("custom"), QStringLiteral("my_key")), QStringLiteral("kept value"));
    QCOMPARE(after.value(QStringLiteral("api"), QStringLiteral("extra")), QStringLiteral("5"));
    QCOMPARE(after.value(QStringLiteral("table"), QStringLiteral("column_state")), QStringLiteral("{}"));
    QCOMPARE(after.value(QStringLiteral("printing"), QStringLiteral("last_search_template_kind")),
             QStringLiteral("price"));
    QCOMPARE(config, after);
}

// Each row is a different reason why the file cannot be parsed. All of them must have the same
// effect, so the test body needs no case of its own for any row.
void ConfigFileTest::damagedFileIsNeverOverwritten_data() {
    QTest::addColumn<QByteArray>("content");
    // The bytes FF and FE do not occur in valid UTF-8. The escape ends before "host" because h is
    // no hexadecimal digit; a text starting with a to f would be taken into the escape.
    QTest::newRow("not UTF-8") << QByteArray("[api]\nkolvex_api = \xFF\xFEhost\n");
    QTest::newRow("stray line") << QByteArray("[api]\nkolvex_api = h\nthis line means nothing\n");
    // The two keys differ only in case, so they count as the same key given twice.
    QTest::newRow("key twice") << QByteArray("[api]\nkolvex_api = a\nKOLVEX_API = b\n");
    QTest::newRow("key before section") << QByteArray("kolvex_api = a\n[api]\n");
}

void ConfigFileTest::damagedFileIsNeverOverwritten() {
    QFETCH(QByteArray, content);
    TempFolder folder;
    // Logging must start before the first failure, as the log is checked at the end and is also
    // expected in the folder listing.
    setup_logging(folder.file(QStringLiteral("log.txt")));
    const QString path = folder.file(CONFIG);
    folder.write(CONFIG, content);

    {
        // The inner block ends this prompt recorder before the next one is created, so the later
        // counts start from zero. load_or_create_config reports damage by an exception alone and
        // leaves the message to its caller.
        ScriptedPrompts prompts;
        QVERIFY_THROWS_EXCEPTION(ConfigError, load_or_create_config(path));
        QVERIFY(prompts.recorded().isEmpty());
    }

    ScriptedPrompts prompts;
    prompts.expect_warning();
    // This variant turns the exception into one warning and returns the defaults. They contain the
    // placeholder address, yet the box about the address must stay away.
    ConfigDict config = load_config_or_defaults(path);
    QCOMPARE(prompts.recorded().size(), 1); // one warning, no "Configure API" box
    QCOMPARE(prompts.recorded().at(0).title, QStringLiteral("Конфигурация"));
    QVERIFY(prompts.recorded().at(0).text.contains(QDir::toNativeSeparators(path)));
    QVERIFY(prompts.recorded().at(0).text.contains(QStringLiteral("повреждён")));
    QCOMPARE(config, default_config(path));

    // A direct update has to read the file first, and since that fails it throws and writes
    // nothing.
    QVERIFY_THROWS_EXCEPTION(ConfigError, update_config_file(path, [](IniDocument& document) {
                                 document.set_value(QStringLiteral("table"), QStringLiteral("column_state"),
                                                    QStringLiteral("{}"));
                             }));
    // A printing preference behaves differently: the failed save goes to the log without a prompt,
    // and the new value still holds in memory for the running program.
    set_printing_pref(config, path, QStringLiteral("last_setprice_template_kind"), QStringLiteral("item"));
    QCOMPARE(get_printing_pref(config, QStringLiteral("last_setprice_template_kind")),
             QStringLiteral("item"));

    // The dialog is accepted, but saving fails. The user gets a warning, and the missing result
    // tells the caller that no new settings took effect.
    prompts.expect_dialog([](QDialog&) { return int(QDialog::Accepted); }).expect_warning();
    QVERIFY(!run_config_dialog(nullptr, config, path).has_value());
    QVERIFY(
        prompts.recorded().last().text.startsWith(QStringLiteral("Не удалось сохранить настройки: файл ")));

    // Checked after all the attempts above, so it covers loading, the direct update, the
    // preference and the dialog together.
    QCOMPARE(folder.read(CONFIG), content);
    // The listing also shows that no temporary or backup file was left behind.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), (QStringList{CONFIG, QStringLiteral("log.txt")}));
    const QStringList logged =
        log_messages(folder).filter(QStringLiteral("Не удалось сохранить параметр печати"));
    // Exactly one entry is expected, as only the preference reports its failure in these words.
    QCOMPARE(logged.size(), 1);
    // The expected text stops before the line number, so the check does not depend on where in the
    // file the damage lies.
    QVERIFY2(logged.at(0).startsWith(QStringLiteral("Не удалось сохранить параметр печати "
                                                    "last_setprice_template_kind: файл %1 повреждён, строка ")
                                         .arg(QDir::toNativeSeparators(path))),
             qPrintable(logged.at(0)));
}

void ConfigFileTest::unreadableFileRunsWithDefaults() {
    TempFolder folder;
    // A folder in place of the file makes reading fail without changing permissions, which would
    // have no effect for a privileged user.
    QVERIFY(QDir(folder.path()).mkdir(CONFIG)); // a folder where the file should be
    const QString path = folder.file(CONFIG);
    ScriptedPrompts prompts;
    prompts.expect_warning();
    const ConfigDict config = load_config_or_defaults(path);
    QCOMPARE(config, default_config(path));
    QVERIFY(prompts.recorded().at(0).text.contains(QStringLiteral("не удалось прочитать файл")));
    // The folder must still be there: a failed read is not a reason to create a new file in its
    // place.
    QVERIFY(QFileInfo(path).isDir());
}

void ConfigFileTest::unwritableLocationRunsWithDefaults() {
    TempFolder folder;
    // The parent folder does not exist, so the loader finds no file, tries to create one and fails
    // on writing. The warning therefore speaks of writing, while the test above expects one about
    // reading.
    const QString path = folder.file(QStringLiteral("missing-folder/config.ini"));
    ScriptedPrompts prompts;
    prompts.expect_warning();
    const ConfigDict config = load_config_or_defaults(path);
    QCOMPARE(config, default_config(path));
    QVERIFY(prompts.recorded().at(0).text.contains(QStringLiteral("не удалось записать файл")));
    // The missing folder was not created either, or the file could have been written.
    QVERIFY(!QFileInfo::exists(path));
}

// The class name here and the name of the moc file below must follow the class and this source
// file if either is renamed.
TALDOR_REGISTER_TEST(ConfigFileTest);
#include "config_file_test.moc"
