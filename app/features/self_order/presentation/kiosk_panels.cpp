/*
 * Draws the kiosk's menu and its cart, the latter as a side panel or a bottom sheet. KioskCart
 * holds the lines and the user and emits changed(); CartSidebar answers by reading the cart again
 * and renewing its list, charges and total. ProductGrid feeds products through KioskProductModel
 * to KioskGridView, where CardDelegate paints them, and a tap comes back through the onTap
 * callback. Both models listen to the image cache, so a picture that arrives later repaints the
 * rows that show it. The cart panels keep a reference to the cart, which has to outlive them.
 */
#include "features/self_order/presentation/kiosk_panels.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/services/network_image_cache.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "features/cart/presentation/cart_panel_texts.h"
#include "features/cart/presentation/selling/pos_product_grid.h"
#include "features/order/presentation/order_texts.h"
#include "features/self_order/presentation/kiosk_texts.h"

namespace {

constexpr QRgb kPictureBack = 0xFFF3F4F6;
constexpr QRgb kDark = 0xFF111827;

// The picture of a product, cropped to fill `area`, or the placeholder icon on a light ground.
void paintPicture(QPainter* p, const QRectF& area, NetworkImageCache* images, const QString& url, int iconSide)
{
    p->fillRect(area, QColor(kPictureBack));
    // Without a cache or an address the state is None, and the placeholder is drawn without asking
    // the cache.
    const NetworkImageCache::State state =
        (images && !url.isEmpty()) ? images->state(url) : NetworkImageCache::State::None;
    if (state == NetworkImageCache::State::Ready) {
        const QImage image = images->image(url);
        // Scales the image until it covers the area and takes the middle. An image of 400 x 200
        // for an area of 160 x 130 becomes 260 x 130, and the source starts at x = (260 - 160) / 2
        // = 50, so 50 pixels fall away on either side.
        const QSize filled = image.size().scaled(area.size().toSize(), Qt::KeepAspectRatioByExpanding);
        const QRect source((filled.width() - int(area.width())) / 2, (filled.height() - int(area.height())) / 2,
                           int(area.width()), int(area.height()));
        p->drawImage(area, image.scaled(filled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), source);
        return;
    }
    // At most half the shorter edge: in the cart's 48-pixel thumbnail the icon is 24 wide, and an
    // area of 40 pixels would bring it down to 20.
    const int side = std::min(iconSide, int(std::min(area.width(), area.height()) * 0.5));
    const QRect icon(int(area.center().x()) - side / 2, int(area.center().y()) - side / 2, side, side);
    const AppIcon which = state == NetworkImageCache::State::Failed ? AppIcon::BrokenImage : AppIcon::Kitchen;
    p->drawPixmap(icon, appIconPixmap(which, QColor(AppColors::hint), side));
}

// Paints one product card. The delegate does not work out its own size: ProductGrid::relayout
// writes `card`, and 160 x 200 just serves until then.
class CardDelegate : public QStyledItemDelegate {
public:
    CardDelegate(std::shared_ptr<NetworkImageCache> images, QObject* parent)
        : QStyledItemDelegate(parent), m_images(std::move(images))
    {
    }
    QSize card{160, 200};

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return card + QSize(ProductGrid::kGap, ProductGrid::kGap);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Half a gap is left free on each side of the cell, so two neighbouring cards stand one
        // full gap apart.
        const QRectF r = QRectF(option.rect).adjusted(ProductGrid::kGap / 2.0, ProductGrid::kGap / 2.0,
                                                     -ProductGrid::kGap / 2.0, -ProductGrid::kGap / 2.0);
        const bool soldOut = index.data(KioskProductModel::SoldOutRole).toBool();
        QPainterPath shape;
        shape.addRoundedRect(r, 16, 16);
        p->fillPath(shape, Qt::white);
        const bool focused = option.state.testFlag(QStyle::State_HasFocus);
        p->setPen(QPen(focused ? QColor(kKioskAccent) : QColor(AppColors::border), focused ? 2 : 1));
        p->drawPath(shape);
        // From here on the rounded shape cuts whatever is drawn, which gives the picture its round
        // corners. The outline is stroked before this, since half its width lies outside the shape
        // and would be cut off.
        p->setClipPath(shape);

