/*
 * Builds a tabbed settings dialog from a configuration dictionary and turns the state of its
 * widgets back into an ini document. The constructor runs one builder per tab; each reads stored
 * texts through the small helpers below, creates the input widgets and keeps pointers to them in
 * members. updated_values() later reads those same members, so it relies on all the builders
 * having run and on the dialog still being alive. Nothing here writes a file: OK and Cancel only
 * close the dialog with a result. The path choosers change the read-only path edits, and edits
 * reach the result only through updated_values().
 */
#include "config_dialog.h"

#include "app/config_schema.h"
#include "app/config_values.h"
#include "common/numbers.h"
#include "common/ui_prompts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValidator>

namespace taldor {

namespace {

// The top value that IdValidator accepts; it fits in an int, though the text being checked may
// not.
constexpr int MAX_ID = 1000000000;

// Keys are plain literals at the call sites, so this converts them and keeps the builders short.
// Use it where a plain text will do; value_of() keeps the optional for the parsers that have their
// own default.
QString text_of(const ConfigDict& config, const QString& section, const char* key,
                const QString& fallback = QString()) {
    return config.value_or(section, QString::fromLatin1(key), fallback);
}

std::optional<QString> value_of(const ConfigDict& config, const QString& section, const char* key) {
    return config.value(section, QString::fromLatin1(key));
}

// Passing the page to the constructor installs the form as the page's layout and makes the page
// its owner. Rows added later are therefore parented to the page too.
QFormLayout* new_form(QWidget* page) {
    auto* form = new QFormLayout(page);
    form->setContentsMargins(8, 8, 8, 8);
    form->setSpacing(6);
    return form;
}

// The box has no parent yet; adding it to a form gives it one.
QSpinBox* new_spin_box(const QString& name, int minimum, int maximum, int value) {
    auto* spin = new QSpinBox;
    spin->setObjectName(name);
    // The range has to come before the value. A fresh QSpinBox covers 0 to 99, so a timeout of 300
    // set first would be cut to 99 before the wider range applied.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

QLineEdit* new_line_edit(const QString& name, const QString& text, const QString& placeholder = QString(),
                         int max_length = -1) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    // The limit is set before the text, so a stored text that is too long is cut when it is
    // loaded, not only while typing. With the default of -1 Qt's own limit stays in force.
    if (max_length > 0) {
        edit->setMaxLength(max_length);
    }
    edit->setText(text);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Digits only, at most MAX_ID: unlike QIntValidator it refuses a number above the top that has
// as many digits as the top, and group separators in any locale.
class IdValidator : public QValidator {
public:
    explicit IdValidator(QObject* parent) : QValidator(parent) {}
    // QLineEdit drops a keystroke that leads to Invalid, so the field holds only what passes here
    // as the user types. Empty text is Intermediate so that the field can be cleared before a new
    // number is typed; what an empty field means is decided in updated_values().
    State validate(QString& input, int&) const override {
        if (input.isEmpty()) {
            return Intermediate;
        }
        // as_const keeps the loop on const iterators, since looping over the non-const string
        // would detach it. Comparing with '0' to '9' leaves out digits of other scripts, and it
        // also stops a sign, which toLongLong() would accept.
        for (const QChar c : std::as_const(input)) {
            if (c < u'0' || c > u'9') {
                return Invalid;
            }
        }
        bool ok = false;
        // Parsed as 64 bits because ten typed digits can exceed an int: 9999999999 converts and is
        // then refused by the comparison. A text too long even for 64 bits clears ok and is
        // refused as well. 1000000000 passes, 1000000001 does not, and leading zeros as in 007 are
        // allowed.
        const qlonglong value = input.toLongLong(&ok);
        return ok && value <= MAX_ID ? Acceptable : Invalid;
    }
};

// Qt's file classes do not expand "~" themselves. Only the user's own home is handled: "~/labels"
// becomes the home path plus "/labels", because mid(1) keeps the separator, while a form such as
// "~name/labels" comes back unchanged.
QString expand_tilde(const QString& path) {
    if (path == u"~") {
        return QDir::homePath();
    }
    if (path.startsWith(QStringLiteral("~/")) || path.startsWith(QStringLiteral("~\\"))) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

} // namespace

ConfigDialog::ConfigDialog(QWidget* parent, const ConfigDict& config, const QString& config_path)
    : QDialog(parent), m_config_path(config_path) {
    setWindowTitle(QStringLiteral("Конфигурация"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    // The builders create pages without a parent; addTab() hands each one to the tab widget, which
    // then owns it and the fields inside it.
    tabs->addTab(build_api_tab(config), QStringLiteral("API"));
    tabs->addTab(build_defaults_tab(config), QStringLiteral("По умолчанию"));
    tabs->addTab(build_updates_tab(config), QStringLiteral("Обновления"));
    tabs->addTab(build_labels_tab(config), QStringLiteral("Этикетки"));
    tabs->addTab(build_variations_tab(config), QStringLiteral("Вариации"));
    layout->addWidget(tabs);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    // Accepting does no check and stores nothing; it only ends the dialog with the accepted
    // result.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QWidget* ConfigDialog::build_api_tab(const ConfigDict& config) {
    auto* page = new QWidget;
    QFormLayout* form = new_form(page);
    // The address at the end is a placeholder, shown while the field is empty. It is never part of
    // the field's text, so an empty field is saved as empty.
    m_api_url = new_line_edit(QStringLiteral("kolvex_api"), text_of(config, SECTION_API, "kolvex_api"),
                              QStringLiteral("https://kolvex.example.com"));
    // The limits are given twice, to the conversion and to the spin box, and must be changed
    // together. A missing or unreadable value shows 20, and a stored 900 shows 600.
    m_timeout = new_spin_box(QStringLiteral("request_timeout"), 1, 600,
                             _coerce_int(value_of(config, SECTION_API, "request_timeout"), 20, 1, 600));
    form->addRow(QStringLiteral("KOLVEX API"), m_api_url);
    form->addRow(QStringLiteral("Таймаут (сек)"), m_timeout);
    return page;
}

// The text goes in before the validator is attached, so a stored value is shown as it stands and
// the validator governs typing. The edit is the validator's parent and deletes it.
QLineEdit* ConfigDialog::make_id_edit(const QString& key, const QString& text) {
    QLineEdit* edit = new_line_edit(key, text);
    edit->setValidator(new IdValidator(edit));
    return edit;
}

QWidget* ConfigDialog::build_defaults_tab(const ConfigDict& config) {
    auto* page = new QWidget;
    QFormLayout* form = new_form(page);

    // Kept apart from the id rows below because it has no fallback: an empty field is a valid
    // answer here and is written as empty.
    m_default_stock = make_id_edit(QStringLiteral("default_stock_id"),
                                   text_of(config, SECTION_DEFAULTS, "default_stock_id"));
    m_default_stock->setPlaceholderText(QStringLiteral("(не задан)"));
    form->addRow(QStringLiteral("ID склада по умолчанию"), m_default_stock);

    struct IdRow {
        const char* key;
        const char* fallback;
        QString label;
    };
    // One entry per id field that falls back to a default when left empty. Adding an entry is
    // enough to have it shown and saved, since updated_values() walks the list filled from this
    // table.
    const QList<IdRow> rows = {
        {"group_id", "1", QStringLiteral("ID группы")},
        {"unit_id", "1", QStringLiteral("ID единицы измерения")},
        {"vat_value_id", "2", QStringLiteral("ID ставки НДС")},
        {"partner_id", "1", QStringLiteral("ID партнёра")},
        {"currency_id", "1", QStringLiteral("ID валюты")},
        {"vat_calculation_type", "1", QStringLiteral("Тип расчёта НДС")},
        {"attached_user_id", "1", QStringLiteral("ID закреплённого пользователя")},
        {"price_type_id", "1", QStringLiteral("ID типа цены")},
    };
    for (const IdRow& row : rows) {
        const QString key = QString::fromLatin1(row.key);
        const QString fallback = QString::fromLatin1(row.fallback);
        QLineEdit* edit = make_id_edit(key, config.value_or(SECTION_DEFAULTS, key, fallback));
        // Key, fallback and edit are remembered together, so the default shown for a missing key
        // is also the one written when the user empties the field. The strings are QString copies,
        // as the table is local to this method.
        m_id_fields.append(IdField{key, fallback, edit});
        form->addRow(row.label, edit);
        // The hint gets a row of its own with an empty label, which places it under the field it
        // explains.
        if (key == u"vat_value_id") {
            auto* hint = new QLabel(QStringLiteral("id 2 - 0%, id 3 - 12%"));
            hint->setObjectName(QStringLiteral("vat_hint"));
            hint->setWordWrap(true);
            hint->setStyleSheet(QStringLiteral("color: #6c6c6c; font-size: 11px;"));
            form->addRow(QString(), hint);
        }
    }

    m_markup = new QDoubleSpinBox;
    m_markup->setObjectName(QStringLiteral("default_markup_percent"));
    // Range and decimals come before the value, because a new QDoubleSpinBox stops at 99.99 and
    // rounds to its decimals. With this order 150 stays 150, while 1500 becomes 1000 and a
    // negative markup becomes 0.
    m_markup->setRange(0.0, 1000.0);
    m_markup->setDecimals(2);
    m_markup->setSingleStep(0.5);
    m_markup->setValue(_coerce_float(value_of(config, SECTION_DEFAULTS, "default_markup_percent"), 0.0));
    form->addRow(QStringLiteral("Наценка по умолчанию (%)"), m_markup);

    m_price_decimals =
        new_spin_box(QStringLiteral("decimal_places_price_cost"), 0, 4,
                     decimal_places(value_of(config, SECTION_DEFAULTS, "decimal_places_price_cost")));
    form->addRow(QStringLiteral("Десятичные (стоимость/цена)"), m_price_decimals);
    m_qty_decimals = new_spin_box(QStringLiteral("decimal_places_qty"), 0, 4,
                                  decimal_places(value_of(config, SECTION_DEFAULTS, "decimal_places_qty")));
    form->addRow(QStringLiteral("Десятичные (количество)"), m_qty_decimals);

    m_group_suffix = new QCheckBox(QStringLiteral("Добавлять суффикс /MMDD к группе"));
    m_group_suffix->setObjectName(QStringLiteral("add_group_suffix"));
    m_group_suffix->setChecked(
        parse_flag(value_of(config, SECTION_DEFAULTS, "add_group_suffix"), QStringLiteral("1")));
    form->addRow(QStringLiteral("Суффикс группы"), m_group_suffix);

    // At most 64 characters. Unlike the separators further down, this text may be saved empty.
    m_suffix_prefix = new_line_edit(QStringLiteral("prepend_to_group_suffix"),
                                    text_of(config, SECTION_DEFAULTS, "prepend_to_group_suffix"),
                                    QStringLiteral("Например: Контрагент"), 64);
    form->addRow(QStringLiteral("Префикс суффикса группы"), m_suffix_prefix);

    m_comparation = new QComboBox;
    m_comparation->setObjectName(QStringLiteral("comparation_value"));
    m_comparation->addItems(COMPARATION_VALUES);
    const QString stored_match =
        text_of(config, SECTION_DEFAULTS, "comparation_value", QStringLiteral("Barcode")).trimmed();
    // Index 0 is the choice when nothing matches, so an unknown stored value shows the first entry
    // and is replaced by it on saving. Case and outer spaces do not matter: " barcode " selects an
    // entry spelled "Barcode", and the list's spelling is what gets written back.
    int match_index = 0;
    for (int i = 0; i < COMPARATION_VALUES.size(); ++i) {
        if (COMPARATION_VALUES.at(i).compare(stored_match, Qt::CaseInsensitive) == 0) {
            match_index = i;
        }
    }
    m_comparation->setCurrentIndex(match_index);
    form->addRow(QStringLiteral("Сопоставление при импорте"), m_comparation);

    // Up to 4 characters. The fallback is given here for a missing key and again in
    // updated_values() for an emptied field, so both places must agree. The same holds for the
    // barcode separator below.
    m_group_separator = new_line_edit(
        QStringLiteral("group_separator"),
        text_of(config, SECTION_DEFAULTS, "group_separator", QStringLiteral("/")), QStringLiteral("/"), 4);
    form->addRow(QStringLiteral("Разделитель групп"), m_group_separator);
    m_barcode_separator = new_line_edit(
        QStringLiteral("barcode_separator"),
        text_of(config, SECTION_DEFAULTS, "barcode_separator", QStringLiteral(",")), QStringLiteral(","), 4);
    form->addRow(QStringLiteral("Разделитель штрихкодов"), m_barcode_separator);
    return page;
}

QWidget* ConfigDialog::build_updates_tab(const ConfigDict& config) {
    auto* page = new QWidget;
    QFormLayout* form = new_form(page);
    m_base_url = new_line_edit(QStringLiteral("base_url"), text_of(config, SECTION_UPDATES, "base_url"),
                               QStringLiteral("https://..."));
    form->addRow(QStringLiteral("Base URL"), m_base_url);
    m_force = new QCheckBox(QStringLiteral("Применять обновления автоматически"));
    m_force->setObjectName(QStringLiteral("force"));
    m_force->setChecked(parse_flag(value_of(config, SECTION_UPDATES, "force"), QStringLiteral("0")));
    form->addRow(QStringLiteral("Автообновление"), m_force);
    return page;
}

// The path can change only through a chooser or the clear action, never by typing. The edit owns
// the action, so both go away together.
QLineEdit* ConfigDialog::make_path_edit(const QString& key, const QString& text, const QString& placeholder) {
    QLineEdit* edit = new_line_edit(key, text, placeholder);
    edit->setReadOnly(true);
    // Qt disables its own clear button on read-only edits, so the edit gets one of its own.
    QAction* clear =
        edit->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
    clear->setObjectName(key + QStringLiteral("_clear"));
    clear->setToolTip(QStringLiteral("Очистить"));
    // Set by hand once, because the text was put in before textChanged is connected and no signal
    // reports it.
    clear->setVisible(!text.isEmpty());
    connect(clear, &QAction::triggered, edit, &QLineEdit::clear);
    // The action is also the context object of the connection, so the lambda is not called after
    // the action is gone.
    connect(edit, &QLineEdit::textChanged, clear,
            [clear](const QString& now) { clear->setVisible(!now.isEmpty()); });
    return edit;
}

QPushButton* ConfigDialog::make_choose_button(const QString& key) {
    auto* button = new QPushButton(QStringLiteral("Выбрать…"));
    button->setObjectName(key + QStringLiteral("_button"));
    // Push buttons in a QDialog are auto-default, which would let Enter open a file chooser
    // instead of confirming the dialog.
    button->setAutoDefault(false);
    return button;
}

QWidget* ConfigDialog::build_labels_tab(const ConfigDict& config) {
    auto* page = new QWidget;
    QFormLayout* form = new_form(page);

    m_template =
        make_path_edit(QStringLiteral("template_path"), text_of(config, SECTION_PRINTING, "template_path"),
                       QStringLiteral("Не выбрано"));
    QPushButton* template_button = make_choose_button(QStringLiteral("template_path"));
    connect(template_button, &QPushButton::clicked, this, &ConfigDialog::_choose_label_template);
    form->addRow(QStringLiteral("Шаблон этикетки"), _make_path_row(m_template, template_button));

    m_price_template = make_path_edit(QStringLiteral("template_price_path"),
                                      text_of(config, SECTION_PRINTING, "template_price_path"),
                                      QStringLiteral("Не выбрано"));
    QPushButton* price_button = make_choose_button(QStringLiteral("template_price_path"));
    connect(price_button, &QPushButton::clicked, this, &ConfigDialog::_choose_price_label_template);
    form->addRow(QStringLiteral("Шаблон (изменение цены)"), _make_path_row(m_price_template, price_button));

    m_output_folder =
        make_path_edit(QStringLiteral("output_folder"), text_of(config, SECTION_PRINTING, "output_folder"),
                       QStringLiteral("Каталог для CSV"));
    QPushButton* folder_button = make_choose_button(QStringLiteral("output_folder"));
    connect(folder_button, &QPushButton::clicked, this, &ConfigDialog::_choose_output_folder);
    form->addRow(QStringLiteral("Папка для CSV"), _make_path_row(m_output_folder, folder_button));

    m_count_mode = new QComboBox;
    m_count_mode->setObjectName(QStringLiteral("label_count_mode"));
    // The first entry carries an empty string as its data: that is the stored form of "ask when
    // printing". The code works with the data, so the visible labels can be reworded freely.
    m_count_mode->addItem(QStringLiteral("Выбор при печати"), QString());
    m_count_mode->addItem(QStringLiteral("Фиксированное количество"), QStringLiteral("fixed"));
    m_count_mode->addItem(QStringLiteral("По количеству в таблице"), QStringLiteral("by_qty"));
    // The stored mode is trimmed and lowered to match the item data, which must therefore stay in
    // lower case: " By_Qty" becomes "by_qty" and selects index 2. An unknown mode gives -1 from
    // findData() and falls back to the first entry.
    const QString stored_mode = text_of(config, SECTION_PRINTING, "label_count_mode").trimmed().toLower();
    const int mode_index = m_count_mode->findData(stored_mode);
    m_count_mode->setCurrentIndex(mode_index < 0 ? 0 : mode_index);
    form->addRow(QStringLiteral("Режим количества"), m_count_mode);

    m_count_n = new_spin_box(QStringLiteral("label_count_n"), 1, 1000,
                             _coerce_int(value_of(config, SECTION_PRINTING, "label_count_n"), 1, 1, 1000));
    form->addRow(QStringLiteral("Кол-во (для фикс. режима)"), m_count_n);

    // Connected only after both widgets exist, since the slot uses the combo box and the spin box.
    // The index was set before the connection, so the direct call that follows brings the spin box
    // into line with the loaded mode.
    connect(m_count_mode, &QComboBox::currentIndexChanged, this, &ConfigDialog::_update_label_count_controls);
    _update_label_count_controls();
    return page;
}

QWidget* ConfigDialog::build_variations_tab(const ConfigDict& config) {
    auto* page = new QWidget;
    QFormLayout* form = new_form(page);
    // The stored form is turned into one preset per line for editing; updated_values() makes the
    // way back through _text_to_presets().
    m_color_presets =
        new QPlainTextEdit(_presets_to_text(value_of(config, SECTION_VARIATIONS, "color_presets")));
    m_color_presets->setObjectName(QStringLiteral("color_presets"));
    m_color_presets->setPlaceholderText(
        QStringLiteral("Каждая строка: значения через запятую (например: красный, синий, зелёный)"));
    form->addRow(QStringLiteral("Наборы цветов"), m_color_presets);
    m_size_presets =
        new QPlainTextEdit(_presets_to_text(value_of(config, SECTION_VARIATIONS, "size_presets")));
    m_size_presets->setObjectName(QStringLiteral("size_presets"));
    m_size_presets->setPlaceholderText(
        QStringLiteral("Каждая строка: значения через запятую (например: S, M, L)"));
    form->addRow(QStringLiteral("Наборы размеров"), m_size_presets);
    return page;
}

// Reads the widgets as they are now and changes none of them, so it can be called repeatedly.
// Every key is written whether or not the user touched it, which means defaults filled in for
// missing keys become explicit values.
IniDocument ConfigDialog::updated_values() const {
    IniDocument values;
    values.set_value(SECTION_API, QStringLiteral("kolvex_api"), m_api_url->text().trimmed());
    values.set_value(SECTION_API, QStringLiteral("request_timeout"), QString::number(m_timeout->value()));

    values.set_value(SECTION_DEFAULTS, QStringLiteral("default_stock_id"), m_default_stock->text().trimmed());
    // Follows the order of the table in build_defaults_tab(). A field left empty or holding only
    // spaces is written as its fallback: an emptied "vat_value_id" gives "2".
    for (const IdField& field : m_id_fields) {
        values.set_value(SECTION_DEFAULTS, field.key, _line_value(field.edit, field.fallback));
    }
    // The 2 matches the decimals of the spin box; change both together.
    values.set_value(SECTION_DEFAULTS, QStringLiteral("default_markup_percent"),
                     trimmed_fixed_text(m_markup->value(), 2));
    values.set_value(SECTION_DEFAULTS, QStringLiteral("decimal_places_price_cost"),
                     QString::number(m_price_decimals->value()));
    values.set_value(SECTION_DEFAULTS, QStringLiteral("decimal_places_qty"),
                     QString::number(m_qty_decimals->value()));
    values.set_value(SECTION_DEFAULTS, QStringLiteral("add_group_suffix"),
                     m_group_suffix->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // currentText() is empty only when no entry is selected, as with an empty list, so the default
    // name is written then.
    const QString comparation = m_comparation->currentText();
    values.set_value(SECTION_DEFAULTS, QStringLiteral("comparation_value"),
                     comparation.isEmpty() ? QStringLiteral("Barcode") : comparation);
    values.set_value(SECTION_DEFAULTS, QStringLiteral("group_separator"),
                     _line_value(m_group_separator, QStringLiteral("/")));
    values.set_value(SECTION_DEFAULTS, QStringLiteral("barcode_separator"),
                     _line_value(m_barcode_separator, QStringLiteral(",")));
    values.set_value(SECTION_DEFAULTS, QStringLiteral("prepend_to_group_suffix"),
                     m_suffix_prefix->text().trimmed());

    values.set_value(SECTION_UPDATES, QStringLiteral("base_url"), m_base_url->text().trimmed());
    values.set_value(SECTION_UPDATES, QStringLiteral("force"),
                     m_force->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));

    // The text is parsed before it is formatted, so blank lines and stray commas typed by the user
    // do not reach the configuration.
    values.set_value(SECTION_VARIATIONS, QStringLiteral("color_presets"),
                     format_presets_for_config(_text_to_presets(m_color_presets->toPlainText())));
    values.set_value(SECTION_VARIATIONS, QStringLiteral("size_presets"),
                     format_presets_for_config(_text_to_presets(m_size_presets->toPlainText())));

    values.set_value(SECTION_PRINTING, QStringLiteral("template_path"), m_template->text().trimmed());
    values.set_value(SECTION_PRINTING, QStringLiteral("template_price_path"),
                     m_price_template->text().trimmed());
    values.set_value(SECTION_PRINTING, QStringLiteral("output_folder"), m_output_folder->text().trimmed());
    // Writes the item data, not the label; for the first entry that is an empty string.
    values.set_value(SECTION_PRINTING, QStringLiteral("label_count_mode"),
                     m_count_mode->currentData().toString());
    // Written even while the spin box is disabled, so the number is kept when the user switches to
    // another mode and back.
    values.set_value(SECTION_PRINTING, QStringLiteral("label_count_n"), QString::number(m_count_n->value()));
    return values;
}

int ConfigDialog::_coerce_int(const std::optional<QString>& value, int default_value, int minimum,
                              int maximum) {
    // A missing value and one that does not parse both end as nullopt, so they share the default.
    // The default passes through the clamp too: with 20, 1 and 600, "abc" gives 20 and "0" gives
    // 1.
    const std::optional<int> number = value ? parse_int(*value) : std::nullopt;
    return clamp_int(number.value_or(default_value), minimum, maximum);
}

double ConfigDialog::_coerce_float(const std::optional<QString>& value, double default_value) {
    return parse_float(value, default_value);
}

// Two presets, S and M in the first and L in the second, become the lines "S, M" and "L". The
// space after the comma is for reading only, as _text_to_presets() trims it away again.
QString ConfigDialog::_presets_to_text(const std::optional<QString>& text) {
    QStringList lines;
    for (const QStringList& preset : parse_presets(text)) {
        lines.append(preset.join(QStringLiteral(", ")));
    }
    return lines.join(u'\n');
}

PresetList ConfigDialog::_text_to_presets(const QString& text) {
    return split_presets(text, u'\n');
}

// Serves the fields that must not be saved empty. Text of spaces alone counts as empty, so a
// separator made only of spaces turns into the fallback.
QString ConfigDialog::_line_value(const QLineEdit* edit, const QString& fallback) {
    const QString text = edit->text().trimmed();
    return text.isEmpty() ? fallback : text;
}

// The layout makes both widgets children of the row, and the form takes over the row when it is
// added.
QWidget* ConfigDialog::_make_path_row(QLineEdit* edit, QPushButton* button) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    // Zero margins keep the edit in line with the fields of the other rows, which sit in the form
    // directly.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}

QString ConfigDialog::_resolve_start_dir(const QString& seed) const {
    QStringList candidates{seed};
    // Without a configuration path there is no folder to offer, so the candidate is left out.
    if (!m_config_path.trimmed().isEmpty()) {
        candidates.append(QFileInfo(m_config_path).absolutePath());
    }
    candidates.append(QDir::currentPath());
    candidates.append(QDir::homePath());
    for (const QString& candidate : std::as_const(candidates)) {
        // Trimming only decides whether the candidate is blank; the path itself is used with its
        // spaces.
        if (candidate.trimmed().isEmpty()) {
            continue;
        }
        const QString path = expand_tilde(candidate);
        const QFileInfo info(path);
        // A candidate that does not exist is neither folder nor file, so the loop moves on. If the
        // edit holds "/labels/a.lbl" and the file is there, the chooser opens in "/labels"; if it
        // was deleted, the next candidate is tried, even when "/labels" still exists.
        if (info.isDir()) {
            return path;
        }
        if (info.isFile()) {
            return info.absolutePath();
        }
    }
    // Reached when no candidate exists on disk, so the caller still gets a path to pass on.
    return QDir::homePath();
}

// Shared by both template choosers. The search for a start folder begins at the current path, so
// choosing again opens where the last template was found.
void ConfigDialog::choose_template(QLineEdit* edit, const QString& title) {
    const QString chosen =
        prompts::open_file(this, title, _resolve_start_dir(edit->text().trimmed()),
                           QStringLiteral("Template Files (*.lbl *.label *.txt *.tpl *.*)"));
    // An empty answer leaves the old path in place; removing a path is the job of the clear
    // action.
    if (!chosen.isEmpty()) {
        edit->setText(chosen);
    }
}

void ConfigDialog::_choose_label_template() {
    choose_template(m_template, QStringLiteral("Выберите шаблон этикетки"));
}

void ConfigDialog::_choose_price_label_template() {
    choose_template(m_price_template, QStringLiteral("Выберите шаблон (изменение цены)"));
}

// Works like choose_template() but asks for a folder, so an existing current folder is itself the
// starting point.
void ConfigDialog::_choose_output_folder() {
    const QString chosen = prompts::existing_directory(this, QStringLiteral("Выберите папку для CSV"),
                                                       _resolve_start_dir(m_output_folder->text().trimmed()));
    if (!chosen.isEmpty()) {
        m_output_folder->setText(chosen);
    }
}

void ConfigDialog::_update_label_count_controls() {
    // Compares the item data, so this text must stay equal to the one given to addItem() in
    // build_labels_tab(). The number matters only for a fixed count, and in the other modes it is
    // greyed out but keeps its value.
    m_count_n->setEnabled(m_count_mode->currentData().toString() == u"fixed");
}

} // namespace taldor

#include "moc_config_dialog.cpp"
