/*
 * Shows the products as tiles in an icon-mode list view and turns a click or the Space key into a
 * tapped signal with the product's id. relayoutTiles derives the column count and tile size from
 * the view's width, gives the tile size to the delegate and the tile plus gap to the view as its
 * grid cell; the delegate then centres its card in that cell. It runs on construction, on each
 * resize and when the retail mode changes. The sold-out rule is shared by painting and input, so a
 * tile drawn as sold out does not start a tap either.
 */
#include "features/cart/presentation/selling/pos_product_grid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>
#include <utility>

#include "core/services/network_image_cache.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "features/cart/presentation/selling/selling_texts.h"
#include "features/product/models/product.h"
#include "features/product/presentation/models/product_list_model.h"

namespace {

constexpr QRgb kPictureGrey = 0xFFF3F4F6;
// These widths decide how many columns fit; the real tile width comes from sharing out the space
// among them.
constexpr int kMaxTile = 220;
constexpr int kMaxTileProRetail = 150;

} // namespace

// Untracked stock and an unknown quantity both count as available. Tracked stock of 0 or below,
// such as -2, is sold out.
bool isSoldOut(bool trackStock, const std::optional<double>& stockQuantity)
{
    return trackStock && stockQuantity && *stockQuantity <= 0;
}

bool isSoldOut(const product::Product& product)
{
    return isSoldOut(product.trackStock(), product.stockQuantity());
}

// ---- Tiles ---------------------------------------------------------------------------------------

PosProductTileDelegate::PosProductTileDelegate(std::shared_ptr<NetworkImageCache> images, QObject* parent)
    : QStyledItemDelegate(parent), m_images(std::move(images))
{
}

bool PosProductTileDelegate::isSoldOut(const QModelIndex& index)
{
    const QVariant stock = index.data(ProductListModel::StockQuantityRole);
    return ::isSoldOut(index.data(ProductListModel::TrackStockRole).toBool(),
                       stock.isNull() ? std::nullopt : std::optional<double>(stock.toDouble()));
}

// The bare tile without its gap; the gap is part of the view's grid size.
QSize PosProductTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return m_tile;
}

void PosProductTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The tile sits centred in its grid cell.
    QRect card(QPoint(0, 0), m_tile);
    card.moveCenter(option.rect.center());
    // The half-pixel inset puts a 1-pixel outline on pixel centres, so it is drawn sharp and stays
    // within the card.
    const QRectF cardF = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);

    // A soft shadow, then the white card.
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 14));
    p->drawRoundedRect(cardF.translated(0, 2), kRadius, kRadius);
    const bool focused = option.state & QStyle::State_HasFocus;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Focus wins over hover, so the tile that Space would choose stays recognisable under the
    // mouse.
    p->setPen(focused ? QPen(QColor(AppColors::primary), 2)
                      : QPen(hovered ? QColor(AppColors::hint) : QColor(AppColors::border), 1));
    p->setBrush(Qt::white);
    p->drawRoundedRect(cardF, kRadius, kRadius);

    const bool soldOut = isSoldOut(index);
    // Picture area: the card above the text, its top corners rounded with the card.
    const QRect pic(card.left(), card.top(), card.width(), std::max(20, card.height() - kTextHeight));
    QPainterPath clip;
    // The two shapes added below overlap. With the default odd-even rule the overlap would be a
    // hole in the clip; the winding rule joins them into one area with round top and square bottom
    // corners.
    clip.setFillRule(Qt::WindingFill);
    clip.addRoundedRect(QRectF(pic).adjusted(1, 1, -1, 0), kRadius - 1, kRadius - 1);
    clip.addRect(QRectF(pic.left() + 1, pic.center().y(), pic.width() - 2, pic.height() / 2.0));
    const QString url = index.data(ProductListModel::ImageUrlRole).toString();
    // No cache or no address counts as None and gets the stock icon below. Loading shows the plain
    // grey area, and Failed the broken-picture icon.
    const NetworkImageCache::State state =
        (m_images && !url.isEmpty()) ? m_images->state(url) : NetworkImageCache::State::None;
    // A nested save, so the clip ends with the picture and the name and price are drawn without
    // it.
    p->save();
    p->setClipPath(clip);
    if (state == NetworkImageCache::State::Ready) {
        const QImage image = m_images->image(url);
        // Scales the picture to cover the area and lets the clip cut the excess. A 100 by 100
        // picture in a 200 by 100 area becomes 200 by 200, centred, and loses 50 pixels at the top
        // and at the bottom.
        const QSize scaled = image.size().scaled(pic.size(), Qt::KeepAspectRatioByExpanding);
        p->drawImage(QRect(pic.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled), image);
    } else {
        p->fillRect(pic, QColor(kPictureGrey));
        // At most 48 pixels and at most half the shorter side: an area 70 pixels high gets an icon
        // of 35.
        const int side = std::min(48, std::min(pic.width(), pic.height()) / 2);
        const QRect iconRect(pic.center() - QPoint(side / 2, side / 2), QSize(side, side));
        if (state == NetworkImageCache::State::Failed)
            p->drawPixmap(iconRect, appIconPixmap(AppIcon::BrokenImage, QColor(AppColors::hint), side));
        else if (state != NetworkImageCache::State::Loading)
            p->drawPixmap(iconRect, appIconPixmap(AppIcon::Inventory, QColor(AppColors::hint), side));
    }
    if (soldOut) {
        // Half-transparent black over whatever was drawn, picture or placeholder, so the product
        // can still be made out behind the label.
        p->fillRect(pic, QColor(0, 0, 0, 128));
        QFont f = option.font;
        f.setPixelSize(16);
        f.setBold(true);
        p->setFont(f);
        p->setPen(Qt::white);
        p->drawText(pic, Qt::AlignCenter, sellText("sellSoldOut"));
    }
    p->restore();

    // Name: semi-bold, at most two lines, the second cut with an ellipsis.
    const QRect text(card.left() + 10, pic.bottom() + 6, card.width() - 20, kTextHeight - 10);
    QFont nameFont = option.font;
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::DemiBold);
    p->setFont(nameFont);
    p->setPen(QColor(AppColors::textPrimary));
    const QFontMetrics nfm(nameFont);
    const QString name = index.data(ProductListModel::NameRole).toString();
    QString first = name;
    QString second;
    if (nfm.horizontalAdvance(name) > text.width()) {
        // Shortens the name until it fits, then goes back to the last space in that part. If "Kopi
        // Susu Gu" is what fits of "Kopi Susu Gula Aren", the lines become "Kopi Susu" and "Gula
        // Aren". A single long word is cut where the width ends, and a space at position 0 is
        // ignored because it would leave the first line empty.
        int cut = int(name.size());
        while (cut > 0 && nfm.horizontalAdvance(name.left(cut)) > text.width())
            --cut;
        const int space = int(name.left(cut).lastIndexOf(QLatin1Char(' ')));
        if (space > 0)
            cut = space;
        first = name.left(cut);
        second = nfm.elidedText(name.mid(cut).trimmed(), Qt::ElideRight, text.width());
    }
    int y = text.top();
    p->drawText(QRect(text.left(), y, text.width(), nfm.height()), Qt::AlignLeft | Qt::AlignTop, first);
    y += nfm.height();
    if (!second.isEmpty())
        p->drawText(QRect(text.left(), y, text.width(), nfm.height()), Qt::AlignLeft | Qt::AlignTop, second);

    // Price: bold in the accent colour (grey when sold out); open-price products say so.
    QFont priceFont = option.font;
    priceFont.setPixelSize(14);
    priceFont.setBold(true);
    p->setFont(priceFont);
    p->setPen(soldOut ? QColor(AppColors::hint) : QColor(AppColors::primary));
    const QString price = index.data(ProductListModel::ProductTypeRole).toString() == QLatin1String("open_price")
                              ? sellText("sellOpenPrice")
                              : CurrencyFormatter::format(index.data(ProductListModel::PriceRole).toDouble());
    const QFontMetrics pfm(priceFont);
    // Placed from the bottom of the text area, so prices in a row line up whether a name takes one
    // line or two.
    p->drawText(QRect(text.left(), text.bottom() - pfm.height(), text.width(), pfm.height()),
                Qt::AlignLeft | Qt::AlignVCenter, pfm.elidedText(price, Qt::ElideRight, text.width()));
    p->restore();
}

// ---- Grid ----------------------------------------------------------------------------------------

PosProductGridView::PosProductGridView(std::shared_ptr<NetworkImageCache> images, QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("posProductGrid"));
    setAccessibleName(sellText("sellProductGrid"));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    // Icon mode lets items be dragged by default; static movement keeps the tiles in their cells.
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    // Only selection is off. The current index still moves with the arrow keys, and keyPressEvent
    // depends on it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // A click on a tile leaves the keyboard focus where it was (the scanner's); Tab reaches the
    // grid for arrow keys and Space.
    setFocusPolicy(Qt::TabFocus);
    viewport()->setAttribute(Qt::WA_Hover);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_delegate = new PosProductTileDelegate(std::move(images), this);
    setItemDelegate(m_delegate);
    verticalScrollBar()->setSingleStep(24);
    // Comes last because it needs the delegate created above.
    relayoutTiles();
}