        // The picture takes 13 parts of 20 of the height: 130 of a 200-pixel card, with 70 left
        // for the text.
        const QRectF picture(r.left(), r.top(), r.width(), r.height() * 13.0 / 20.0);
        paintPicture(p, picture, m_images.get(), index.data(KioskProductModel::ImageUrlRole).toString(), 48);
        QLinearGradient shade(picture.bottomLeft(), picture.bottomLeft() - QPointF(0, picture.height() / 3));
        shade.setColorAt(0, QColor(0, 0, 0, 40));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p->fillRect(picture, shade);
        if (soldOut) {
            // White at 153 of 255 is a veil of 60 percent over the picture; the pill is painted
            // after it and so stays dark.
            p->fillRect(picture, QColor(255, 255, 255, 153));
            QFont pill = option.font;
            pill.setBold(true);
            p->setFont(pill);
            const QString text = kioskText("kioskSoldOut");
            const QFontMetrics fm(pill);
            const QRectF badge(picture.center().x() - fm.horizontalAdvance(text) / 2.0 - 12,
                               picture.center().y() - fm.height() / 2.0 - 6, fm.horizontalAdvance(text) + 24,
                               fm.height() + 12);
            QPainterPath pillPath;
            pillPath.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);
            p->fillPath(pillPath, QColor(0, 0, 0, 200));
            p->setPen(Qt::white);
            p->drawText(badge, Qt::AlignCenter, text);
        }

        // What is left under the picture, less the padding: 136 x 54 for a card of 160 x 200. The
        // name is drawn from the top of this rectangle and the price along its bottom.
        const QRectF text = QRectF(r.left(), picture.bottom(), r.width(), r.height() - picture.height()).adjusted(12, 8, -12, -8);
        const QColor ink = soldOut ? QColor(AppColors::hint) : QColor(AppColors::textPrimary);
        QFont name = option.font;
        name.setBold(true);
        p->setFont(name);
        p->setPen(ink);
        const QFontMetrics nfm(name);
        // Two lines at most, the second cut with an ellipsis.
        const QString full = index.data(Qt::DisplayRole).toString();
        QString first = full, second;
        if (nfm.horizontalAdvance(full) > text.width()) {
            // Shortens the name letter by letter until it fits, then steps back to the last space
            // so that no word is split. If "Grilled Chicken Sa" is what fits of "Grilled Chicken
            // Sandwich", the cut moves from 18 to 15 and the second line gets "Sandwich". A first
            // word too long for the line has no such space and is split where it stops fitting.
            int cut = full.size();
            while (cut > 0 && nfm.horizontalAdvance(full.left(cut)) > text.width())
                --cut;
            const int space = full.left(cut).lastIndexOf(QLatin1Char(' '));
            if (space > 0)
                cut = space;
            first = full.left(cut);
            second = nfm.elidedText(full.mid(cut).trimmed(), Qt::ElideRight, int(text.width()));
        }
        p->drawText(QRectF(text.left(), text.top(), text.width(), nfm.height()), Qt::AlignLeft | Qt::AlignVCenter, first);
        if (!second.isEmpty())
            p->drawText(QRectF(text.left(), text.top() + nfm.height(), text.width(), nfm.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, second);
        QFont price = option.font;
        price.setBold(true);
        p->setFont(price);
        p->setPen(soldOut ? QColor(AppColors::hint) : QColor(kKioskAccent));
        p->drawText(text, Qt::AlignLeft | Qt::AlignBottom, index.data(KioskProductModel::PriceTextRole).toString());
        // Puts back the clip, pen and font; the view goes on with the same painter for the next
        // cell.
        p->restore();
    }

private:
    std::shared_ptr<NetworkImageCache> m_images;
};

class LineDelegate : public QStyledItemDelegate {
public:
    LineDelegate(std::shared_ptr<NetworkImageCache> images, QObject* parent)
        : QStyledItemDelegate(parent), m_images(std::move(images))
    {
    }

