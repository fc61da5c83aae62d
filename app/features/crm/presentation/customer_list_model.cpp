/*
 * Feeds the shared customer list to a list view and paints its rows, with text helpers for
 * amounts, points and names. Each change of customerListProvider runs sync(), which copies the
 * customers into the model's own rows and tells the view whether they were updated, appended or
 * replaced. The view reads those rows through data(), whose text roles are already formatted, and
 * the delegate only measures, cuts and places that text. Paging goes the other way: fetchMore()
 * asks the provider for a page, and its rows come back through sync().
 */
#include "features/crm/presentation/customer_list_model.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/utils/currency_formatter.h"
#include "features/crm/providers/customer_providers.h"

// Halves round away from zero, so 2.5 gives "3" and -2.5 gives "-3"; the digits are not grouped.
QString crmWholeNumber(double value)
{
    return QString::number(std::llround(value));
}

std::optional<double> crmReadPoints(const QString& text)
{
    // Letters are refused before parsing, so "Rp 500" gives none whatever parseAmount would make
    // of it.
    for (const QChar c : text)
        if (c.isLetter())
            return std::nullopt;
    // Zero and the bound itself are accepted. A value that differs from its truncated self, such
    // as 12.5, has a fraction and is refused rather than rounded.
    const std::optional<double> points = CurrencyFormatter::parseAmount(text);
    if (!points || !std::isfinite(*points) || *points < 0 || *points > CurrencyFormatter::kMaxAmount
        || *points != std::trunc(*points))
        return std::nullopt;
    return points;
}

QString crmPlainRupiah(double amount)
{
    return CurrencyFormatter::format(amount);
}

// Works on the absolute value and puts the sign back last, so grouping sees digits only. For
// -1234.5 the fixed text is "1234.500", the decimals shrink from "500" to "5", and the result is
// "-1.234,5".
QString crmIdDecimal(double amount)
{
    QString fixed = QString::number(std::fabs(amount), 'f', 3);
    QString decimals = fixed.section(QLatin1Char('.'), 1);
    while (decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    QString out = CurrencyFormatter::groupDigits(fixed.section(QLatin1Char('.'), 0, 0));
    if (!decimals.isEmpty())
        out += QLatin1Char(',') + decimals;
    // A small negative amount can round away to nothing: -0.0001 becomes "0.000" and then "0",
    // which must not be shown as "-0".
    if (amount < 0 && out != QLatin1String("0"))
        out.prepend(QLatin1Char('-'));
    return out;
}

QString crmDecimalText(double value)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// Trimming comes first, so a name of spaces alone also gives "?" and leading spaces do not become
// the initial.
QString crmInitial(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

// ---- CustomerListModel

CustomerListModel::CustomerListModel(ProviderContainer& container, Mode mode, QObject* parent)
    : QAbstractListModel(parent), m_container(container), m_mode(mode)
{
    m_container.listen(customerListProvider, this, [this] { sync(); });
    sync();
}

// Picks the mildest signal that is still true, because a reset costs the view its selection and
// scroll position. With rows 1, 2, 3 and a new list 1, 2, 3, 4, 5, rows 0 to 2 are reported as
// changed and rows 3 to 4 as inserted. A new list 9, 1, 2, 3 or a shorter list 1, 2 resets the
// model.
void CustomerListModel::sync()
{
    const QList<Customer> next = m_container.read(customerListProvider).state().customers;
    const qsizetype common = std::min(m_rows.size(), next.size());
    // Only the ids are compared: a customer whose balance or name changed is still the same row.
    bool samePrefix = true;
    for (qsizetype i = 0; i < common && samePrefix; ++i)
        samePrefix = m_rows.at(i).id() == next.at(i).id();
    if (!samePrefix || next.size() < m_rows.size()) {
        beginResetModel();
        m_rows = next;
        endResetModel();
        return;
    }
    const qsizetype old = m_rows.size();
    // The known rows are overwritten in place, so the row count stays as the view knows it until
    // beginInsertRows announces more.
    for (qsizetype i = 0; i < common; ++i)
        m_rows[i] = next.at(i);
    if (common > 0)
        Q_EMIT dataChanged(index(0), index(int(common) - 1));
    if (next.size() > old) {
        beginInsertRows({}, int(old), int(next.size()) - 1);
        m_rows = next;
        endInsertRows();
    }
}

// The list is flat, so a valid parent, which would be a row, has no children.
int CustomerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Customer& c = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return c.name();
    case IdRole: return c.id();
    case SubtitleRole:
        if (c.phone())
            return *c.phone();
        return m_mode == Mode::Picker ? QStringLiteral("-") : QStringLiteral("Tidak ada nomor");
    case BalanceTextRole: return crmPlainRupiah(c.balance());
    case PointsTextRole: return crmWholeNumber(c.membershipPoints()) + QStringLiteral(" Poin");
    case LevelNameRole: return c.membershipLevel() ? c.membershipLevel()->name() : QString();
    case InitialRole: return crmInitial(c.name());
    // Assistive technology gets the name as the item's text and the phone and balance as its
    // description, since the painted text is not readable to it.
    case Qt::AccessibleDescriptionRole:
        return data(index, SubtitleRole).toString() + QStringLiteral(", ") + crmPlainRupiah(c.balance());
    default: return {};
    }
}

