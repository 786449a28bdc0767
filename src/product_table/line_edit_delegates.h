#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

class QLineEdit;

namespace taldor {

// Settings of a plain line-edit cell editor.
struct LineEditSettings {
    QString placeholder;
    QString validator_pattern; // a regular expression the whole text must match; empty: none
    std::optional<int> max_length;
    std::optional<Qt::Alignment> alignment;
};

// A plain line edit in the cell: loads the edit-role value as text, selected, and commits the
// text exactly as typed (the model trims it).
class LineEditDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit LineEditDelegate(QObject* parent, LineEditSettings settings = {});

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    const LineEditSettings& settings() const { return m_settings; }

protected:
    QLineEdit* create_line_edit(QWidget* parent) const;

private:
    LineEditSettings m_settings;
};

// A number typed as free text: nothing is refused while typing; on commit a decimal comma
// reads as a point, text that is not a number gives 0, and the number is clamped to the
// bounds and rounded to the delegate's decimals (ties to even).
class NumericLineEditDelegate : public LineEditDelegate {
    Q_OBJECT

public:
    explicit NumericLineEditDelegate(QObject* parent, int decimals = 2, double minimum = 0.0,
                                     double maximum = 1000000.0);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // Each argument optional; decimals below 0 count as 0.
    void update_configuration(std::optional<int> decimals, std::optional<double> minimum = std::nullopt,
                              std::optional<double> maximum = std::nullopt);

    // The number a committed text stands for, under the current settings.
    double value_from_text(const QString& text) const;

    int decimals() const { return m_decimals; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }

private:
    int m_decimals;
    double m_minimum;
    double m_maximum;
};

// Called with the cell (as a persistent index) and the editor's text when Return is pressed,
// before the editor's own commit reaches the model.
using ReturnPressedHandler = std::function<void(const QPersistentModelIndex& index, const QString& text)>;

// Line edit that reports Return to the grid (barcode and code cells).
class ReturnReportingDelegate : public LineEditDelegate {
    Q_OBJECT

public:
    ReturnReportingDelegate(QObject* parent, LineEditSettings settings, ReturnPressedHandler on_return);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    ReturnPressedHandler m_on_return;
};

// Barcode cell: placeholder "Штрихкод", no validator; Return reaches the grid.
class BarcodeDelegate : public ReturnReportingDelegate {
    Q_OBJECT

public:
    BarcodeDelegate(QObject* parent, ReturnPressedHandler on_return);
};

// Code cell: placeholder "код", 0 to 16 digits; Return reaches the grid.
class CodeDelegate : public ReturnReportingDelegate {
    Q_OBJECT

public:
    CodeDelegate(QObject* parent, ReturnPressedHandler on_return);
};

// ICPS cell: placeholder "ICPS", 0 to 17 digits, right-aligned.
class IcpsDelegate : public LineEditDelegate {
    Q_OBJECT

public:
    explicit IcpsDelegate(QObject* parent);
};

} // namespace taldor