    // As wide as the list gives: the name is cut to fit, so the list never scrolls sideways.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, 48 + 16}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The 8 pixels taken off above and below bring the 64-pixel row from sizeHint to the 48 of
        // the thumbnail.
        const QRect r = option.rect.adjusted(0, 8, 0, -8);
        const QRectF thumb(r.left(), r.top(), 48, 48);
        QPainterPath clip;
        clip.addRoundedRect(thumb, 8, 8);
        // An inner save, so the rounded clip ends with the thumbnail; the text is drawn outside it
        // and would vanish otherwise.
        p->save();
        p->setClipPath(clip);
        paintPicture(p, thumb, m_images.get(), index.data(KioskCartModel::ImageUrlRole).toString(), 24);
        p->restore();

        QFont qtyFont = option.font;
        qtyFont.setBold(true);
        const QString qty = index.data(KioskCartModel::QuantityTextRole).toString();
        // The quantity is measured first and the name gets the rest, so a long name is cut before
        // it reaches the number. In a 300-pixel row with a quantity 16 pixels wide, the name has
        // 300 - 60 - 24 = 216; the 60 is the thumbnail and a space of 12.
        const int qtyWidth = QFontMetrics(qtyFont).horizontalAdvance(qty) + 8;
        const QRect textArea(r.left() + 60, r.top(), r.width() - 60 - qtyWidth, r.height());

        QFont name = option.font;
        name.setBold(true);
        p->setFont(name);
        p->setPen(QColor(AppColors::textPrimary));
        const QFontMetrics nfm(name);
        p->drawText(QRect(textArea.left(), textArea.top(), textArea.width(), nfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nfm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textArea.width()));
        p->setFont(option.font);
        const QFontMetrics fm(option.font);
        const QString price = index.data(KioskCartModel::UnitPriceTextRole).toString();
        const int y = textArea.top() + nfm.height() + 4;
        p->setPen(QColor(AppColors::textSecondary));
        p->drawText(QRect(textArea.left(), y, textArea.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, price);
        const QString unit = index.data(KioskCartModel::UnitNameRole).toString();
        if (!unit.isEmpty()) {
            const int x = textArea.left() + fm.horizontalAdvance(price) + 8;
            const QRectF badge(x, y, fm.horizontalAdvance(unit) + 12, fm.height());
            QPainterPath pill;
            pill.addRoundedRect(badge, 6, 6);
            QColor tint(kKioskAccent);
            tint.setAlpha(30);
            p->fillPath(pill, tint);
            p->setPen(QColor(kKioskAccent));
            p->drawText(badge, Qt::AlignCenter, unit);
        }
        p->setFont(qtyFont);
        p->setPen(QColor(AppColors::textPrimary));
        p->drawText(QRect(r.right() - qtyWidth, r.top(), qtyWidth, r.height()), Qt::AlignRight | Qt::AlignVCenter, qty);
        p->restore();
    }

private:
    std::shared_ptr<NetworkImageCache> m_images;
};