// Paging is off until setLoadMoreEnabled(true). With no rows there is no page to follow, so the
// first load is not started from here.
bool CustomerListModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_loadMore)
        return false;
    const CustomerListNotifier& list = m_container.read(customerListProvider);
    // After a failed page the view would ask again at once; that waits for the retry button.
    return list.canLoadMore() && !list.state().hasError() && !m_rows.isEmpty();
}

// The check is repeated because callers other than the view may call this directly. No rows are
// inserted here; they arrive when the provider changes and sync() runs.
void CustomerListModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        m_container.read(customerListProvider).loadMoreCustomers();
}

// ---- CustomerRowDelegate

CustomerRowDelegate::NameLine CustomerRowDelegate::nameLine(const QString& name, const QString& level,
                                                             const QFont& nameFont, const QFont& levelFont, int width)
{
    const QFontMetrics nm(nameFont);
    const QFontMetrics lm(levelFont);
    NameLine line;
    if (!level.isEmpty()) {
        // The badge takes what the name leaves, and at least half the room: a long level name is
        // cut too, else its badge would run over the balance.
        const int room = std::max(width / 2, width - nm.horizontalAdvance(name) - 8);
        // The extra 16 pixels are the padding beside the level's text. At width 200 with a name of
        // 150 and a level of 60, the room is max(100, 42) = 100, so the badge gets its full 76.
        line.badgeWidth = std::min(lm.horizontalAdvance(level) + 16, std::max(0, room));
        line.level = lm.elidedText(level, Qt::ElideRight, std::max(0, line.badgeWidth - 16));
    }
    // The name gets what the badge and an 8 pixel gap leave: 200 - 76 - 8 = 116 in that example,
    // so the 150 pixel name is cut. Without a level it has the whole width.
    line.name = nm.elidedText(name, Qt::ElideRight, std::max(0, width - line.badgeWidth - (line.badgeWidth ? 8 : 0)));
    return line;
}

CustomerRowDelegate::CustomerRowDelegate(CustomerListModel::Mode mode, QObject* parent)
    : QStyledItemDelegate(parent), m_mode(mode)
{
}

// The heights fit the insets in paint(). A card of 76 loses 8 to its outer margin and 16 to its
// padding, leaving 52 for two lines of 26; a picker row of 56 leaves 40 for two lines of 20.
QSize CustomerRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The view gives every row its full width.
    return QSize(240, m_mode == CustomerListModel::Mode::Cards ? 76 : 56);
}

