/*
 * Checks how the raw text of an INI configuration becomes typed settings, and how a single
 * printing preference gets back to disk. The first tests are table driven: a _data() slot lists
 * inputs and outcomes, and its partner runs once per row, passing the value through
 * optional_text() to the function under test. The later ones compare whole structures read from an
 * INI text or a preset string, and the last two also look at the file on disk. No state is shared
 * between tests; those that need a file make their own TempFolder.
 */
#include "app/config_utils.h"
#include "app/config_values.h"
#include "app/presets.h"
#include "app/printing_preferences.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QTest>
#include <QVariant>

using namespace taldor;
using taldor::testing::TempFolder;

namespace {

// A null QVariant stands for an absent value.
std::optional<QString> optional_text(const QVariant& value) {
    // isNull() keeps an absent value apart from an empty one: text("") makes a non-null empty
    // string, so the parser receives an optional holding "" and not nullopt.
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

QVariant absent() {
    return QVariant();
}

// Returned as a QVariant so that one column can hold both texts and the absent marker.
QVariant text(const char* value) {
    return QString::fromUtf8(value);
}

} // namespace

// Qt Test runs the private slots and takes name_data() as the table for name(), so the two names
// of a pair have to change together.
class ConfigValuesTest : public QObject {
    Q_OBJECT

private slots:
    void wholeNumbers_data();
    void wholeNumbers();
    void decimalNumbers_data();
    void decimalNumbers();
    void decimalPlaces_data();
    void decimalPlaces();
    void comparationAndSeparators_data();
    void comparationAndSeparators();
    void flags_data();
    void flags();
    void defaultsOfAConfiguration();
    void defaultsWithoutTheSection();

    void presetsTextForm();
    void presetsRoundTrip();
    void variationPresetsFallBackToDefaults();

    void printingPreferenceReads();
    void printingPreferenceWritesTheWholeFile();
    void printingPreferenceNeedsAPrintingSection();
};

// Each row states the outcome of two functions for the same input. Where the optional column is
// null, the fallback column is 7. A number beyond the int range, such as 99999999999, counts as no
// number here; it is not clamped.
void ConfigValuesTest::wholeNumbers_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("optional"); // null: no value
    QTest::addColumn<int>("with_fallback_7");
    QTest::newRow("absent") << absent() << QVariant() << 7;
    QTest::newRow("empty") << text("") << QVariant() << 7;
    QTest::newRow("blanks") << text("   ") << QVariant() << 7;
    QTest::newRow("plain") << text("12") << QVariant(12) << 12;
    QTest::newRow("trimmed with sign") << text("  -3 ") << QVariant(-3) << -3;
    QTest::newRow("plus sign") << text("+4") << QVariant(4) << 4;
    QTest::newRow("fraction") << text("1.5") << QVariant() << 7;
    QTest::newRow("letters") << text("abc") << QVariant() << 7;
    QTest::newRow("too large") << text("99999999999") << QVariant() << 7;
}

void ConfigValuesTest::wholeNumbers() {
    QFETCH(QVariant, value);
    QFETCH(QVariant, optional);
    QFETCH(int, with_fallback_7);
    const std::optional<int> parsed = parse_optional_int(optional_text(value));
    // Presence is compared first: a mismatch ends the slot here, so the value is only looked at
    // when both sides have one or both have none.
    QCOMPARE(parsed.has_value(), !optional.isNull());
    if (parsed) {
        QCOMPARE(*parsed, optional.toInt());
    }
    // No valid input in the table is 7, so a result of 7 can only have come from the fallback.
    QCOMPARE(parse_int_with_fallback(optional_text(value), 7), with_fallback_7);
}

