#pragma once

// The till's product grid: tiles of picture, name and price on Qt model/view over the paged
// catalogue model, so that only the tiles in view are drawn, whatever the catalogue's size.

#include <QListView>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>

class NetworkImageCache;

namespace product {
class Product;
}

// Sold out: stock is counted and the known stock is not above 0. The local catalogue never
// holds a stock figure; an unknown stock does not stop a sale.
bool isSoldOut(bool trackStock, const std::optional<double>& stockQuantity);
bool isSoldOut(const product::Product& product);

class PosProductTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRadius = 16;
    static constexpr int kTextHeight = 64;  // name (two lines) and price below the picture

    explicit PosProductTileDelegate(std::shared_ptr<NetworkImageCache> images, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void setTileSize(QSize size) { m_tile = size; }
    QSize tileSize() const { return m_tile; }

    static bool isSoldOut(const QModelIndex& index);

private:
    std::shared_ptr<NetworkImageCache> m_images;
    QSize m_tile{150, 214};
};

class PosProductGridView : public QListView {
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr int kSideMargin = 16;
    static constexpr int kBottomMargin = 80;

    explicit PosProductGridView(std::shared_ptr<NetworkImageCache> images, QWidget* parent = nullptr);

    // Pro-Retail tiles: at most 150 wide, width : height 0.8 (else 220 and 0.7).
    void setProRetail(bool proRetail);
    bool isProRetail() const { return m_proRetail; }

    // The column count and tile size for a width available to the tiles.
    static int columnsFor(int availableWidth, bool proRetail);
    static QSize tileSizeFor(int availableWidth, bool proRetail);
    int columnCount() const { return m_columns; }
    QSize tileSize() const;

    PosProductTileDelegate* tileDelegate() const { return m_delegate; }

Q_SIGNALS:
    // A tile that can be sold was tapped (or chosen with Space): the product it showed.
    void tapped(qint64 productId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void relayoutTiles();

    PosProductTileDelegate* m_delegate = nullptr;
    // The tile under the press, by its product: the model may be read again (a page loaded, a
    // price changed) between press and release, and the tap still counts.
    std::optional<qint64> m_pressedId;
    QPoint m_pressedAt;
    bool m_proRetail = false;
    int m_columns = 1;
};
