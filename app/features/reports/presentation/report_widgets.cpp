/*
 * Builds the small widgets a report page is made of and turns JSON values into the text they show.
 * Each builder gives its widget the caller's parent, styles it and returns it for the caller to
 * place in a layout. Tables take two steps: reportTable creates the columns with no rows, then
 * setCell fills one cell at a time once rows exist. numberOf and textOf read loosely typed JSON
 * without failing, falling back to zero or an empty string. No state is kept between calls.
 */
#include "features/reports/presentation/report_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "l10n/app_localizations.h"

namespace reports {

// The current localizations are asked for on each call, so no translated text is cached here.
QString rt(const char* key)
{
    return AppLocalizations::current().text(key);
}

// Highlighting overrides the colours: the card turns primary with white text and icon, and the
// color argument is then ignored.
QWidget* figureCard(const QString& objectName, const QString& label, const QString& value, AppIcon icon, QRgb color,
                    bool isCompact, bool isHighlighted, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(objectName);
    const QString background = isHighlighted ? AppTheme::colorName(AppColors::primary) : QStringLiteral("white");
    // The rule is tied to the object name because QLabel is itself a QFrame: an unscoped border
    // would also be drawn around the labels inside. The name must therefore be usable as a style
    // sheet id.
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(objectName, background, AppTheme::colorName(isHighlighted ? AppColors::primary : AppColors::border)));
    auto* layout = new QHBoxLayout(card);
    const int margin = isCompact ? 10 : 16;
    layout->setContentsMargins(margin, margin, margin, margin);
    auto* iconLabel = new QLabel(card);
    const int size = isCompact ? 20 : 28;
    iconLabel->setPixmap(appIcon(icon, isHighlighted ? QColor(Qt::white) : QColor::fromRgb(color), size).pixmap(size, size));
    layout->addWidget(iconLabel, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    auto* caption = new QLabel(label, card);
    caption->setWordWrap(true);
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                               .arg(isHighlighted ? QStringLiteral("white") : AppTheme::colorName(AppColors::textSecondary))
                               .arg(isCompact ? 11 : 13));
    texts->addWidget(caption);
    auto* number = new QLabel(value, card);
    // The figure gets a name derived from the card's, so "revenue" gives "revenueValue" and can be
    // found separately.
    number->setObjectName(objectName + QStringLiteral("Value"));
    number->setAccessibleName(label);
    number->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 700;")
                              .arg(isHighlighted ? QStringLiteral("white") : AppTheme::colorName(AppColors::textPrimary))
                              .arg(isCompact ? 16 : 22));
    texts->addWidget(number);
    layout->addLayout(texts, 1);
    return card;
}

// The match is exact and case-sensitive, so it needs the raw status, before statusPill upper-cases
// it for display.
bool isPaidStatus(const QString& status)
{
    return status == QLatin1String("paid");
}

QLabel* statusPill(const QString& status, QWidget* parent)
{
    auto* pill = new QLabel(status.toUpper(), parent);
    pill->setObjectName(QStringLiteral("statusPill"));
    pill->setAlignment(Qt::AlignCenter);
    // Exposes the paid state as a dynamic property, readable without parsing the text or colours.
    pill->setProperty("paid", isPaidStatus(status));
    pill->setStyleSheet(isPaidStatus(status)
                            ? QStringLiteral("QLabel { background: #DCFCE7; color: #166534; border-radius: 8px; padding: 2px 8px; font-size: 11px; }")
                            : QStringLiteral("QLabel { background: #F3F4F6; color: #374151; border-radius: 8px; padding: 2px 8px; font-size: 11px; }"));
    return pill;
}

QTableWidget* reportTable(const QStringList& headers, const QList<bool>& numeric, int minimumWidth, QWidget* parent)
{
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setObjectName(QStringLiteral("reportTable"));
    table->setHorizontalHeaderLabels(headers);
    // Header items exist only after the labels are set above. value(c) yields false past the end
    // of the list, so a shorter numeric list leaves the remaining headers at their default
    // alignment.
    for (int c = 0; c < headers.size(); ++c)
        if (numeric.value(c))
            table->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setMinimumSectionSize(80);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // With sorting on, setting an item can move its row at once, and later cells meant for that
    // row would land in another.
    table->setSortingEnabled(false);
    table->setMinimumWidth(minimumWidth);
    table->setAccessibleName(headers.join(QStringLiteral(", ")));
    return table;
}

// The row must already be in the table, which reportTable creates empty. A color of 0 means the
// default text colour; opaque black is 0xff000000, so it still counts as a colour.
void setCell(QTableWidget* table, int row, int column, const QString& text, bool numeric, bool bold, QRgb color)
{
    auto* item = new QTableWidgetItem(text);
    // Names are cut to the column: the whole text stays readable on hover.
    if (!numeric)
        item->setToolTip(text);
    item->setTextAlignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (bold) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    if (color)
        item->setForeground(QColor::fromRgb(color));
    // The table takes ownership of the item and deletes one already in that cell.
    table->setItem(row, column, item);
}

// Only real JSON numbers count: the string "12" gives 0, as do null and missing values.
double numberOf(const QJsonValue& value)
{
    return value.isDouble() ? value.toDouble() : 0.0;
}

QString textOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers print without exponent or decimals, so 1250000.0 becomes "1250000". Others
        // get 15 significant digits, which hides binary rounding: 0.1 + 0.2 shows as "0.3".
        return d == qint64(d) ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Null and missing values leave the switch and become an empty string, so the cell stays
    // blank.
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QString();
}

// For display only: "a1b2c3d4-e5f6" becomes "A1B2C3D4", and ids sharing their first eight
// characters look alike. Shorter ids are kept whole.
QString shortTransactionId(const QString& id)
{
    return (id.size() > 8 ? id.left(8) : id).toUpper();
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    return label;
}

} // namespace reports