// One comma is read as a decimal point, so "12,5" gives 12.5, but "1,2,3" is no number and gives
// the default. Texts that would yield an infinite or undefined value also end in the default, so
// callers never see inf or nan from these inputs.
void ConfigValuesTest::decimalNumbers_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("expected"); // default 0.5
    QTest::newRow("absent") << absent() << 0.5;
    QTest::newRow("empty") << text(" ") << 0.5;
    QTest::newRow("decimal comma") << text("12,5") << 12.5;
    QTest::newRow("decimal point") << text(" 7.25 ") << 7.25;
    QTest::newRow("negative") << text("-3") << -3.0;
    QTest::newRow("not a number") << text("abc") << 0.5;
    QTest::newRow("two commas") << text("1,2,3") << 0.5;
    QTest::newRow("inf refused") << text("inf") << 0.5;
    QTest::newRow("nan refused") << text("nan") << 0.5;
    QTest::newRow("overflow refused") << text("1e999") << 0.5;
}

void ConfigValuesTest::decimalNumbers() {
    QFETCH(QVariant, value);
    QFETCH(double, expected);
    QCOMPARE(parse_float(optional_text(value), 0.5), expected);
}

// The result stays within 0 to 4. Whole numbers outside that range go to the nearer end, even when
// they don't fit an int: 99999999999 gives 4 and -99999999999 gives 0. Texts that are not whole
// numbers give 0, so "2.5" is neither rounded nor cut to 2.
void ConfigValuesTest::decimalPlaces_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("absent") << absent() << 0;
    QTest::newRow("two") << text("2") << 2;
    QTest::newRow("seven clamps to four") << text("7") << 4;
    QTest::newRow("minus two clamps to zero") << text("-2") << 0;
    QTest::newRow("fraction falls back") << text("2.5") << 0;
    QTest::newRow("letters fall back") << text("x") << 0;
    QTest::newRow("beyond the int range clamps to four") << text("99999999999") << 4;
    QTest::newRow("far beyond, with sign and blanks") << text(" +999999999999999999999999 ") << 4;
    QTest::newRow("below the int range clamps to zero") << text("-99999999999") << 0;
}

void ConfigValuesTest::decimalPlaces() {
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    QCOMPARE(decimal_places(optional_text(value)), expected);
}

// The same input goes to two functions with different rules. For " CODE " the comparation is
// matched without regard to case and returned in its fixed spelling "Code", while the separator is
// only trimmed and stays "CODE". An unknown word such as "sku" becomes "Barcode" in the first and
// is kept in the second.
void ConfigValuesTest::comparationAndSeparators_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("comparation");
    QTest::addColumn<QString>("separator"); // fallback "/"
    QTest::newRow("absent") << absent() << QStringLiteral("Barcode") << QStringLiteral("/");
    QTest::newRow("upper case") << text(" CODE ") << QStringLiteral("Code") << QStringLiteral("CODE");
    QTest::newRow("lower case") << text("articul") << QStringLiteral("Articul") << QStringLiteral("articul");
    QTest::newRow("default") << text("Default") << QStringLiteral("Default") << QStringLiteral("Default");
    QTest::newRow("unknown") << text("sku") << QStringLiteral("Barcode") << QStringLiteral("sku");
    // Trimming leaves nothing of a single blank, so it cannot be used as a separator and the
    // fallback "/" is taken.
    QTest::newRow("one blank") << text(" ") << QStringLiteral("Barcode") << QStringLiteral("/");
    QTest::newRow("padded separator") << text(" | ") << QStringLiteral("Barcode") << QStringLiteral("|");
}

void ConfigValuesTest::comparationAndSeparators() {
    QFETCH(QVariant, value);
    QFETCH(QString, comparation);
    QFETCH(QString, separator);
    QCOMPARE(normalize_comparation_value(optional_text(value)), comparation);
    QCOMPARE(sanitize_separator(optional_text(value), QStringLiteral("/")), separator);
}

