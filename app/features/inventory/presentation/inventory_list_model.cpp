/*
 * Turns stock items into the texts and colours of a row and paints that row as a card.
 * InventoryListModel keeps the items and answers each role from them, with typeBadge and
 * stockBadge choosing label and colour together. InventoryRowDelegate reads these roles back
 * through the index and does not touch the items itself. It paints from the ground up: shadow,
 * card, tile, then the stock badge, whose width decides how much room the name and SKU get.
 */
#include "features/inventory/presentation/inventory_list_model.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "core/theme/app_theme.h"
#include "features/inventory/presentation/inventory_icons.h"
#include "features/inventory/presentation/inventory_texts.h"
#include "features/inventory/presentation/inventory_ui_utils.h"

namespace {

// Tests the same two words as typeBadge and falls back in the same way, so a new product type has
// to be added in both places to get a matching icon and label.
InventoryIcon typeIcon(const QString& productType)
{
    if (productType == QLatin1String("raw_material"))
        return InventoryIcon::Flask;
    if (productType == QLatin1String("semi_finished"))
        return InventoryIcon::Chip;
    return InventoryIcon::Box;
}

// A tinted rounded label; returns its width.
int drawPill(QPainter* p, const QRect& area, const QString& text, const QColor& color, const QPixmap* icon, bool dot,
             const QFont& font, bool alignRight)
{
    const QFontMetrics fm(font);
    // Room before the text: 16 for a 12-pixel icon and a gap of 4, or 12 for the dot, which spans
    // 8 to 14 from the left edge and leaves 6 before the text at 20.
    const int lead = icon ? 16 : (dot ? 12 : 0);
    // Padding is 8 on either side. A text 40 wide with a dot gives 40 + 16 + 12 = 68.
    const int w = fm.horizontalAdvance(text) + 16 + lead;
    const QRect r(alignRight ? area.right() - w : area.left(), area.top(), w, area.height());
    QColor tint = color;
    tint.setAlphaF(0.1);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(QRectF(r), 8, 8);
    if (icon)
        p->drawPixmap(QRect(r.left() + 8, r.center().y() - 6, 12, 12), *icon);
    if (dot) {
        // The brush still holds the pale tint of the background, so the full colour has to be set
        // for the dot.
        p->setBrush(color);
        p->drawEllipse(QPointF(r.left() + 11, r.center().y() + 0.5), 3, 3);
    }
    p->setFont(font);
    p->setPen(color);
    p->drawText(r.adjusted(8 + lead, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    return w;
}

} // namespace

int InventoryListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows sit under the invalid root index, and a valid parent has no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

void InventoryListModel::setItems(QList<InventoryItem> items)
{
    // The swap must stay between these two calls. The reset tells the views to drop what they know
    // of the old rows; indexes taken before it no longer hold.
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

InventoryListModel::Badge InventoryListModel::typeBadge(const QString& productType, const AppLocalizations& l10n)
{
    if (productType == QLatin1String("raw_material"))
        return {l10n.text("invBadgeRaw"), QColor::fromRgba(InventoryColors::blueGrey)};
    if (productType == QLatin1String("semi_finished"))
        return {l10n.text("invBadgeSemi"), QColor::fromRgba(InventoryColors::indigo)};
    return {l10n.text("invBadgeFinished"), QColor::fromRgba(InventoryColors::blue)};
}

InventoryListModel::Badge InventoryListModel::stockBadge(const InventoryItem& item, const AppLocalizations& l10n)
{
    if (!item.trackStock())
        return {l10n.text("invUnlimited"), QColor::fromRgba(InventoryColors::blue)};
    // The thresholds test the settled quantity, while the label shows its whole units. A settled
    // 9.7 is still below 10, so it reads as 9 left in orange and not as units in green. Values
    // below zero also end in that last case.
    const double q = stock_quantity::settled(item.quantity());
    const QString n = QString::number(stock_quantity::wholeUnits(q));
    if (q == 0)
        return {l10n.text("invOutOfStock"), QColor::fromRgba(InventoryColors::red)};
    if (q >= 10)
        return {l10n.text("invUnits").arg(n), QColor::fromRgba(InventoryColors::green)};
    return {l10n.text("invLeft").arg(n), QColor::fromRgba(InventoryColors::orange)};
}

QVariant InventoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const InventoryItem& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
    case Qt::ToolTipRole:  // the row elides a long name
        return item.productName();
    case SkuRole:
        return QStringLiteral("SKU: ") + item.sku();
    case TypeLabelRole:
        return typeBadge(item.productType()).label;
    case TypeColorRole:
        return typeBadge(item.productType()).color;
    case StockLabelRole:
        return stockBadge(item).label;
    case StockColorRole:
        return stockBadge(item).color;
    case Qt::AccessibleTextRole:
        // The delegate paints the row itself, so this sentence is what carries SKU, type and stock
        // to a screen reader.
        return item.productName() + QStringLiteral(", SKU: ") + item.sku() + QStringLiteral(", ") +
               typeBadge(item.productType()).label + QStringLiteral(", ") + stockBadge(item).label;
    // The raw type word, read by the delegate to choose the glyph. The named roles start one above
    // this value and do not collide with it.
    case Qt::UserRole:
        return item.productType();
    default:
        return {};
    }
}

QSize InventoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // No width of its own: the list stretches each row to the viewport, so no sideways scroll bar.
    Q_UNUSED(option);
    // The gap is part of the row: 84 + 12 = 96. The delegate's paint takes the 12 off again at the
    // bottom, which leaves the space between two cards.
    return QSize(0, kRowHeight + kGap);
}

void InventoryRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view shares one painter among its rows, so pen, brush, font and hints must be restored
    // at the end or they leak into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(1, 0, -1, -kGap);
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool focused = option.state & QStyle::State_HasFocus;
    p->setPen(Qt::NoPen);
    // A faint shadow, black at 8 of 255, shifted down by 3. It has to come before the card, which
    // then covers all but its lower edge.
    p->setBrush(QColor(0, 0, 0, 8));
    p->drawRoundedRect(QRectF(card).translated(0, 3), InventoryCard::kRadius, InventoryCard::kRadius);
    p->setPen(QPen(focused ? QColor::fromRgba(AppColors::primary) : QColor::fromRgba(InventoryColors::lightGrey),
                   focused ? 2 : 1));
    p->setBrush(hovered ? QColor(0xF9, 0xFA, 0xFB) : QColor(Qt::white));
    // The half-pixel inset puts a 1-pixel border on pixel centres, where antialiasing does not
    // blur it over two pixels.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), InventoryCard::kRadius, InventoryCard::kRadius);

    // The square tile with a box.
    const QColor brand = QColor::fromRgba(InventoryColors::brand);
    // Centred in height: in a card of 84 the tile starts (84 - 48) / 2 = 18 below the top.
    const QRect tile(card.left() + 14, card.top() + (card.height() - 48) / 2, 48, 48);
    QColor tint = brand;
    tint.setAlphaF(0.1);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(QRectF(tile), 14, 14);
    p->drawPixmap(QRect(tile.center() - QPoint(12, 12), QSize(24, 24)), inventoryIconPixmap(InventoryIcon::Box, brand, 24));

    // Stock badge at the end.
    QFont badgeFont = option.font;
    badgeFont.setPixelSize(12);
    badgeFont.setBold(true);
    const QRect stockArea(card.left(), card.center().y() - 13, card.width() - 16, 26);
    const int stockW = drawPill(p, stockArea, index.data(InventoryListModel::StockLabelRole).toString(),
                                index.data(InventoryListModel::StockColorRole).value<QColor>(), nullptr, true, badgeFont,
                                true);

    // Name, SKU, type badge.
    const int left = tile.right() + 14;
    // The texts end 12 before the stock badge, which itself keeps about 16 from the card's edge.
    // This is why the badge is drawn first.
    const int right = card.right() - 16 - stockW - 12;
    QFont nameFont = option.font;
    nameFont.setPixelSize(15);
    nameFont.setBold(true);
    p->setFont(nameFont);
    p->setPen(QColor::fromRgba(AppColors::textPrimary));
    // In a very narrow row the badge may leave no room, and the width is then held at zero instead
    // of going negative.
    const QRect nameRect(left, card.top() + 10, qMax(0, right - left), 20);
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nameFont).elidedText(index.data(InventoryListModel::NameRole).toString(), Qt::ElideRight,
                                                  nameRect.width()));
    QFont skuFont = option.font;
    skuFont.setPixelSize(12);
    p->setFont(skuFont);
    p->setPen(QColor::fromRgba(InventoryColors::midGrey));
    const QRect skuRect(left, nameRect.bottom() + 3, nameRect.width(), 16);
    p->drawText(skuRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(skuFont).elidedText(index.data(InventoryListModel::SkuRole).toString(), Qt::ElideRight,
                                                 skuRect.width()));
    const QColor typeColor = index.data(InventoryListModel::TypeColorRole).value<QColor>();
    const QPixmap glyph = inventoryIconPixmap(typeIcon(index.data(Qt::UserRole).toString()), typeColor, 12);
    QFont typeFont = option.font;
    typeFont.setPixelSize(10);
    typeFont.setBold(true);
    drawPill(p, QRect(left, skuRect.bottom() + 5, nameRect.width(), 20),
             index.data(InventoryListModel::TypeLabelRole).toString(), typeColor, &glyph, false, typeFont, false);
    p->restore();
}
