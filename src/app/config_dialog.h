#pragma once

#include "app/config_utils.h"
#include "app/presets.h"

#include <QDialog>
#include <QList>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace taldor {

// The settings dialog: five tabs editing the keys of config.ini that users may change. Every
// field starts from the configuration dictionary it is given; updated_values() gives what the
// dialog writes. Fields are named after their keys (objectName), the path buttons after their
// key with "_button" appended.
class ConfigDialog : public QDialog {
    Q_OBJECT

public:
    // `config_path` is the file the dictionary came from; its folder seeds the path choosers.
    ConfigDialog(QWidget* parent, const ConfigDict& config, const QString& config_path);

    // The sections, keys and texts the dialog writes, in the order in which they are written:
    // [api], [defaults], [updates], [variations], [printing].
    IniDocument updated_values() const;

    // The trimmed text as a whole number, else `default_value`; clamped to minimum..maximum.
    static int _coerce_int(const std::optional<QString>& value, int default_value, int minimum, int maximum);
    // The trimmed text with "," as decimal point; absent, empty or not a finite number gives
    // `default_value`.
    static double _coerce_float(const std::optional<QString>& value, double default_value);
    // Stored presets text as the dialog shows it: one preset per line, values joined by ", ".
    static QString _presets_to_text(const std::optional<QString>& text);
    // The dialog's presets text: one preset per line, values split on "," and trimmed, empty
    // values and lines without values dropped.
    static PresetList _text_to_presets(const QString& text);
    // The edit's trimmed text, or `fallback` when that is empty.
    static QString _line_value(const QLineEdit* edit, const QString& fallback);
    // The path edit (stretching) and its button side by side.
    static QWidget* _make_path_row(QLineEdit* edit, QPushButton* button);

    // The folder a path chooser opens in: the first of `seed`, the folder of config.ini, the
    // working folder and the home folder that is a folder (an existing file gives its folder).
    QString _resolve_start_dir(const QString& seed) const;

private slots:
    void _choose_label_template();
    void _choose_price_label_template();
    void _choose_output_folder();
    void _update_label_count_controls();

private:
    struct IdField {
        QString key;
        QString fallback;
        QLineEdit* edit = nullptr;
    };

    QWidget* build_api_tab(const ConfigDict& config);
    QWidget* build_defaults_tab(const ConfigDict& config);
    QWidget* build_updates_tab(const ConfigDict& config);
    QWidget* build_labels_tab(const ConfigDict& config);
    QWidget* build_variations_tab(const ConfigDict& config);
    QLineEdit* make_id_edit(const QString& key, const QString& text);
    QLineEdit* make_path_edit(const QString& key, const QString& text, const QString& placeholder);
    QPushButton* make_choose_button(const QString& key);
    void choose_template(QLineEdit* edit, const QString& title);

    QString m_config_path;

    QLineEdit* m_api_url = nullptr;
    QSpinBox* m_timeout = nullptr;

    QLineEdit* m_default_stock = nullptr;
    QList<IdField> m_id_fields;
    QDoubleSpinBox* m_markup = nullptr;
    QSpinBox* m_price_decimals = nullptr;
    QSpinBox* m_qty_decimals = nullptr;
    QCheckBox* m_group_suffix = nullptr;
    QLineEdit* m_suffix_prefix = nullptr;
    QComboBox* m_comparation = nullptr;
    QLineEdit* m_group_separator = nullptr;
    QLineEdit* m_barcode_separator = nullptr;

    QLineEdit* m_base_url = nullptr;
    QCheckBox* m_force = nullptr;

    QLineEdit* m_template = nullptr;
    QLineEdit* m_price_template = nullptr;
    QLineEdit* m_output_folder = nullptr;
    QComboBox* m_count_mode = nullptr;
    QSpinBox* m_count_n = nullptr;

    QPlainTextEdit* m_color_presets = nullptr;
    QPlainTextEdit* m_size_presets = nullptr;
};

} // namespace taldor
