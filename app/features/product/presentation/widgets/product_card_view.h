#pragma once

#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class NetworkImageCache;
class QTimer;

// Draws one product card of the administration list: picture, name and price, SKU, tags and the
// menu button; a selected card is tinted. Only the rows in view are ever drawn.
class ProductCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 104;
    static constexpr int kGap = 12;
    static constexpr int kTrailingSpace = 100;
    static constexpr int kPicture = 80;

    // branchLabel: "Tenant"/"Branch" for a product with a branch id but no branch name.
    ProductCardDelegate(std::shared_ptr<NetworkImageCache> images, std::function<QString()> branchLabel,
                        QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The card's texts whole (name, category, branch), which the card may cut with "…".
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The card's rectangle inside an item's rectangle, and its menu button.
    static QRect cardRect(const QRect& itemRect);
    static QRect menuRect(const QRect& itemRect);
    // The text of the branch tag.
    static QString branchTag(const QModelIndex& index, const QString& branchLabel);

private:
    std::shared_ptr<NetworkImageCache> m_images;
    std::function<QString()> m_branchLabel;
};

// The list of product cards: a tap opens, a long press (or Space) selects, the three dots, a right
// click or the menu key open the card's menu; Enter opens the current card.
class ProductCardView : public QListView {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    explicit ProductCardView(QWidget* parent = nullptr);

Q_SIGNALS:
    void tapped(const QModelIndex& index);
    void longPressed(const QModelIndex& index);
    void menuRequested(const QModelIndex& index, const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTimer* m_longPress = nullptr;
    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
    bool m_longPressed = false;
};