QLabel* iconLabel(AppIcon icon, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(appIconPixmap(icon, QColor(AppColors::hint), size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// ---- Cart -------------------------------------------------------------------------------------------

void KioskCart::setLines(QList<CartItem> lines)
{
    m_lines = std::move(lines);
    emit changed();
}

void KioskCart::setUser(std::optional<User> user)
{
    // An equal user is no change; without this test a repeated assignment would rebuild the
    // listening panels.
    if (user == m_user)
        return;
    m_user = std::move(user);
    emit changed();
}

double KioskCart::subtotal() const
{
    double sum = 0.0;
    for (const CartItem& line : m_lines)
        sum += line.total();
    return sum;
}

CartFees KioskCart::fees() const
{
    // Nothing ordered, nothing to pay: a fee alone is no order.
    if (m_lines.isEmpty())
        return CartFees{};
    return calculateCartFees(subtotal(), m_user, std::nullopt, 0);
}

// Empties the layout and fills it again, so it can be called on each change. The layout must sit
// on a widget of its own: everything in it is thrown away, and the new rows become children of its
// parent widget.
void fillKioskSummary(QLayout* layout, const KioskCart& cart)
{
    // takeAt hands the layout item over, but the item does not own its widget, so both are
    // released. The widget goes through deleteLater and would stay visible until then without
    // hide().
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const CartFees fees = cart.fees();
    const QList<CartChargeRow> charges = cartChargeRows(fees, cart.user());
    // Without charges not even the subtotal row is made; the layout stays empty.
    if (charges.isEmpty())
        return;
    QWidget* host = layout->parentWidget();
    const auto addRow = [layout, host](const QString& name, const QString& label, double amount) {
        auto* row = new QWidget(host);
        row->setObjectName(name);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* caption = new QLabel(label, row);
        caption->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
        auto* value = new QLabel(CurrencyFormatter::format(amount), row);
        value->setObjectName(QStringLiteral("summaryAmount"));
        h->addWidget(caption, 1);
        h->addWidget(value);
        layout->addWidget(row);
    };
    addRow(QStringLiteral("summarySubtotal"), cartPanelText("cartSubtotal"), cart.subtotal());
    for (const CartChargeRow& charge : charges)
        addRow(charge.name, charge.label, charge.amount);
}

double KioskCart::itemCount() const
{
    // Sums quantities, which may be fractions: lines of 1.5 and 2 count as 3.5, not as 2 lines.
    double sum = 0.0;
    for (const CartItem& line : m_lines)
        sum += line.quantity();
    return sum;
}

bool kioskIsSoldOut(const product::Product& product)
{
    // The model asks through here for its role, its spoken text and its flags, so a card that
    // looks sold out is also announced and blocked as such.
    return isSoldOut(product);
}

// ---- Product grid -----------------------------------------------------------------------------------

void KioskProductModel::setProducts(QList<product::Product> products)
{
    // A reset makes the view's indexes invalid, the remembered m_pressed among them, so a release
    // after it cannot tap a product that has taken over the row.
    beginResetModel();
    m_products = std::move(products);
    endResetModel();
}

int KioskProductModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant KioskProductModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_products.size())
        return {};
    const product::Product& product = m_products.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return product.name();
    // The card cuts a long name; the whole one stays at hand.
    case Qt::ToolTipRole: return product.name();
    case Qt::AccessibleTextRole: {
        QString text = product.name() + QStringLiteral(", ") + CurrencyFormatter::format(product.price());
        if (kioskIsSoldOut(product))
            text += QStringLiteral(", ") + kioskText("kioskSoldOut");
        return text;
    }
    case SoldOutRole: return kioskIsSoldOut(product);
    case ImageUrlRole: return product.imageUrl().value_or(QString());
    case PriceTextRole: return CurrencyFormatter::format(product.price());
    default: return {};
    }
}

Qt::ItemFlags KioskProductModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A sold-out card can still take the focus (so it is read out) but not be chosen.
    return kioskIsSoldOut(m_products.at(index.row())) ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

void KioskProductModel::pictureReady(const QString& url)
{
    // Goes through the whole list, as several products may share one picture. The image role alone
    // is reported, which is enough to have the card painted again.
    for (int row = 0; row < m_products.size(); ++row) {
        if (m_products.at(row).imageUrl().value_or(QString()) == url)
            emit dataChanged(index(row), index(row), {ImageUrlRole});
    }
}

// Lays the cards out as a wrapping grid that scrolls up and down. Items are placed in batches of
// 200 so a long menu does not hold up the window, and selection is off because the view reports
// taps itself through tapped().
KioskGridView::KioskGridView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("kioskProductGrid"));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Move events without a pressed button come only with tracking on; the hand cursor in
    // mouseMoveEvent depends on them.
    setMouseTracking(true);
    setAccessibleName(kioskText("kioskMenu"));
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView#kioskProductGrid { background: transparent; }"));
}

bool KioskGridView::tappable(const QModelIndex& index) const
{
    return index.isValid() && !index.data(KioskProductModel::SoldOutRole).toBool();
}

void KioskGridView::mousePressEvent(QMouseEvent* event)
{
    // Kept as a persistent index so that it follows the row, or becomes invalid, if the model
    // changes before the release.
    m_pressed = indexAt(event->position().toPoint());
    QListView::mousePressEvent(event);
}