void PosProductGridView::setProRetail(bool proRetail)
{
    if (m_proRetail == proRetail)
        return;
    m_proRetail = proRetail;
    relayoutTiles();
}

// Rounds up, so a partly filled column makes the tiles narrower instead of leaving a blank strip.
// With a gap of 10, a width of 700 gives 700 / 230 = 3.04, so 4 columns, or 5 in retail mode (700
// / 160 = 4.4).
int PosProductGridView::columnsFor(int availableWidth, bool proRetail)
{
    const int maxTile = proRetail ? kMaxTileProRetail : kMaxTile;
    return std::max(1, int(std::ceil(double(availableWidth) / double(maxTile + kGap))));
}

// The ratio is width to height. Continuing with 700 pixels and a gap of 10, 4 columns leave (700 -
// 30) / 4 = 167 pixels each, and 167 / 0.7 gives a height of 239. The integer division drops spare
// pixels, so rounding cannot make a row too wide.
QSize PosProductGridView::tileSizeFor(int availableWidth, bool proRetail)
{
    const int columns = columnsFor(availableWidth, proRetail);
    const int width = std::max(60, (availableWidth - (columns - 1) * kGap) / columns);
    const double ratio = proRetail ? 0.8 : 0.7;
    return QSize(width, int(std::round(width / ratio)));
}

QSize PosProductGridView::tileSize() const
{
    return m_delegate->tileSize();
}

void PosProductGridView::relayoutTiles()
{
    // The side margins hold half a gap of each outer cell.
    const int side = kSideMargin - kGap / 2;
    setViewportMargins(side, kGap / 2, side, 0);
    // The tiles share the width inside the 16-pixel margins, beside the scroll bar (always shown:
    // the grid always scrolls).
    const int scroll = verticalScrollBar()->sizeHint().width();
    // The floor of 60 keeps the sums positive while the view is still very narrow.
    const int available = std::max(60, width() - 2 * kSideMargin - scroll - frameWidth() * 2);
    m_columns = columnsFor(available, m_proRetail);
    const QSize tile = tileSizeFor(available, m_proRetail);
    // The delegate gets its size first, since setting the grid size can lay the items out again.
    m_delegate->setTileSize(tile);
    // Each cell carries a full gap, so a row needs one gap more than the available width. The side
    // margins, each narrowed by half a gap, provide it; with wider margins the last column would
    // wrap.
    setGridSize(tile + QSize(kGap, kGap));
}

void PosProductGridView::resizeEvent(QResizeEvent* event)
{
    // Done before the base class handles the resize, so that it works with the new cell size.
    relayoutTiles();
    QListView::resizeEvent(event);
}

void PosProductGridView::mousePressEvent(QMouseEvent* event)
{
    // Cleared first, so a press on a gap, on a sold-out tile or with another button also cancels a
    // tap that was under way. The base class is not called, so a click does not move the current
    // tile.
    m_pressedId.reset();
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || PosProductTileDelegate::isSoldOut(index))
        return;
    // The id is kept instead of the index, because rows may shift in the model before the button
    // is released.
    m_pressedId = index.data(ProductListModel::IdRole).toLongLong();
    m_pressedAt = event->position().toPoint();
}

// The second press of a quick double tap is a tap of its own.
void PosProductGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press as this event in place of a press, so the tap is armed here for
    // the release that follows.
    mousePressEvent(event);
}

void PosProductGridView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Taken and cleared in one step, so one press yields at most one tap.
    const std::optional<qint64> pressed = std::exchange(m_pressedId, std::nullopt);
    if (!pressed || event->button() != Qt::LeftButton)
        return;
    // Released on the same product, or where it was pressed (the tiles moved under the finger).
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const bool sameProduct = index.isValid() && index.data(ProductListModel::IdRole).toLongLong() == *pressed;
    // The pressed product is reported, not the one now under the pointer. With a drag distance of
    // 10, a move of 6 across and 3 down (9 in all) still counts as in place; 6 and 4 does not.
    if (sameProduct || (at - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        Q_EMIT tapped(*pressed);
}

void PosProductGridView::keyPressEvent(QKeyEvent* event)
{
    // Space chooses the current tile; Enter stays the scanner's (it closes a scanned code).
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        // Space on a sold-out tile is swallowed: it neither taps nor reaches the base class.
        if (!PosProductTileDelegate::isSoldOut(currentIndex()))
            Q_EMIT tapped(currentIndex().data(ProductListModel::IdRole).toLongLong());
        return;
    }
    // Everything else keeps its list behaviour, including the arrow keys that move the current
    // tile.
    QListView::keyPressEvent(event);
}