// Only an absent value takes the fallback. An empty text is a value of its own and means false,
// although the fallback passed in the test is "1".
void ConfigValuesTest::flags_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("one") << text("1") << true;
    QTest::newRow("yes padded") << text(" Yes ") << true;
    QTest::newRow("TRUE") << text("TRUE") << true;
    QTest::newRow("zero") << text("0") << false;
    QTest::newRow("on is not a flag") << text("on") << false;
    QTest::newRow("empty") << text("") << false;
    QTest::newRow("absent takes the fallback") << absent() << true;
}

void ConfigValuesTest::flags() {
    QFETCH(QVariant, value);
    QFETCH(bool, expected);
    // The fallback is given as text, in the same form as a configured value, and "1" reads as
    // true.
    QCOMPARE(parse_flag(optional_text(value), QStringLiteral("1")), expected);
}

// Mixes good and unusable values to show that each setting is settled by itself: 7 decimal places
// become 4, "12,5" becomes 12.5, and the empty group_separator gives "/", while the keys around
// them keep what was configured.
void ConfigValuesTest::defaultsOfAConfiguration() {
    const ConfigDict config = IniDocument::parse("[defaults]\n"
                                                 "default_stock_id = 4\n"
                                                 "default_markup_percent = 12,5\n"
                                                 "decimal_places_qty = 7\n"
                                                 "decimal_places_price_cost = 2\n"
                                                 "unit_id = pcs\n"
                                                 "comparation_value = name\n"
                                                 "group_separator = \n"
                                                 "barcode_separator = ;\n");
    const DefaultsConfig defaults = read_defaults(config);
    QCOMPARE(defaults.default_stock_id, std::optional<int>(4));
    QCOMPARE(defaults.default_markup_percent, 12.5);
    QCOMPARE(defaults.qty_decimals, 4);
    QCOMPARE(defaults.cost_price_decimals, 2);
    QCOMPARE(defaults.default_unit_id, 1);
    QCOMPARE(defaults.comparation_value, QStringLiteral("Name"));
    QCOMPARE(defaults.group_separator, QStringLiteral("/"));
    QCOMPARE(defaults.barcode_separator, QStringLiteral(";"));
}

// Pins the defaults used when [defaults] is missing altogether. The stock id stays without a value
// instead of becoming 0, and the two separators differ: "/" for groups, "," for barcodes.
void ConfigValuesTest::defaultsWithoutTheSection() {
    const DefaultsConfig defaults = read_defaults(IniDocument::parse("[api]\nkolvex_api = x\n"));
    QVERIFY(!defaults.default_stock_id.has_value());
    QCOMPARE(defaults.default_markup_percent, 0.0);
    QCOMPARE(defaults.qty_decimals, 0);
    QCOMPARE(defaults.cost_price_decimals, 0);
    QCOMPARE(defaults.default_unit_id, 1);
    QCOMPARE(defaults.comparation_value, QStringLiteral("Barcode"));
    QCOMPARE(defaults.group_separator, QStringLiteral("/"));
    QCOMPARE(defaults.barcode_separator, QStringLiteral(","));
}

void ConfigValuesTest::presetsTextForm() {
    // A semicolon ends a group and a comma ends an item. The text splits into "a, b ,,c", "" and
    // "d"; blanks around items are trimmed, and the empty item and the empty group are dropped,
    // leaving {a, b, c} and {d}.
    const PresetList parsed = parse_presets(QStringLiteral("a, b ,,c;;d"));
    // The parentheses around the braced list are needed: without them the preprocessor would take
    // its commas as separators between macro arguments.
    QCOMPARE(parsed, (PresetList{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                 {QStringLiteral("d")}}));
    QCOMPARE(format_presets_for_config(parsed), QStringLiteral("a,b,c;d"));
    // Empty groups are left out on writing too, so no stray semicolons reach the file.
    QCOMPARE(format_presets_for_config({{}, {QStringLiteral("x")}, {}}), QStringLiteral("x"));
    QVERIFY(parse_presets(std::nullopt).isEmpty());
    QVERIFY(parse_presets(QStringLiteral(" ; , ;")).isEmpty());
}