void KioskGridView::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A tap needs press and release on the same card; pressing one and letting go over another
    // does nothing. The remembered index is read before it is cleared, and the base class finishes
    // its own handling before tapped() goes out, whose receiver may change the model.
    const bool same = index.isValid() && index == m_pressed;
    m_pressed = QPersistentModelIndex();
    QListView::mouseReleaseEvent(event);
    if (same && event->button() == Qt::LeftButton && tappable(index))
        emit tapped(index);
}

void KioskGridView::mouseMoveEvent(QMouseEvent* event)
{
    viewport()->setCursor(tappable(indexAt(event->position().toPoint())) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void KioskGridView::keyPressEvent(QKeyEvent* event)
{
    // Return, Enter and Space act as a tap on the current card. They are swallowed even when it is
    // sold out or there is none, so they reach neither the base class nor a parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        if (tappable(currentIndex()))
            emit tapped(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

ProductGrid::ProductGrid(std::shared_ptr<NetworkImageCache> images, std::function<void(const product::Product&)> onTap,
                         QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("ProductGrid"));
    m_stack = new QStackedLayout(this);
    m_model = new KioskProductModel(this);
    m_view = new KioskGridView(this);
    m_view->setModel(m_model);
    // setItemDelegate does not take ownership, so the view is given as the parent as well.
    // relayout() casts to this very type.
    m_view->setItemDelegate(new CardDelegate(images, m_view));
    // The cells carry half a gap around the card; the margin is shorter by that half, so the outer
    // cards end up kMargin from the edge.
    m_view->setMargins(kMargin - kGap / 2);
    // The connection hangs on the model, so it ends with the model even if the cache lives on.
    if (images)
        connect(images.get(), &NetworkImageCache::finished, m_model, &KioskProductModel::pictureReady);
    connect(m_view, &KioskGridView::tapped, this, [this](const QModelIndex& index) {
        if (m_onTap && index.isValid())
            m_onTap(m_model->productAt(index.row()));
    });

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("kioskGridEmpty"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    emptyLayout->addWidget(iconLabel(AppIcon::Kitchen, 64, m_empty));
    auto* none = new QLabel(kioskText("kioskNoProducts"), m_empty);
    none->setObjectName(QStringLiteral("kioskNoProducts"));
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(AppTheme::colorName(AppColors::textSecondary)));
    emptyLayout->addWidget(none);
    emptyLayout->addStretch();

    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_view);
    m_stack->setCurrentWidget(m_empty);
    // Stands last because relayout() reaches for the view's scroll bar and its delegate, which
    // have to exist by then.
    relayout();
}

// The limits belong to the wider step: 599 gives 2 columns, 600 gives 3, 900 gives 4 and 1200
// gives 5. relayout() passes the width of the grid, not of the window.
int ProductGrid::columnsFor(int width)
{
    if (width < 600)
        return 2;
    if (width < 900)
        return 3;
    if (width < 1200)
        return 4;
    return 5;
}

void ProductGrid::setProducts(QList<product::Product> products)
{
    const bool empty = products.isEmpty();
    m_model->setProducts(std::move(products));
    m_stack->setCurrentWidget(empty ? m_empty : static_cast<QWidget*>(m_view));
}

bool ProductGrid::isShowingEmpty() const
{
    return m_stack->currentWidget() == m_empty;
}

void ProductGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ProductGrid::relayout()
{
    m_columns = columnsFor(width());
    // The scroll bar's room is kept whether or not it shows, so the columns never jump.
    const int scroll = m_view->verticalScrollBar()->sizeHint().width();
    const int inner = std::max(1, width() - 2 * kMargin - scroll);
    // With 4 columns there are 3 gaps between the cards; the remainder is divided by 4 and rounded
    // down, so that the rounding cannot push the last card into the next row. In a very narrow
    // grid kKioskTouch takes over as the least width.
    const int cardWidth = std::max(kKioskTouch, (inner - (m_columns - 1) * kGap) / m_columns);
    m_card = QSize(cardWidth, int(std::lround(cardWidth / kAspect)));
    // Holds as long as the constructor installs a CardDelegate. Delegate and grid get the same
    // size together; with different ones the painted card would not fill its cell.
    auto* delegate = static_cast<CardDelegate*>(m_view->itemDelegate());
    delegate->card = m_card;
    m_view->setGridSize(m_card + QSize(kGap, kGap));
}

// ---- Cart panel -------------------------------------------------------------------------------------

KioskCartModel::KioskCartModel(const KioskCart& cart, QObject* parent) : QAbstractListModel(parent), m_cart(cart)
{
    m_rows = int(cart.lines().size());
}

void KioskCartModel::reload()
{
    // m_rows changes between the begin and the end of the reset, so the view does not see the
    // count move without notice, although the cart itself has changed by then.
    beginResetModel();
    m_rows = int(m_cart.lines().size());
    endResetModel();
}

int KioskCartModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant KioskCartModel::data(const QModelIndex& index, int role) const
{
    // Tested against the live cart, not m_rows: after the cart has shrunk from 5 lines to 3 and
    // before reload(), the view may still ask for row 4.
    if (!index.isValid() || index.row() >= m_cart.lines().size())
        return {};
    const CartItem& line = m_cart.lines().at(index.row());
    const QString unit = line.selectedUnit() ? line.selectedUnit()->unitName() : QString();
    const QString qty = QStringLiteral("x") + order_texts::decimalText(line.quantity());
    switch (role) {
    case Qt::DisplayRole: return line.product().name();
    case Qt::ToolTipRole: return line.product().name();
    case Qt::AccessibleTextRole:
        return QStringList{line.product().name(), CurrencyFormatter::format(line.unitPrice()), unit, qty}.join(
            QStringLiteral(", "));
    case UnitPriceTextRole: return CurrencyFormatter::format(line.unitPrice());
    case UnitNameRole: return unit;
    case QuantityTextRole: return qty;
    case ImageUrlRole: return line.product().imageUrl().value_or(QString());
    default: return {};
    }
}

void KioskCartModel::pictureReady(const QString& url)
{
    // Both limits count: rows the view does not know of yet must not be reported, and lines the
    // cart has dropped cannot be read.
    for (int row = 0; row < m_rows && row < m_cart.lines().size(); ++row) {
        if (m_cart.lines().at(row).product().imageUrl().value_or(QString()) == url)
            emit dataChanged(index(row), index(row), {ImageUrlRole});
    }
}

// Builds header, line list, charges, total and checkout once; refresh() fills in what changes. The
// callbacks are copied into the button handlers, where an empty one makes the button do nothing.
CartSidebar::CartSidebar(const KioskCart& cart, std::shared_ptr<NetworkImageCache> images, std::function<void()> onClear,
                         std::function<void()> onCheckout, QWidget* parent)
    : QWidget(parent), m_cart(cart)
{
    setObjectName(QStringLiteral("CartSidebar"));
    setAccessibleName(kioskText("kioskMyOrder"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = new ElidedLabel(this);
    title->setFullText(kioskText("kioskMyOrder"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    header->addWidget(title, 1);
    m_clear = new QPushButton(kioskText("kioskClear"), this);
    m_clear->setObjectName(QStringLiteral("kioskClearButton"));
    m_clear->setMinimumSize(kKioskTouch + 24, kKioskTouch);
    m_clear->setStyleSheet(QStringLiteral("QPushButton { background: #FEE2E2; color: %1; border: none; border-radius: 24px;"
                                          " font-weight: 700; padding: 0 16px; }")
                               .arg(AppTheme::colorName(AppColors::error)));
    connect(m_clear, &QPushButton::clicked, this, [onClear] {
        if (onClear)
            onClear();
    });
    header->addWidget(m_clear);
    layout->addLayout(header);

    auto* body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    auto* empty = new QWidget(body);
    empty->setObjectName(QStringLiteral("kioskCartEmpty"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    emptyLayout->addWidget(iconLabel(AppIcon::Cart, 56, empty));
    auto* emptyTitle = new QLabel(kioskText("kioskCartEmpty"), empty);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyTitle->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 16px;"));
    auto* emptyHint = new QLabel(kioskText("kioskCartEmptyHint"), empty);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setWordWrap(true);
    emptyHint->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyHint);
    emptyLayout->addStretch();
    m_model = new KioskCartModel(cart, this);
    auto* list = new QListView(body);
    list->setObjectName(QStringLiteral("kioskCartLines"));
    list->setAccessibleName(kioskText("kioskCartLines"));
    list->setModel(m_model);
    list->setItemDelegate(new LineDelegate(images, list));
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    if (images)
        connect(images.get(), &NetworkImageCache::finished, m_model, &KioskCartModel::pictureReady);
    // The order is relied on: refresh() and isShowingEmpty() take index 0 as the empty page, and
    // refresh() takes 1 as the list.
    m_stack->addWidget(empty);
    m_stack->addWidget(list);
    layout->addWidget(body, 1);

    auto* summary = new QWidget(this);
    m_summary = new QVBoxLayout(summary);
    m_summary->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(summary);
    auto* totalRow = new QHBoxLayout;
    // The caption gives way to the amount, which is always shown whole.
    auto* totalCaption = new ElidedLabel(this);
    totalCaption->setFullText(kioskText("kioskTotalAmount"));
    totalCaption->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("kioskCartTotal"));
    m_total->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    totalRow->addWidget(totalCaption, 1);
    totalRow->addWidget(m_total);
    layout->addLayout(totalRow);
    m_checkout = new QPushButton(kioskText("kioskCheckout"), this);
    m_checkout->setObjectName(QStringLiteral("kioskCheckoutButton"));
    m_checkout->setMinimumHeight(56);
    m_checkout->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 14px;"
                                             " font-size: 16px; font-weight: 700; }"
                                             " QPushButton:disabled { background: #D1D5DB; color: #6B7280; }")
                                  .arg(AppTheme::colorName(kKioskAccent)));
    connect(m_checkout, &QPushButton::clicked, this, [onCheckout] {
        if (onCheckout)
            onCheckout();
    });
    layout->addWidget(m_checkout);

    // Connected and then refreshed once by hand, because the cart may hold lines already. This
    // stands last: refresh() writes to the list, the total and both buttons.
    connect(&cart, &KioskCart::changed, this, &CartSidebar::refresh);
    refresh();
}

bool CartSidebar::isShowingEmpty() const
{
    return m_stack->currentIndex() == 0;
}

void CartSidebar::refresh()
{
    m_model->reload();
    const bool empty = m_cart.lines().isEmpty();
    m_clear->setVisible(!empty);
    m_stack->setCurrentIndex(empty ? 0 : 1);
    fillKioskSummary(m_summary, m_cart);
    m_total->setText(CurrencyFormatter::format(m_cart.total()));
    m_checkout->setEnabled(!empty);
}

CartBottomSheet::CartBottomSheet(const KioskCart& cart, std::shared_ptr<NetworkImageCache> images,
                                 std::function<void()> onClear, std::function<void()> onCheckout, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CartBottomSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* handle = new QFrame(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #D1D5DB; border-radius: 2px;"));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    // The sheet adds just the handle; its content is a full CartSidebar, which listens to the cart
    // itself, so the sheet needs no refresh of its own.
    m_panel = new CartSidebar(cart, std::move(images), std::move(onClear), std::move(onCheckout), this);
    layout->addWidget(m_panel, 1);
}

// Opens the cart over the window that holds `context` and does not wait for it to close. The sheet
// reads the cart by reference while it is open, so the cart has to live at least that long.
void showCartBottomSheet(QWidget* context, const KioskCart& cart, std::shared_ptr<NetworkImageCache> images,
                         std::function<void()> onCheckout, std::function<void()> onClear)
{
    if (!context)
        return;
    // The height comes from the whole window: 900 pixels give 900 * 4 / 5 - 32 = 688, and from 290
    // downwards the floor of 200 takes over.
    QWidget* window = context->window();
    auto* content = new CartBottomSheet(cart, std::move(images), std::move(onClear), std::move(onCheckout));
    // Four fifths of the window, less the sheet's own margins.
    content->setMinimumHeight(std::max(200, window->height() * 4 / 5 - 32));
    BottomSheetOptions options;
    options.title = QString();
    options.maxWidth = std::max(640, window->width());
    // The task is not awaited: the coroutine goes on without it, and choices come back through the
    // two callbacks rather than a result.
    auto task = showModalBottomSheet(context, content, options);
    Q_UNUSED(task);
}
