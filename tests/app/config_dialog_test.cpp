/*
 * Drives the settings dialog through its real widgets and checks what it shows, what it would save
 * and what reaches the file. Widgets are looked up by object name, and for the settings fields
 * that name is also the configuration key, so one string picks both the control and the saved
 * value. Table rows carry a stored value into a complete configuration, open a dialog on it,
 * optionally enter something, and compare either the displayed text or the result of
 * updated_values(). The later tests queue scripted answers before they trigger a file chooser or
 * run_config_dialog, because the answer has to be waiting when the prompt opens. Each test works
 * in its own temporary folder and shares only the file name constant.
 */
#include "app/config_dialog.h"
#include "app/config_dialog_flow.h"
#include "app/config_utils.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace taldor;
using taldor::testing::ScriptedPrompts;
using taldor::testing::TempFolder;

namespace {

const QString CONFIG_FILE = QStringLiteral("config.ini");

// A complete configuration with one stored value replaced ("section/key"); a null value removes
// the key.
ConfigDict config_with(const QString& config_path, const QString& section_key, const QVariant& stored) {
    // The base is the default configuration, so a test differs from a normal setup only in the one
    // key it names.
    ConfigDict full = default_config(config_path);
    // The default address is a placeholder starting with "your-"; a real looking address keeps the
    // rows about other keys free of that special case.
    full.set_value(QStringLiteral("api"), QStringLiteral("kolvex_api"),
                   QStringLiteral("https://kolvex.local"));
    // An empty section_key means nothing is to be replaced, and the stored argument is then
    // ignored.
    if (section_key.isEmpty()) {
        return full;
    }
    // "api/request_timeout" splits into section "api" and key "request_timeout". The key must be
    // spelled exactly as in the defaults, as the comparison in the removal loop below is
    // case-sensitive.
    const QString section = section_key.section(u'/', 0, 0);
    const QString key = section_key.section(u'/', 1, 1);
    // An empty string is not null here: stored("") leaves the key present with no value, while
    // missing() takes the key out. The dialog can treat these two cases differently, so they must
    // not be merged.
    if (!stored.isNull()) {
        full.set_value(section, key, stored.toString());
        return full;
    }
    // Removal works by copying everything except the one key into a new document, which keeps
    // sections and keys in their order.
    ConfigDict without;
    for (const IniSection& each : full.sections()) {
        // Adding the section before its entries keeps it in the copy even if the removed key was
        // its only one.
        without.add_section(each.name);
        for (const IniEntry& entry : each.entries) {
            if (each.name != section || entry.key != key) {
                without.set_value(each.name, entry.key, entry.value);
            }
        }
    }
    return without;
}

// Finds a widget at any depth below the dialog. A const dialog still yields a changeable widget,
// which lets tests type into dialogs they hold as const.
QWidget* field(const ConfigDialog& dialog, const QString& name) {
    QWidget* widget = dialog.findChild<QWidget*>(name);
    if (widget == nullptr) {
        // A misspelt name stops the whole test run here, so callers can use the result without a
        // null check.
        qFatal("no field %s", qPrintable(name));
    }
    return widget;
}

// Turns the state of a field into text so that one table column can hold the expectation for every
// kind of widget. The result is the value behind the widget, not its painted text.
QString shown(QWidget* widget) {
    if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        return QString::number(spin->value());
    }
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
        // QString::number uses the C locale and up to six significant digits without trailing
        // zeros, so 12.5 gives "12.5" and 1000 gives "1000" whatever number of decimals or
        // separator the box displays.
        return QString::number(spin->value());
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentText();
    }
    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        return check->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text();
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        return text->toPlainText();
    }
    // No expectation uses "?", so a widget kind that is not handled above fails the comparison
    // instead of passing by accident.
    return QStringLiteral("?");
}

// Sets a field from text through the widget's setters, not through key events. Spin boxes
// therefore clamp to their range, but a line edit's validator is not asked; tests of typing rules
// need QTest::keyClicks instead. A widget of another kind is left as it is.
void set_field(QWidget* widget, const QString& input) {
    if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        // Text that is no whole number becomes 0 and is then clamped by the box.
        spin->setValue(input.toInt());
    } else if (auto* double_spin = qobject_cast<QDoubleSpinBox*>(widget)) {
        double_spin->setValue(input.toDouble());
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // In a combo box that is not editable, a text that matches no entry leaves the selection
        // unchanged.
        combo->setCurrentText(input);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        // Only "1" checks the box; "yes" or "true" would clear it, although the stored
        // configuration accepts such words.
        check->setChecked(input == u"1");
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(input);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        text->setPlainText(input);
    }
}

