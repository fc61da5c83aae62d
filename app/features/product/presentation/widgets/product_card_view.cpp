/*
 * Shows products as cards in a list and turns mouse and keyboard input into three signals: tapped,
 * longPressed and menuRequested. The delegate paints everything, the menu button included, from
 * the roles of ProductListModel; no child widgets exist per row. Because the button is only
 * painted, the view finds clicks on it through the same static menuRect that paint uses, so
 * drawing and hit testing stay in step. A mouse press records the card and may start the
 * long-press timer, and the release then decides which signal goes out. The view changes no
 * selection data itself: paint reads the selected state back from the model.
 */
#include "features/product/presentation/widgets/product_card_view.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include "core/services/network_image_cache.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "features/product/presentation/models/product_list_model.h"

namespace {

// Written as 0xAARRGGBB. The QColor constructor that takes a QRgb ignores the alpha byte and gives
// an opaque colour.
constexpr QRgb kCardCategoryPurple = 0xFF7C3AED;
constexpr QRgb kCardGlobalBlue = 0xFF2563EB;
constexpr QRgb kCardBranchOrange = 0xFFEA580C;
constexpr QRgb kCardPictureGrey = 0xFFF3F4F6;

QFont cardTagFont(QFont f)
{
    f.setPixelSize(11);
    f.setBold(true);
    return f;
}

// The full width of a tag before any cutting: 6 px of padding on both sides, plus 14 for an icon.
// Text 30 px wide gives 42, or 56 with an icon. These figures must match those in drawCardTag, or
// the room shared out in paint would be wrong.
int cardTagWidth(const QFont& base, const QString& text, bool icon)
{
    return QFontMetrics(cardTagFont(base)).horizontalAdvance(text) + 12 + (icon ? 14 : 0);
}

// A small rounded label in `color` on a light tint of it, with an optional icon, at most
// `maxWidth` wide (its text cut with "…" to fit); returns its width.
int drawCardTag(QPainter* p, QPoint at, const QString& text, QColor color, const QPixmap* icon, int maxWidth)
{
    // The painter's font, pen and brush are left changed on return; paint undoes that with its
    // final restore.
    const QFont f = cardTagFont(p->font());
    p->setFont(f);
    const QFontMetrics fm(f);
    const int iconW = icon ? 14 : 0;
    // With a maxWidth of 60 and an icon, the text gets 60 - 12 - 14 = 34 px. A maxWidth too small
    // or negative is held at 0 here.
    const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0, maxWidth - 12 - iconW));
    const int w = std::min(maxWidth, fm.horizontalAdvance(shown) + 12 + iconW);
    // No room for even a sliver of text: nothing is drawn, not even the icon, and the width counts
    // as 0.
    if (w <= 12 + iconW)
        return 0;
    const QRect r(at, QSize(w, 20));
    QColor tint = color;
    // The alpha is set on a copy, so the text below keeps the full colour.
    tint.setAlphaF(0.1);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(r, 6, 6);
    if (icon)
        p->drawPixmap(QRect(r.left() + 5, r.top() + 4, 12, 12), *icon);
    p->setPen(color);
    p->drawText(r.adjusted(6 + iconW, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
    return w;
}

} // namespace

ProductCardDelegate::ProductCardDelegate(std::shared_ptr<NetworkImageCache> images, std::function<QString()> branchLabel,
                                         QObject* parent)
    : QStyledItemDelegate(parent), m_images(std::move(images)), m_branchLabel(std::move(branchLabel))
{
}

// Takes the height from kCardHeight and not from the item, so the extra height of the last row
// stays empty below the card. An item at (0, 0) that is 400 wide gives a card at (16, 6) of 368 by
// 104.
QRect ProductCardDelegate::cardRect(const QRect& itemRect)
{
    return QRect(itemRect.left() + 16, itemRect.top() + kGap / 2, itemRect.width() - 32, kCardHeight);
}

// Shared by paint and the view's mouse handling, so moving the button here moves its click area
// too. For the 400 px item the card's right() is 383 and the button starts at x = 343, y = 14.
QRect ProductCardDelegate::menuRect(const QRect& itemRect)
{
    const QRect card = cardRect(itemRect);
    return QRect(card.right() - 40, card.top() + 8, 32, 32);
}

