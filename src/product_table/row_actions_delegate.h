#pragma once

#include <QIcon>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <array>
#include <optional>

class QAbstractItemView;

namespace taldor {

enum class RowAction { Duplicate, Variations, Delete };

// Paints the three per-row buttons of the actions column (duplicate, variations, delete) as
// auto-raised tool buttons with the style's standard icons, and turns clicks and keys on them
// into actionTriggered. No widget per row: a table of tens of thousands of rows costs nothing
// more than the cells on screen.
//
// Mouse: a press and a release on the same button trigger it. Keys, while the actions cell is
// current: 1, 2 and 3 trigger the first, second and third button.
class RowActionsDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int BUTTON_COUNT = 3;
    static constexpr int ICON_SIZE = 16;
    static constexpr int BUTTON_SIZE = 22;
    static constexpr int SPACING = 4;

    // The view whose actions column this delegate paints; also its parent. The view removes
    // the delegate's event filter from its viewport before it goes (detach_from_view).
    explicit RowActionsDelegate(QAbstractItemView* view);
    void detach_from_view();

    static RowAction action_of(int button);
    static QString tool_tip(RowAction action);
    // Where button `button` (0 ... 2) lies in a cell: left to right from the cell's left edge,
    // centred vertically, 4 pixels apart.
    static QRect button_rect(const QRect& cell, int button);
    static std::optional<int> button_at(const QRect& cell, const QPoint& position);

    QIcon icon(RowAction action) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    // The index is persistent: it names the row where the button is when it is handled, and
    // becomes invalid when that row is gone.
    void actionTriggered(const QPersistentModelIndex& index, taldor::RowAction action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void set_hover(const QModelIndex& index, int button);
    void set_pressed(const QModelIndex& index, int button);
    void repaint_cell(const QPersistentModelIndex& index);
    void trigger(const QModelIndex& index, int button);

    QAbstractItemView* m_view;
    QWidget* m_viewport;
    std::array<QIcon, BUTTON_COUNT> m_icons;
    QPersistentModelIndex m_hover_index;
    int m_hover_button = -1;
    QPersistentModelIndex m_pressed_index;
    int m_pressed_button = -1;
};

} // namespace taldor