QVariant missing() {
    // An invalid QVariant is what config_with() takes as "remove this key" and writtenValues()
    // takes as "leave the field alone".
    return QVariant();
}

QVariant stored(const char* value) {
    // fromUtf8 gives an empty but non-null string for "", which is what separates a blank value
    // from missing().
    return QString::fromUtf8(value);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot once for each
// row of the slot with the same name plus "_data". Renaming a test therefore means renaming its
// data slot too. There is no init or cleanup, so every test builds the folder and the dialog it
// needs.
class ConfigDialogTest : public QObject {
    Q_OBJECT

private slots:
    void hasTheFiveTabs();
    void fieldsStartFromTheConfiguration_data();
    void fieldsStartFromTheConfiguration();
    void labelCountFollowsTheMode();
    void idFieldsTakeDigitsOnly();
    void writtenValues_data();
    void writtenValues();
    void writesSectionsAndKeysInOrder();

    void templateChooserStartsInAnExistingFolder();
    void cancelledChooserKeepsThePath();
    void folderChooserReplacesTheFolder();
    void clearButtonEmptiesAPath();
    void startFolderSkipsWhatIsNoFolder();

    void cancelWritesNothing();
    void acceptWritesReloadsAndReportsTheAddress();
    void acceptingAnUnsetAddressShowsTheBox();
};

void ConfigDialogTest::hasTheFiveTabs() {
    TempFolder folder;
    // The empty key makes config_with() return the full configuration, so the third argument has
    // no effect here.
    ConfigDialog dialog(nullptr, config_with(folder.file(CONFIG_FILE), QString(), {}),
                        folder.file(CONFIG_FILE));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Конфигурация"));
    auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabs"));
    QVERIFY(tabs != nullptr);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) {
        titles.append(tabs->tabText(i));
    }
    // Comparing the whole list checks the number of tabs, their titles and their order in one
    // step. The inner parentheses keep the commas of the list from being read as macro arguments.
    QCOMPARE(titles,
             (QStringList{QStringLiteral("API"), QStringLiteral("По умолчанию"), QStringLiteral("Обновления"),
                          QStringLiteral("Этикетки"), QStringLiteral("Вариации")}));
}