// A null branch id means the product belongs to no single branch. With an id but no name the label
// and number stand in: id 7 with the label "Branch" gives "Branch #7".
QString ProductCardDelegate::branchTag(const QModelIndex& index, const QString& branchLabel)
{
    const QVariant branchId = index.data(ProductListModel::BranchIdRole);
    if (branchId.isNull())
        return QStringLiteral("Global");
    const QVariant name = index.data(ProductListModel::BranchNameRole);
    if (!name.isNull())
        return name.toString();
    return branchLabel + QStringLiteral(" #") + QString::number(branchId.toLongLong());
}

// A row is 104 + 12 = 116 px high; the last row becomes 216 once the model reports itself
// complete. Until then it keeps the normal height, as more rows may follow it. With a model of
// another type in between, the cast gives null and no space is added.
QSize ProductCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    int h = kCardHeight + kGap;
    const auto* model = qobject_cast<const ProductListModel*>(index.model());
    if (model && index.row() == model->rowCount() - 1 && model->isComplete())
        h += kTrailingSpace;
    // Before the first layout the option may have no width, so 400 stands in.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 400, h);
}

bool ProductCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStringList lines{index.data(ProductListModel::NameRole).toString()};
    const QVariant category = index.data(ProductListModel::CategoryNameRole);
    if (!category.isNull())
        lines << category.toString();
    // An empty std::function throws when called, so it is tested first here and in paint.
    lines << branchTag(index, m_branchLabel ? m_branchLabel() : QString());
    QToolTip::showText(event->globalPos(), lines.join(QLatin1Char('\n')), view);
    return true;
}

void ProductCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The painter is shared with the other rows, so its state must be handed back as it came.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    const bool selected = index.data(ProductListModel::SelectedRole).toBool();
    const QColor primary(AppColors::primary);
    QColor fill = Qt::white;
    if (selected) {
        QColor tint = primary;
        tint.setAlphaF(0.05);
        fill = tint;
    }
    const bool focused = option.state & QStyle::State_HasFocus;
    p->setPen(selected ? QPen(primary, 2) : QPen(focused ? primary.lighter(130) : QColor(AppColors::border), focused ? 2 : 1));
    // White goes down first even for a selected card: the tint is only 5% opaque, and the list's
    // background would show through it.
    p->setBrush(Qt::white);
    // The half-pixel inset puts a 1 px border on pixel centres, which keeps it sharp under
    // antialiasing.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (selected) {
        p->setBrush(fill);
        p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

    // Picture.
    const QRect pic(card.left() + 12, card.top() + 12, kPicture, kPicture);
    QPainterPath clip;
    clip.addRoundedRect(pic, 8, 8);
    const QString url = index.data(ProductListModel::ImageUrlRole).toString();
    // Without a cache the state is None, which leads to the inventory placeholder below.
    NetworkImageCache::State state = m_images ? m_images->state(url) : NetworkImageCache::State::None;
    if (state == NetworkImageCache::State::Ready) {
        const QImage image = m_images->image(url);
        p->save();
        p->setClipPath(clip);
        // Expanding fills the whole square and lets the clip cut the rest: a 200 by 100 image is
        // drawn 160 by 80, losing about 40 px on both sides.
        const QSize scaled = image.size().scaled(pic.size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(pic.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
        p->drawImage(target, image);
        p->restore();
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(kCardPictureGrey));
        p->drawPath(clip);
        const QRect iconRect(pic.center() - QPoint(16, 16), QSize(32, 32));
        // A failed load shows the broken image and a missing picture the inventory icon; while
        // loading, the grey square stays bare.
        if (state == NetworkImageCache::State::Failed)
            p->drawPixmap(iconRect, appIconPixmap(AppIcon::BrokenImage, QColor(AppColors::hint), 32));
        else if (state != NetworkImageCache::State::Loading)
            p->drawPixmap(iconRect, appIconPixmap(AppIcon::Inventory, QColor(AppColors::hint), 32));
    }

    // Name and price.
    const int textLeft = pic.right() + 14;
    // Laid out from the right: the menu fixes the price's right edge, and the price's left edge
    // fixes how wide the name may be, so the price has to be measured before the name.
    const QRect menu = menuRect(option.rect);
    QFont priceFont = option.font;
    priceFont.setPixelSize(15);
    priceFont.setBold(true);
    const QString price = CurrencyFormatter::format(index.data(ProductListModel::PriceRole).toDouble());
    const int priceW = QFontMetrics(priceFont).horizontalAdvance(price) + 4;
    const QRect priceRect(menu.left() - 8 - priceW, card.top() + 12, priceW, 22);
    p->setFont(priceFont);
    p->setPen(primary);
    p->drawText(priceRect, Qt::AlignRight | Qt::AlignTop, price);

    QFont nameFont = option.font;
    nameFont.setPixelSize(15);
    nameFont.setBold(true);
    p->setFont(nameFont);
    p->setPen(QColor(AppColors::textPrimary));
    const QFontMetrics nfm(nameFont);
    // With the menu at 343, a price 90 px wide and text from 121, the name gets 245 - 8 - 121 =
    // 116 px. The floor of 40 keeps the width positive on a very narrow card.
    const int nameW = std::max(40, priceRect.left() - 8 - textLeft);
    const QString name = index.data(ProductListModel::NameRole).toString();
    // At most two lines, the second cut with an ellipsis.
    QString first = name;
    QString second;
    if (nfm.horizontalAdvance(name) > nameW) {
        int cut = name.size();
        // Finds the longest beginning that fits, one character at a time.
        while (cut > 0 && nfm.horizontalAdvance(name.left(cut)) > nameW)
            --cut;
        // Steps back to a word boundary: if "Green tea latte" stops fitting inside "latte", the
        // lines are "Green tea" and "latte". A single long word has no space to step back to and
        // is split where it stops fitting.
        const int space = name.left(cut).lastIndexOf(QLatin1Char(' '));
        if (space > 0)
            cut = space;
        first = name.left(cut);
        second = nfm.elidedText(name.mid(cut).trimmed(), Qt::ElideRight, nameW);
    }
    int y = card.top() + 12;
    p->drawText(QRect(textLeft, y, nameW, nfm.height()), Qt::AlignLeft | Qt::AlignTop, first);
    // y moves down by one line for each name line drawn, so the SKU follows directly under a name
    // of one or two lines.
    y += nfm.height();
    if (!second.isEmpty()) {
        p->drawText(QRect(textLeft, y, nameW, nfm.height()), Qt::AlignLeft | Qt::AlignTop, second);
        y += nfm.height();
    }

    QFont small = option.font;
    small.setPixelSize(12);
    p->setFont(small);
    p->setPen(QColor(AppColors::textSecondary));
    const QFontMetrics sfm(small);
    p->drawText(QRect(textLeft, y + 2, menu.left() - textLeft, sfm.height()), Qt::AlignLeft | Qt::AlignTop,
                sfm.elidedText(QStringLiteral("SKU: ") + index.data(ProductListModel::SkuRole).toString(), Qt::ElideRight,
                               menu.left() - textLeft));

    // Tags along the card's bottom, inside its right padding: long category or branch names are
    // cut, each keeping at least half of the room when both do not fit.
    int x = textLeft;
    const int tagRight = card.right() - 12;
    // Tags hang from the card's bottom edge, 20 px being the tag height in drawCardTag, so their
    // place does not depend on how many lines the name takes.
    const int tagTop = card.bottom() - 12 - 20;
    const QString refusal = index.data(ProductListModel::RefusalRole).toString();
    // This tag is drawn first and moves x along, leaving less room for the other two.
    if (!refusal.isEmpty()) {
        const QPixmap warn = appIconPixmap(AppIcon::Warning, QColor(AppColors::error), 12);
        x += drawCardTag(p, QPoint(x, tagTop), QStringLiteral("!"), QColor(AppColors::error), &warn, tagRight - x) + 6;
    }
    const QVariant category = index.data(ProductListModel::CategoryNameRole);
    const QString branch = branchTag(index, m_branchLabel ? m_branchLabel() : QString());
    const int branchW = cardTagWidth(option.font, branch, true);
    if (!category.isNull()) {
        const int room = tagRight - x - 6;
        const int categoryW = cardTagWidth(option.font, category.toString(), false);
        // With 200 px of room, a category of 150 and a branch of 80 do not fit: the category gets
        // max(100, 120) = 120 and the branch its full 80. If the branch needs 130, both get 100. A
        // category narrower than its share takes only its own width, and the branch gains the
        // rest.
        const int share = categoryW + branchW <= room ? categoryW : std::max(room / 2, room - branchW);
        x += drawCardTag(p, QPoint(x, tagTop), category.toString(), QColor(kCardCategoryPurple), nullptr, share) + 6;
    }
    const bool global = index.data(ProductListModel::BranchIdRole).isNull();
    const QColor branchColor(global ? kCardGlobalBlue : kCardBranchOrange);
    const QPixmap store = appIconPixmap(AppIcon::Store, branchColor, 12);
    // Drawn last with whatever remains, so it is cut here when its full width does not fit.
    drawCardTag(p, QPoint(x, tagTop), branch, branchColor, &store, tagRight - x);

    // Menu button.
    p->drawPixmap(menu.adjusted(4, 4, -4, -4), appIconPixmap(AppIcon::MoreVert, QColor(AppColors::textSecondary), 24));
    p->restore();
}