// A built-in preset that changed on its way through the text form would fail here, which matters
// when adding entries to either list.
void ConfigValuesTest::presetsRoundTrip() {
    for (const PresetList& presets : {DEFAULT_COLOR_PRESETS, DEFAULT_SIZE_PRESETS}) {
        QCOMPARE(parse_presets(format_presets_for_config(presets)), presets);
    }
}

// Colours and sizes fall back separately. ";,;" holds separators only, so it parses to an empty
// list and the default colours are used, while the configured sizes S and M stay.
void ConfigValuesTest::variationPresetsFallBackToDefaults() {
    const ConfigDict config = IniDocument::parse("[variations]\ncolor_presets = ;,;\nsize_presets = S,M\n");
    const VariationPresets presets = read_variation_presets(config);
    QCOMPARE(presets.colors, DEFAULT_COLOR_PRESETS);
    QCOMPARE(presets.sizes, (PresetList{{QStringLiteral("S"), QStringLiteral("M")}}));
    QCOMPARE(read_variation_presets(IniDocument()).sizes, DEFAULT_SIZE_PRESETS);
}

void ConfigValuesTest::printingPreferenceReads() {
    const ConfigDict config =
        IniDocument::parse("[printing]\ntemplate_path =  /t.lbl \nlabel_count_mode =\n");
    QCOMPARE(get_printing_pref(config, QStringLiteral("template_path")), QStringLiteral("/t.lbl"));
    // A key that is present but empty takes the fallback, just as a missing key does below.
    QCOMPARE(get_printing_pref(config, QStringLiteral("label_count_mode"), QStringLiteral("ask")),
             QStringLiteral("ask"));
    QCOMPARE(get_printing_pref(config, QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
}

void ConfigValuesTest::printingPreferenceWritesTheWholeFile() {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("config.ini"));
    // The file and the dictionary differ on purpose: [other] exists only on disk, template_path
    // only in memory. The file must end up with the first and without the second, so writing out
    // the dictionary in memory would fail this test.
    folder.write(QStringLiteral("config.ini"),
                 "[other]\nkeep = 1\n[printing]\nlast_search_template_kind = item\n");
    // The dictionary in memory is older than the file: only the one key is changed on disk.
    ConfigDict config =
        IniDocument::parse("[printing]\nlast_search_template_kind = item\ntemplate_path = old\n");
    set_printing_pref(config, path, QStringLiteral("last_search_template_kind"), QStringLiteral("price"));
    // nullopt does not remove the key; it is written with an empty value, as the expected text
    // below shows.
    set_printing_pref(config, path, QStringLiteral("last_setprice_template_kind"), std::nullopt);
    QCOMPARE(config.value(QStringLiteral("printing"), QStringLiteral("last_search_template_kind")),
             QStringLiteral("price"));
    // The expected bytes come from IniDocument's own to_bytes(), so the comparison doesn't depend
    // on how it lays out spaces and lines.
    QCOMPARE(folder.read(QStringLiteral("config.ini")),
             IniDocument::parse("[other]\nkeep = 1\n[printing]\nlast_search_template_kind = price\n"
                                "last_setprice_template_kind =\n")
                 .to_bytes());
}

// A bare [printing] header with no key under it is not enough: the call adds nothing to the
// dictionary and creates no file.
void ConfigValuesTest::printingPreferenceNeedsAPrintingSection() {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("config.ini"));
    ConfigDict config = IniDocument::parse("[printing]\n[api]\nkolvex_api = x\n");
    set_printing_pref(config, path, QStringLiteral("last_search_template_kind"), QStringLiteral("price"));
    QVERIFY(!config.has_key(QStringLiteral("printing"), QStringLiteral("last_search_template_kind")));
    QVERIFY(!QFileInfo::exists(path));
}

TALDOR_REGISTER_TEST(ConfigValuesTest);
#include "config_values_test.moc"