// Each row puts one stored value into a full configuration and names the text its field must open
// with. Two rules meet here: a value that cannot be read falls back to the default, and a readable
// one outside the range moves to the nearest bound.
void ConfigDialogTest::fieldsStartFromTheConfiguration_data() {
    QTest::addColumn<QString>("stored_key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    const QString timeout = QStringLiteral("api/request_timeout");
    // 7.5 is not cut to 7. It fails as a whole number and gives the default 20, the same result as
    // a missing key.
    QTest::newRow("timeout 7.5 is no whole number")
        << timeout << stored("7.5") << QStringLiteral("request_timeout") << QStringLiteral("20");
    // 900 and 0 are readable whole numbers, so they become the bounds 600 and 1 and not the
    // default 20.
    QTest::newRow("timeout 900 clamps")
        << timeout << stored("900") << QStringLiteral("request_timeout") << QStringLiteral("600");
    QTest::newRow("timeout 0 clamps")
        << timeout << stored("0") << QStringLiteral("request_timeout") << QStringLiteral("1");
    QTest::newRow("timeout missing") << timeout << missing() << QStringLiteral("request_timeout")
                                     << QStringLiteral("20");
    QTest::newRow("address missing") << QStringLiteral("api/kolvex_api") << missing()
                                     << QStringLiteral("kolvex_api") << QString();
    // The stock has no default and opens empty, whereas a missing group opens as 1 and a missing
    // VAT value as 2.
    QTest::newRow("stock missing") << QStringLiteral("defaults/default_stock_id") << missing()
                                   << QStringLiteral("default_stock_id") << QString();
    QTest::newRow("group missing") << QStringLiteral("defaults/group_id") << missing()
                                   << QStringLiteral("group_id") << QStringLiteral("1");
    QTest::newRow("VAT missing") << QStringLiteral("defaults/vat_value_id") << missing()
                                 << QStringLiteral("vat_value_id") << QStringLiteral("2");
    // A decimal comma is accepted as well as a point, so "12,5" opens as 12.5.
    QTest::newRow("mark-up with comma") << QStringLiteral("defaults/default_markup_percent") << stored("12,5")
                                        << QStringLiteral("default_markup_percent") << QStringLiteral("12.5");
    // Text that is no number gives the default 0, while 5000 in the next row is a number and stops
    // at the upper bound of 1000.
    QTest::newRow("mark-up not a number")
        << QStringLiteral("defaults/default_markup_percent") << stored("abc")
        << QStringLiteral("default_markup_percent") << QStringLiteral("0");
    QTest::newRow("mark-up clamps") << QStringLiteral("defaults/default_markup_percent") << stored("5000")
                                    << QStringLiteral("default_markup_percent") << QStringLiteral("1000");
    // 7 is a whole number above the range and clamps to 4; 2.5 in the next row is not a whole
    // number and falls back to 0.
    QTest::newRow("qty decimals 7") << QStringLiteral("defaults/decimal_places_qty") << stored("7")
                                    << QStringLiteral("decimal_places_qty") << QStringLiteral("4");
    QTest::newRow("price decimals 2.5")
        << QStringLiteral("defaults/decimal_places_price_cost") << stored("2.5")
        << QStringLiteral("decimal_places_price_cost") << QStringLiteral("0");
    // This switch is on when its key is missing, while "force" further down is off. The two
    // defaults differ, so a common fallback for all check boxes would break one of these rows.
    QTest::newRow("suffix missing is on") << QStringLiteral("defaults/add_group_suffix") << missing()
                                          << QStringLiteral("add_group_suffix") << QStringLiteral("checked");
    QTest::newRow("suffix no") << QStringLiteral("defaults/add_group_suffix") << stored("no")
                               << QStringLiteral("add_group_suffix") << QStringLiteral("unchecked");
    // Surrounding blanks and letter case do not matter when a switch is read.
    QTest::newRow("suffix YES padded") << QStringLiteral("defaults/add_group_suffix") << stored(" YES ")
                                       << QStringLiteral("add_group_suffix") << QStringLiteral("checked");
    // The stored word is matched without regard to case and shown in the spelling the list offers.
    // A word not in the list, such as "sku", selects Barcode.
    QTest::newRow("matching name") << QStringLiteral("defaults/comparation_value") << stored("name")
                                   << QStringLiteral("comparation_value") << QStringLiteral("Name");
    QTest::newRow("matching unknown") << QStringLiteral("defaults/comparation_value") << stored("sku")
                                      << QStringLiteral("comparation_value") << QStringLiteral("Barcode");
    QTest::newRow("group separator missing") << QStringLiteral("defaults/group_separator") << missing()
                                             << QStringLiteral("group_separator") << QStringLiteral("/");
    QTest::newRow("force missing is off") << QStringLiteral("updates/force") << missing()
                                          << QStringLiteral("force") << QStringLiteral("unchecked");
    QTest::newRow("force true") << QStringLiteral("updates/force") << stored("True")
                                << QStringLiteral("force") << QStringLiteral("checked");
    QTest::newRow("mode FIXED") << QStringLiteral("printing/label_count_mode") << stored("FIXED")
                                << QStringLiteral("label_count_mode")
                                << QStringLiteral("Фиксированное количество");
    // Mode words are trimmed and compared without regard to case, so both "FIXED" and " by_qty "
    // are recognised; an unknown word selects the entry for choosing at print time.
    QTest::newRow("mode by_qty") << QStringLiteral("printing/label_count_mode") << stored(" by_qty ")
                                 << QStringLiteral("label_count_mode")
                                 << QStringLiteral("По количеству в таблице");
    QTest::newRow("mode unknown") << QStringLiteral("printing/label_count_mode") << stored("often")
                                  << QStringLiteral("label_count_mode") << QStringLiteral("Выбор при печати");
    QTest::newRow("count 0 clamps") << QStringLiteral("printing/label_count_n") << stored("0")
                                    << QStringLiteral("label_count_n") << QStringLiteral("1");
    QTest::newRow("count 5000 clamps") << QStringLiteral("printing/label_count_n") << stored("5000")
                                       << QStringLiteral("label_count_n") << QStringLiteral("1000");
    // A semicolon separates lines and a comma separates values within a line. "a, b ,,c;;d" splits
    // into "a, b ,,c", an empty group and "d"; the empty value and the empty group are dropped,
    // leaving "a, b, c" and "d".
    QTest::newRow("colour presets one per line")
        << QStringLiteral("variations/color_presets") << stored("a, b ,,c;;d")
        << QStringLiteral("color_presets") << QStringLiteral("a, b, c\nd");
    // The dialog shows an empty list as empty and does not fill in the default colours. Those are
    // supplied when the presets are read for use, so the user can see that nothing is stored.
    QTest::newRow("empty colour presets stay empty")
        << QStringLiteral("variations/color_presets") << stored("") << QStringLiteral("color_presets")
        << QString();
    // The path is shown as stored even though the test creates no such file.
    QTest::newRow("template path") << QStringLiteral("printing/template_path") << stored("/t/a.lbl")
                                   << QStringLiteral("template_path") << QStringLiteral("/t/a.lbl");
}

void ConfigDialogTest::fieldsStartFromTheConfiguration() {
    QFETCH(QString, stored_key);
    QFETCH(QVariant, stored);
    QFETCH(QString, field);
    QFETCH(QString, shown);
    TempFolder folder;
    const ConfigDialog dialog(nullptr, config_with(folder.file(CONFIG_FILE), stored_key, stored),
                              folder.file(CONFIG_FILE));
    // The fetched variables field and shown hide the helper functions of the same names, so the
    // leading :: is needed to reach the functions.
    QCOMPARE(::shown(::field(dialog, field)), shown);
}

void ConfigDialogTest::labelCountFollowsTheMode() {
    TempFolder folder;
    const QString path = folder.file(CONFIG_FILE);
    ConfigDialog fixed(nullptr,
                       config_with(path, QStringLiteral("printing/label_count_mode"), stored("FIXED")), path);
    // The cast result is used without a check; it relies on the count field staying a QSpinBox.
    auto* count = qobject_cast<QSpinBox*>(field(fixed, QStringLiteral("label_count_n")));
    QVERIFY(count->isEnabled());
    // Entry 2 is a mode other than the fixed count. Changing the index from code emits the same
    // signal as a choice by the user, so the count must be disabled at once.
    qobject_cast<QComboBox*>(field(fixed, QStringLiteral("label_count_mode")))->setCurrentIndex(2);
    QVERIFY(!count->isEnabled());

    // An unknown mode must disable the count as soon as the dialog opens, before any change signal
    // from the test. This covers the initial state, which the first dialog cannot show because it
    // opens enabled.
    ConfigDialog unknown(nullptr, config_with(path, QStringLiteral("printing/label_count_mode"), stored("x")),
                         path);
    QVERIFY(!field(unknown, QStringLiteral("label_count_n"))->isEnabled());
}

void ConfigDialogTest::idFieldsTakeDigitsOnly() {
    TempFolder folder;
    // The field starts empty so that the expected text consists of the typed characters alone.
    const ConfigDialog dialog(
        nullptr, config_with(folder.file(CONFIG_FILE), QStringLiteral("defaults/unit_id"), stored("")),
        folder.file(CONFIG_FILE));
    auto* edit = qobject_cast<QLineEdit*>(field(dialog, QStringLiteral("unit_id")));
    // Characters are sent one by one, and each refused one is skipped without stopping the rest:
    // from "-1a2,3 4.5" the minus, letter, comma, blank and point drop out and 12345 remains.
    // Setting the text directly would bypass this filter.
    QTest::keyClicks(edit, QStringLiteral("-1a2,3 4.5"));
    QCOMPARE(edit->text(), QStringLiteral("12345"));
    // 6, 7, 8 and 9 still fit and give 123456789. Appending 0 would make 1234567890, so that last
    // key is refused and the text stays as it was.
    QTest::keyClicks(edit, QStringLiteral("67890"));
    QCOMPARE(edit->text(), QStringLiteral("123456789")); // the last 0 would pass 1000000000
}

// Rows go from a stored value, through an optional entry in the field, to the text that would be
// saved. An empty stored_key starts from the full configuration, and a null input checks what
// saving does to a value the user did not touch.
void ConfigDialogTest::writtenValues_data() {
    QTest::addColumn<QString>("stored_key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("input"); // null: left as it opened
    QTest::addColumn<QString>("written");
    const QVariant untouched;
    // Saving stores what the field shows, so an unreadable 7.5 is replaced by 20 even if the user
    // changes nothing.
    QTest::newRow("timeout 7.5 saved as 20")
        << QStringLiteral("api/request_timeout") << stored("7.5") << QStringLiteral("request_timeout")
        << untouched << QStringLiteral("20");
    QTest::newRow("address trimmed") << QString() << missing() << QStringLiteral("kolvex_api")
                                     << stored("  https://h  ") << QStringLiteral("https://h");
    // An emptied group or VAT field is saved as its default, and a field with only blanks counts
    // as emptied. The stock field below is different: empty is a valid choice there and is saved
    // as such.
    QTest::newRow("cleared group is 1")
        << QString() << missing() << QStringLiteral("group_id") << stored("") << QStringLiteral("1");
    QTest::newRow("cleared VAT is 2")
        << QString() << missing() << QStringLiteral("vat_value_id") << stored(" ") << QStringLiteral("2");
    QTest::newRow("cleared stock stays empty")
        << QStringLiteral("defaults/default_stock_id") << stored("5") << QStringLiteral("default_stock_id")
        << stored("") << QString();
    // The number is written in its shortest form, without trailing zeros.
    QTest::newRow("mark-up 12.50") << QString() << missing() << QStringLiteral("default_markup_percent")
                                   << stored("12.50") << QStringLiteral("12.5");
    // Shortening must leave a single 0 and not an empty value or "0.".
    QTest::newRow("mark-up 0.00") << QString() << missing() << QStringLiteral("default_markup_percent")
                                  << stored("0.00") << QStringLiteral("0");
    // Only zeros after the decimal point may go: 10.0 becomes 10, not 1.
    QTest::newRow("stored mark-up 10.0")
        << QStringLiteral("defaults/default_markup_percent") << stored("10.0")
        << QStringLiteral("default_markup_percent") << untouched << QStringLiteral("10");
    // The spelling from the list is saved, so a stored "name" turns into "Name" on the first save.
    QTest::newRow("matching as offered")
        << QStringLiteral("defaults/comparation_value") << stored("name")
        << QStringLiteral("comparation_value") << untouched << QStringLiteral("Name");
    // The group separator must not be empty, so blanks give the default "/". The barcode separator
    // in the next row is trimmed to the character inside the blanks.
    QTest::newRow("blank group separator")
        << QString() << missing() << QStringLiteral("group_separator") << stored("  ") << QStringLiteral("/");
    QTest::newRow("barcode separator trimmed")
        << QString() << missing() << QStringLiteral("barcode_separator") << stored(" ; ")
        << QStringLiteral(";");
    // Switches are saved as 0 or 1, whichever word was stored before: "no" becomes 0 here and
    // "yes" becomes 1 for force below.
    QTest::newRow("suffix off") << QStringLiteral("defaults/add_group_suffix") << stored("no")
                                << QStringLiteral("add_group_suffix") << untouched << QStringLiteral("0");
    QTest::newRow("prefix trimmed") << QString() << missing() << QStringLiteral("prepend_to_group_suffix")
                                    << stored(" Контрагент ") << QStringLiteral("Контрагент");
    QTest::newRow("force yes") << QStringLiteral("updates/force") << stored("yes") << QStringLiteral("force")
                               << untouched << QStringLiteral("1");
    // The second line holds only blanks and is dropped whole, so no semicolon is left at the end;
    // the blank between the two commas goes the same way.
    QTest::newRow("colours with gaps") << QString() << missing() << QStringLiteral("color_presets")
                                       << stored("red, , blue\n   ") << QStringLiteral("red,blue");
    // A typed semicolon is not treated as a separator here; only line breaks and commas are split,
    // and the pieces are trimmed. "a;b, c" gives the two values "a;b" and "c".
    QTest::newRow("semicolon kept") << QString() << missing() << QStringLiteral("color_presets")
                                    << stored("a;b, c") << QStringLiteral("a;b,c");
    QTest::newRow("colours emptied") << QString() << missing() << QStringLiteral("color_presets")
                                     << stored("") << QString();
    // Each line becomes a comma list and the lines are joined with semicolons. The empty line
    // between them adds nothing, so the result is "S,M;40,41" and not "S,M;;40,41".
    QTest::newRow("sizes two lines") << QString() << missing() << QStringLiteral("size_presets")
                                     << stored(" S ,M\n\n40, 41 ") << QStringLiteral("S,M;40,41");
    // The mode is saved as its lower-case code and not as the translated text the list shows.
    QTest::newRow("mode FIXED") << QStringLiteral("printing/label_count_mode") << stored("FIXED")
                                << QStringLiteral("label_count_mode") << untouched << QStringLiteral("fixed");
    // Choosing at print time is saved as an empty value, which is also what the default
    // configuration holds, so an unknown word disappears with the next save.
    QTest::newRow("mode unknown") << QStringLiteral("printing/label_count_mode") << stored("odd")
                                  << QStringLiteral("label_count_mode") << untouched << QString();
    QTest::newRow("count") << QString() << missing() << QStringLiteral("label_count_n") << stored("25")
                           << QStringLiteral("25");
    QTest::newRow("template trimmed")
        << QStringLiteral("printing/template_path") << stored(" /x.lbl ") << QStringLiteral("template_path")
        << untouched << QStringLiteral("/x.lbl");
}

void ConfigDialogTest::writtenValues() {
    QFETCH(QString, stored_key);
    QFETCH(QVariant, stored);
    QFETCH(QString, field);
    QFETCH(QVariant, input);
    QFETCH(QString, written);
    TempFolder folder;
    const ConfigDialog dialog(nullptr, config_with(folder.file(CONFIG_FILE), stored_key, stored),
                              folder.file(CONFIG_FILE));
    // An empty string is not null, so rows with stored("") do clear the field; only the untouched
    // rows skip this step.
    if (!input.isNull()) {
        set_field(::field(dialog, field), input.toString());
    }
    // Collecting the values touches no file, which is why the result can be checked without any
    // prompt.
    const IniDocument values = dialog.updated_values();
    QString section;
    // Rows name only the field, so the section is found by looking for the key. This needs key
    // names to be unique across the sections; with a repeated key the last section found would be
    // compared.
    for (const IniSection& each : values.sections()) {
        if (values.has_key(each.name, field)) {
            section = each.name;
        }
    }
    // Without this check a key the dialog fails to save would read as empty and could pass in rows
    // that expect an empty text.
    QVERIFY2(!section.isEmpty(), qPrintable(field));
    QCOMPARE(values.value(section, field), written);
}

void ConfigDialogTest::writesSectionsAndKeysInOrder() {
    TempFolder folder;
    const ConfigDialog dialog(nullptr, default_config(folder.file(CONFIG_FILE)), folder.file(CONFIG_FILE));
    const IniDocument values = dialog.updated_values();
    // This is the dialog's own order, with defaults before updates and variations before printing;
    // a newly created file places updates before defaults. Merging goes by section and key, so the
    // two orders need not agree.
    QCOMPARE(values.section_names(),
             (QStringList{QStringLiteral("api"), QStringLiteral("defaults"), QStringLiteral("updates"),
                          QStringLiteral("variations"), QStringLiteral("printing")}));
    QCOMPARE(values.keys(QStringLiteral("api")).join(u' '), QStringLiteral("kolvex_api request_timeout"));
    QCOMPARE(values.keys(QStringLiteral("defaults")).join(u' '),
             QStringLiteral("default_stock_id group_id unit_id vat_value_id partner_id currency_id "
                            "vat_calculation_type attached_user_id price_type_id default_markup_percent "
                            "decimal_places_price_cost decimal_places_qty add_group_suffix comparation_value "
                            "group_separator barcode_separator prepend_to_group_suffix"));
    QCOMPARE(values.keys(QStringLiteral("updates")).join(u' '), QStringLiteral("base_url force"));
    QCOMPARE(values.keys(QStringLiteral("variations")).join(u' '),
             QStringLiteral("color_presets size_presets"));
    // label_file_path and the two last-used template kinds are absent because the dialog has no
    // fields for them. Leaving them out lets the merge keep their stored values.
    QCOMPARE(
        values.keys(QStringLiteral("printing")).join(u' '),
        QStringLiteral("template_path template_price_path output_folder label_count_mode label_count_n"));
    // An unchanged new configuration is written back as it was.
    ConfigDict merged = default_config(folder.file(CONFIG_FILE));
    // If opening the dialog altered a default, for instance by saving an empty label mode as a
    // word, the merged result would no longer equal the untouched defaults.
    merge_config_values(merged, values);
    QCOMPARE(merged, default_config(folder.file(CONFIG_FILE)));
}

void ConfigDialogTest::templateChooserStartsInAnExistingFolder() {
    TempFolder folder;
    const QString path = folder.file(CONFIG_FILE);
    ConfigDialog dialog(
        nullptr, config_with(path, QStringLiteral("printing/template_path"), stored("/gone/old.lbl")), path);
    ScriptedPrompts prompts;
    // The answer must be queued before the click, because the click opens the chooser and returns
    // only after it has been answered.
    prompts.expect_file(PromptKind::OpenFile, QStringLiteral("/chosen/new.lbl"));
    QTest::mouseClick(qobject_cast<QPushButton*>(field(dialog, QStringLiteral("template_path_button"))),
                      Qt::LeftButton);
    QCOMPARE(prompts.last_request().title, QStringLiteral("Выберите шаблон этикетки"));
    // The folder of the stored path does not exist, so the chooser starts in the folder of the
    // configuration file.
    QCOMPARE(prompts.last_request().directory, folder.path());
    QCOMPARE(prompts.last_request().filter, QStringLiteral("Template Files (*.lbl *.label *.txt *.tpl *.*)"));
    QCOMPARE(shown(field(dialog, QStringLiteral("template_path"))), QStringLiteral("/chosen/new.lbl"));
}

void ConfigDialogTest::cancelledChooserKeepsThePath() {
    TempFolder folder;
    const QString path = folder.file(CONFIG_FILE);
    folder.write(QStringLiteral("price.lbl"), "x");
    const QString stored_path = folder.file(QStringLiteral("price.lbl"));
    ConfigDialog dialog(nullptr,
                        config_with(path, QStringLiteral("printing/template_price_path"), stored_path), path);
    ScriptedPrompts prompts;
    // An empty path is what a file chooser returns when the user cancels. It must not be taken as
    // a new value, or cancelling would erase the stored template.
    prompts.expect_file(PromptKind::OpenFile, QString());
    qobject_cast<QPushButton*>(field(dialog, QStringLiteral("template_price_path_button")))->click();
    QCOMPARE(prompts.last_request().title, QStringLiteral("Выберите шаблон (изменение цены)"));
    QCOMPARE(prompts.last_request().directory, folder.path()); // the stored file's own folder
    QCOMPARE(shown(field(dialog, QStringLiteral("template_price_path"))), stored_path);
}

void ConfigDialogTest::folderChooserReplacesTheFolder() {
    TempFolder folder;
    const QString path = folder.file(CONFIG_FILE);
    // The folder is really created because only an existing one is used as the starting place.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("labels")));
    const QString labels = folder.file(QStringLiteral("labels"));
    ConfigDialog dialog(nullptr, config_with(path, QStringLiteral("printing/output_folder"), labels), path);
    ScriptedPrompts prompts;
    prompts.expect_file(PromptKind::Directory, QStringLiteral("/elsewhere"));
    qobject_cast<QPushButton*>(field(dialog, QStringLiteral("output_folder_button")))->click();
    QCOMPARE(prompts.last_request().title, QStringLiteral("Выберите папку для CSV"));
    // A stored folder is itself the starting place, while for a stored file it is the folder that
    // holds it.
    QCOMPARE(prompts.last_request().directory, labels);
    // The chosen folder is taken over without a check that it exists, and it is read from the
    // values to save, not just from the field.
    QCOMPARE(dialog.updated_values().value(QStringLiteral("printing"), QStringLiteral("output_folder")),
             QStringLiteral("/elsewhere"));
}

void ConfigDialogTest::clearButtonEmptiesAPath() {
    TempFolder folder;
    const QString path = folder.file(CONFIG_FILE);
    ConfigDialog dialog(nullptr,
                        config_with(path, QStringLiteral("printing/template_path"), stored("/t.lbl")), path);
    auto* edit = qobject_cast<QLineEdit*>(field(dialog, QStringLiteral("template_path")));
    // The path cannot be typed or deleted by hand, so the action inside the field is what lets the
    // user empty it.
    QVERIFY(edit->isReadOnly());
    auto* clear = edit->findChild<QAction*>(QStringLiteral("template_path_clear"));
    // The visible flag belongs to the action itself, so it can be checked although the dialog has
    // not been shown.
    QVERIFY(clear != nullptr && clear->isVisible());
    clear->trigger();
    QCOMPARE(edit->text(), QString());
    // The action follows the text: it disappears as soon as there is nothing left to clear.
    QVERIFY(!clear->isVisible());
    QCOMPARE(dialog.updated_values().value(QStringLiteral("printing"), QStringLiteral("template_path")),
             QString());
}

void ConfigDialogTest::startFolderSkipsWhatIsNoFolder() {
    TempFolder folder;
    folder.write(QStringLiteral("file.txt"), "x");
    // An empty document is enough to build a dialog, since each field has something to fall back
    // to.
    const ConfigDialog dialog(nullptr, IniDocument(), folder.file(CONFIG_FILE));
    // The candidates are tried in order: the path itself if it is a folder, then the folder around
    // it, then the folder of the configuration file and at last the current directory. Here the
    // path is a file, so the folder around it is used.
    QCOMPARE(dialog._resolve_start_dir(folder.file(QStringLiteral("file.txt"))), folder.path());
    QCOMPARE(dialog._resolve_start_dir(QStringLiteral("~")), QDir::homePath());
    // A path of blanks counts as no path and goes straight to the configuration file's folder.
    QCOMPARE(dialog._resolve_start_dir(QStringLiteral("   ")), folder.path());
    // Without a configuration path there is no folder to fall back to, so a path that does not
    // exist ends at the current directory.
    const ConfigDialog without_path(nullptr, IniDocument(), QString());
    QCOMPARE(without_path._resolve_start_dir(QStringLiteral("/no/such/place")), QDir::currentPath());
}

void ConfigDialogTest::cancelWritesNothing() {
    TempFolder folder;
    const QString path = folder.file(CONFIG_FILE);
    // The missing blanks around "=" and the note make a rewrite visible: the program writes "key =
    // value", so even saving the same values would change these bytes.
    const QByteArray content = "[api]\nkolvex_api=h\n# my note\n";
    folder.write(CONFIG_FILE, content);
    ScriptedPrompts prompts;
    // The handler stands in for the user while the dialog is open, and its return value becomes
    // the dialog's result. The cast to ConfigDialog holds because run_config_dialog opens that
    // dialog first.
    prompts.expect_dialog([](QDialog& dialog) {
        set_field(field(static_cast<ConfigDialog&>(dialog), QStringLiteral("kolvex_api")),
                  QStringLiteral("other"));
        return int(QDialog::Rejected);
    });
    // No value means nothing was accepted, so the caller keeps the configuration it has.
    QVERIFY(!run_config_dialog(nullptr, IniDocument::parse(content), path).has_value());
    QCOMPARE(folder.read(CONFIG_FILE), content);
}

void ConfigDialogTest::acceptWritesReloadsAndReportsTheAddress() {
    TempFolder folder;
    const QString path = folder.file(CONFIG_FILE);
    ScriptedPrompts prompts;
    folder.write(CONFIG_FILE, "[mine]\nkeep = yes\n[api]\nkolvex_api = https://old\n");
    // One load is not enough for a complete file: the first creates the defaults section with
    // eight keys and the second adds the remaining ones. With keys still missing, saving would add
    // them and the comparison with before would fail.
    load_or_create_config(path);
    const ConfigDict before = load_or_create_config(path); // all keys present now

    // Accepting without an edit still saves and reloads, but must not report a changed address or
    // alter any value.
    prompts.expect_dialog([](QDialog&) { return int(QDialog::Accepted); });
    const std::optional<AcceptedSettings> unchanged = run_config_dialog(nullptr, before, path);
    QVERIFY(unchanged.has_value());
    QVERIFY(!unchanged->api_address_changed);
    QCOMPARE(unchanged->config, before);

    prompts.expect_dialog([](QDialog& dialog) {
        auto& settings = static_cast<ConfigDialog&>(dialog);
        // The blanks around the address check that the trimmed form is what gets saved. The second
        // edit checks that other changes travel along with the address.
        set_field(field(settings, QStringLiteral("kolvex_api")), QStringLiteral(" https://new "));
        set_field(field(settings, QStringLiteral("decimal_places_qty")), QStringLiteral("3"));
        return int(QDialog::Accepted);
    });
    const std::optional<AcceptedSettings> changed = run_config_dialog(nullptr, before, path);
    QVERIFY(changed.has_value());
    QVERIFY(changed->api_address_changed);
    QCOMPARE(changed->config.value(QStringLiteral("defaults"), QStringLiteral("decimal_places_qty")),
             QStringLiteral("3"));
    const IniDocument on_disk = IniDocument::parse(folder.read(CONFIG_FILE));
    // The returned configuration must equal the file's content, so the program goes on with
    // exactly what the next start will read.
    QCOMPARE(on_disk, changed->config);
    QCOMPARE(on_disk.value(QStringLiteral("api"), QStringLiteral("kolvex_api")),
             QStringLiteral("https://new"));
    // The dialog has no fields for this section, so it survives only because saving merges into
    // the existing file instead of replacing it.
    QCOMPARE(on_disk.value(QStringLiteral("mine"), QStringLiteral("keep")), QStringLiteral("yes"));
    // An answer left over would mean that one of the two dialogs did not open.
    QVERIFY(prompts.all_answered());
}

void ConfigDialogTest::acceptingAnUnsetAddressShowsTheBox() {
    TempFolder folder;
    const QString path = folder.file(CONFIG_FILE);
    ScriptedPrompts prompts;
    folder.write(CONFIG_FILE, "[api]\nkolvex_api = https://old\n");
    const ConfigDict before = load_or_create_config(path);
    // The answers are queued in the order the prompts appear: first the dialog, then the box that
    // an empty address brings up after saving.
    prompts
        .expect_dialog([](QDialog& dialog) {
            set_field(field(static_cast<ConfigDialog&>(dialog), QStringLiteral("kolvex_api")), QString());
            return int(QDialog::Accepted);
        })
        .expect_information();
    const std::optional<AcceptedSettings> accepted = run_config_dialog(nullptr, before, path);
    // The box only informs. The settings count as accepted although the address is empty, and the
    // change is still reported.
    QVERIFY(accepted.has_value());
    QVERIFY(accepted->api_address_changed);
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Configure API"));
}

// Registration lets the test runner find the class. The moc file included next is needed because
// the Q_OBJECT class is declared in a source file and not in a header.
TALDOR_REGISTER_TEST(ConfigDialogTest);
#include "config_dialog_test.moc"