ProductCardView::ProductCardView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("productListView"));
    // The last row can be taller than the others, so the view must ask for the size of each row.
    setUniformItemSizes(false);
    // Qt's own selection stays off; the selected look comes from the model's SelectedRole.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        // m_pressed is a persistent index, so it turns invalid if its row is removed during the
        // press, and then no signal is sent.
        if (m_pressed.isValid()) {
            // Set before the signal so that the release ending this press does not also count as a
            // tap.
            m_longPressed = true;
            Q_EMIT longPressed(m_pressed);
        }
    });
}

// Does not call the base class, so QListView's own press handling and its signals do not run; the
// current card is set by hand instead.
void ProductCardView::mousePressEvent(QMouseEvent* event)
{
    m_longPressed = false;
    m_pressed = indexAt(event->position().toPoint());
    m_pressPos = event->position().toPoint();
    // A press on the menu button starts no timer, so holding it down never selects the card.
    if (event->button() == Qt::LeftButton && m_pressed.isValid()
        && !ProductCardDelegate::menuRect(visualRect(m_pressed)).contains(m_pressPos))
        m_longPress->start();
    if (m_pressed.isValid())
        setCurrentIndex(m_pressed);
    event->accept();
}

void ProductCardView::mouseMoveEvent(QMouseEvent* event)
{
    // More than 12 px of movement, counted as |dx| + |dy|, cancels the long press. The pressed
    // card is kept, so a release on the same card still counts as a tap.
    if (m_longPress->isActive() && (event->position().toPoint() - m_pressPos).manhattanLength() > 12)
        m_longPress->stop();
    QListView::mouseMoveEvent(event);
}

void ProductCardView::mouseReleaseEvent(QMouseEvent* event)
{
    m_longPress->stop();
    const QModelIndex index = indexAt(event->position().toPoint());
    // Compared before m_pressed is cleared on the next line. Pressing one card and releasing on
    // another does nothing.
    const bool same = index.isValid() && index == QModelIndex(m_pressed);
    m_pressed = QPersistentModelIndex();
    if (m_longPressed || !same || event->button() != Qt::LeftButton) {
        m_longPressed = false;
        event->accept();
        return;
    }
    // The release position decides between menu and tap, not the press position.
    if (ProductCardDelegate::menuRect(visualRect(index)).contains(event->position().toPoint()))
        Q_EMIT menuRequested(index, event->globalPosition().toPoint());
    else if (event->modifiers() & Qt::ControlModifier)
        Q_EMIT longPressed(index);  // Ctrl+click selects, as a long press does
    else
        Q_EMIT tapped(index);
    event->accept();
}

// Handled keys return before the base class sees them, so QListView does not act on them as well.
// Without a current card they go to the base class like other keys.
void ProductCardView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: Q_EMIT tapped(current); return;
        case Qt::Key_Space: Q_EMIT longPressed(current); return;
        default: break;
        }
    }
    QListView::keyPressEvent(event);
}

void ProductCardView::contextMenuEvent(QContextMenuEvent* event)
{
    // The mouse picks the card under the pointer; the keyboard has no useful position, so it takes
    // the current card and opens the menu at the lower left of that card's button.
    QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (!index.isValid())
        return;
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : viewport()->mapToGlobal(ProductCardDelegate::menuRect(visualRect(index)).bottomLeft());
    Q_EMIT menuRequested(index, at);
}