// Works from the outside in: background, then avatar and chevron, which narrow the content
// rectangle, then the figures on the right, and last the name and subtitle in the space left. The
// painter is shared with the view, so its state is saved first and restored at the end.
void CustomerRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool cards = m_mode == CustomerListModel::Mode::Cards;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QRect r = option.rect.adjusted(cards ? 12 : 4, cards ? 4 : 0, cards ? -12 : -4, cards ? -4 : 0);
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = option.state & QStyle::State_HasFocus;
    if (cards) {
        QPainterPath card;
        card.addRoundedRect(r, 10, 10);
        p->fillPath(card, selected ? QColor(0xE6, 0xF6, 0xF1) : QColor(Qt::white));
        p->setPen(QPen(focused ? kCrmAccent : QColor(0xE0, 0xE0, 0xE0), 1));
        p->drawPath(card);
    } else {
        if (selected)
            p->fillRect(r, QColor(0xE6, 0xF6, 0xF1));
        p->setPen(QColor(0xEE, 0xEE, 0xEE));
        p->drawLine(r.bottomLeft(), r.bottomRight());
    }
    QRect content = r.adjusted(12, 8, -12, -8);

    if (cards) {
        const int d = 44;
        const QRect avatar(content.left(), content.center().y() - d / 2, d, d);
        p->setPen(Qt::NoPen);
        p->setBrush(kCrmAccent);
        p->drawEllipse(avatar);
        QFont af = option.font;
        af.setBold(true);
        af.setPixelSize(18);
        p->setFont(af);
        p->setPen(Qt::white);
        p->drawText(avatar, Qt::AlignCenter, index.data(CustomerListModel::InitialRole).toString());
        // From here on, content excludes the avatar, so later text cannot start on top of it; the
        // chevron trims the right side in the same way.
        content.setLeft(avatar.right() + 12);
        // Chevron
        p->setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 2));
        const QPoint c(content.right() - 4, content.center().y());
        p->drawLine(c + QPoint(-5, -6), c);
        p->drawLine(c + QPoint(-5, 6), c);
        content.setRight(content.right() - 20);
    }

    QFont small = option.font;
    small.setPixelSize(12);
    QFont bold = option.font;
    bold.setBold(true);
    bold.setPixelSize(14);
    const QFontMetrics bm(bold);
    const QFontMetrics sm(small);

    const QString balance = index.data(CustomerListModel::BalanceTextRole).toString();
    const QString points = index.data(CustomerListModel::PointsTextRole).toString();
    // The figures are never cut; the name and subtitle give way instead. Points count towards the
    // width only in cards, because the picker does not draw them.
    const int rightWidth = std::max(bm.horizontalAdvance(balance), cards ? sm.horizontalAdvance(points) : 0) + 8;
    const QRect right(content.right() - rightWidth, content.top(), rightWidth, content.height());
    const QRect middle(content.left(), content.top(), content.width() - rightWidth - 8, content.height());
    const int lineH = content.height() / 2;

    p->setFont(bold);
    p->setPen(QColor(0x21, 0x21, 0x21));
    p->drawText(QRect(right.left(), right.top(), right.width(), cards ? lineH : right.height()),
                Qt::AlignRight | Qt::AlignVCenter, balance);
    if (cards) {
        p->setFont(small);
        p->setPen(QColor(0xF5, 0x7C, 0x00));
        p->drawText(QRect(right.left(), right.top() + lineH, right.width(), lineH), Qt::AlignRight | Qt::AlignVCenter,
                    points);
    }

    // The picker passes an empty level, which gives a badge width of 0 and so no badge.
    const CustomerRowDelegate::NameLine line = CustomerRowDelegate::nameLine(
        index.data(Qt::DisplayRole).toString(), cards ? index.data(CustomerListModel::LevelNameRole).toString() : QString(),
        bold, small, middle.width());
    const QString& name = line.name;
    const QString& level = line.level;
    const int badgeW = line.badgeWidth;
    p->setFont(bold);
    p->setPen(QColor(0x21, 0x21, 0x21));
    // The rectangle is as wide as the name after cutting, not the whole column, because the badge
    // is placed from its right edge.
    const QRect nameRect(middle.left(), middle.top(), bm.horizontalAdvance(name) + 2, lineH);
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (badgeW) {
        const QRect badge(nameRect.right() + 8, nameRect.center().y() - 9, badgeW, 18);
        QPainterPath pill;
        pill.addRoundedRect(badge, 9, 9);
        p->fillPath(pill, QColor(kCrmAccent.red(), kCrmAccent.green(), kCrmAccent.blue(), 40));
        p->setFont(small);
        p->setPen(kCrmAccent);
        p->drawText(badge, Qt::AlignCenter, level);
    }
    p->setFont(small);
    p->setPen(QColor(0x75, 0x75, 0x75));
    p->drawText(QRect(middle.left(), middle.top() + lineH, middle.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(index.data(CustomerListModel::SubtitleRole).toString(), Qt::ElideRight, middle.width()));
    p->restore();
}
