/*
 * Builds the two card sheets and turns a click into a value. A choose coroutine gets an empty
 * frame from sheetFrame, fills its list with one choiceCard per entry and waits on
 * showModalBottomSheet. A click closes the sheet with the card's index, which comes back as a
 * QVariant and is looked up in the same list the cards were made from. That list must therefore
 * keep its order from the loop to the end of the wait. The show functions start such a coroutine
 * and pass its result to a callback.
 */
#include "features/cart/presentation/selling/selection_sheets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "features/cart/presentation/selling/selling_texts.h"
#include "features/cart/presentation/selling/sheet_parts.h"

namespace {

constexpr QRgb kGreen = 0xFF16A34A;

// A card that chooses: an icon, a bold title over a small line, something at its right.
// The style names the card by its own object name: a selector on another name would not match
// and the card would shrink to a bare button that cuts its texts.
QPushButton* choiceCard(QWidget* parent, const QString& objectName, const QPixmap& icon, const QString& title,
                        const QString& line, QWidget* trailing)
{
    auto* card = new QPushButton(parent);
    card->setObjectName(objectName);
    // The button has no text of its own, only child labels, so assistive tools get both texts
    // here, for example "Box, Factor: 12.0".
    card->setAccessibleName(line.isEmpty() ? title : title + QStringLiteral(", ") + line);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("QPushButton#%3 { background: white; border: 1px solid %1; border-radius: 12px;"
                                       " text-align: left; padding: 0; min-height: 64px; }"
                                       "QPushButton#%3:hover, QPushButton#%3:focus { border-color: %2; }")
                            .arg(QColor(AppColors::border).name(), QColor(AppColors::primary).name(), objectName));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 14, 10);
    row->setSpacing(12);
    auto* iconLabel = new QLabel(card);
    iconLabel->setPixmap(icon);
    // The labels let the mouse through, so hover and clicks anywhere on the card reach the button.
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(iconLabel);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    QFont tf = titleLabel->font();
    tf.setBold(true);
    titleLabel->setFont(tf);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    if (!line.isEmpty()) {
        auto* sub = new QLabel(line, card);
        sub->setObjectName(QStringLiteral("cardLine"));
        sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QColor(AppColors::textSecondary).name()));
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    // Callers make this widget without a parent; from here the card owns it. Null leaves the right
    // side empty, as for serial numbers.
    if (trailing) {
        trailing->setParent(card);
        trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(trailing);
    }
    // A button's size hint ignores the layout inside it.
    card->setMinimumHeight(row->totalMinimumSize().height());
    return card;
}

// The sheet's frame: handle, header, divider, then a scrolling list of cards 12 pixels apart.
QWidget* sheetFrame(const QString& title, const QString& subtitle, QWidget* context, QVBoxLayout** list)
{
    auto* content = new QWidget();
    content->setAccessibleName(title);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addSheetHeader(column, content, title, subtitle);
    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* host = new QWidget();
    *list = new QVBoxLayout(host);
    (*list)->setContentsMargins(16, 12, 16, 16);
    (*list)->setSpacing(12);
    // The host already has its layout, which QScrollArea wants before setWidget. Cards added later
    // still show, because the resizable area fits the host to them.
    scroll->setWidget(host);
    // At most 80 % of the window's height in all.
    const int windowHeight = context && context->window() ? context->window()->height() : 600;
    // The 90 pixels leave room for the header above the list. A window 1000 high gives 710;
    // without a window, 600 gives 390; a window 200 high would give 70 and is raised to 120.
    scroll->setMaximumHeight(std::max(120, windowHeight * 8 / 10 - 90));
    column->addWidget(scroll, 1);
    return content;
}

// Ends the wait in the choose coroutine with this index. Does nothing when the content is in no
// sheet.
void closeSheetWith(QWidget* content, int index)
{
    if (auto* sheet = ModalBottomSheet::of(content))
        sheet->closeWith(index);
}

} // namespace

double unitCardPrice(const product::Product& product, const ProductUnit& unit)
{
    // A unit price of 0 or below counts as none. With a product price of 2.5 and a factor of 12, a
    // unit price of 28 shows 28, and a missing one shows 30.
    if (unit.price() && *unit.price() > 0)
        return *unit.price();
    return product.price() * unit.conversionFactor();
}

// The product and the units come by value so that the coroutine's frame holds them while the sheet
// is open; references could outlive the caller's objects.
QCoro::Task<std::optional<ProductUnit>> chooseUnit(QWidget* context, product::Product product, QList<ProductUnit> units)
{
    QList<ProductUnit> sorted = units;
    // Stable, so units with equal factors keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ProductUnit& a, const ProductUnit& b) {
        return a.conversionFactor() < b.conversionFactor();
    });
    QVBoxLayout* list = nullptr;
    QWidget* content = sheetFrame(sellText("sellSelectUnit"), product.name(), context, &list);
    content->setObjectName(QStringLiteral("unitSelectionSheet"));
    const QColor primary(AppColors::primary);
    for (int i = 0; i < sorted.size(); ++i) {
        const ProductUnit& unit = sorted[i];
        auto* price = new QLabel(CurrencyFormatter::format(unitCardPrice(product, unit)));
        price->setObjectName(QStringLiteral("unitPrice"));
        price->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(primary.name()));
        auto* card = choiceCard(list->parentWidget(), QStringLiteral("unitCard"), appIconBadge(AppIcon::Inventory, primary, 40),
                                unit.unitName(), sellText("sellFactor") + decimalText(unit.conversionFactor()), price);
        // The index counts in the sorted list, not in the list given. With content as the context
        // object, the connection ends when the content is deleted.
        QObject::connect(card, &QPushButton::clicked, content, [content, i] { closeSheetWith(content, i); });
        list->addWidget(card);
    }
    list->addStretch(1);
    const QVariant chosen = co_await showModalBottomSheet(context, content, {});
    // Must come before toInt, which turns an invalid variant into 0 and would choose the first
    // card after a dismissal.
    if (!chosen.isValid())
        co_return std::nullopt;
    const int index = chosen.toInt();
    if (index < 0 || index >= sorted.size())
        co_return std::nullopt;
    co_return sorted[index];
}

void showUnitSelectionSheet(QWidget* context, std::function<void(ProductUnit)> onSelected, product::Product product,
                            QList<ProductUnit> units)
{
    // The lambda captures nothing and takes everything as parameters: the closure is gone once
    // this statement ends, while parameters live on in the coroutine's frame. Dropping the
    // returned task does not stop the coroutine.
    [](QWidget* context, std::function<void(ProductUnit)> onSelected, product::Product product,
       QList<ProductUnit> units) -> QCoro::Task<> {
        auto task = chooseUnit(context, std::move(product), std::move(units));
        const std::optional<ProductUnit> unit = co_await std::move(task);
        if (unit && onSelected)
            onSelected(*unit);
    }(context, std::move(onSelected), std::move(product), std::move(units));
}

QCoro::Task<std::optional<product::SerialBatchInfo>> chooseSerialOrBatch(QWidget* context,
                                                                        QList<product::SerialBatchInfo> entries,
                                                                        product::Product product)
{
    const bool serial = product.hasSerialNumber();
    QVBoxLayout* list = nullptr;
    QWidget* content =
        sheetFrame(sellText(serial ? "sellSelectSerial" : "sellSelectBatch"), product.name(), context, &list);
    content->setObjectName(QStringLiteral("serialSelectionSheet"));
    const QColor primary(AppColors::primary);
    for (int i = 0; i < entries.size(); ++i) {
        const product::SerialBatchInfo& e = entries[i];
        // The entry's own fields decide, not the product's flag: without a serial number the batch
        // number is shown, and without either "-".
        const QString title = e.serialNumber() ? *e.serialNumber() : e.batchNumber() ? *e.batchNumber() : QStringLiteral("-");
        QString line;
        QLabel* badge = nullptr;
        if (!serial) {
            // The C locale keeps month names English in either language: 5 March 2025 gives "Exp:
            // 05 Mar 2025".
            if (e.expiryDate())
                line = sellText("sellExpiry") + QLocale::c().toString(e.expiryDate()->date(), QStringLiteral("dd MMM yyyy"));
            badge = new QLabel(decimalText(e.quantity()) + sellText("sellLeft"));
            badge->setObjectName(QStringLiteral("quantityBadge"));
            badge->setStyleSheet(QStringLiteral("background: #DCFCE7; color: %1; border-radius: 8px; padding: 3px 8px;"
                                                " font-weight: bold;")
                                     .arg(QColor(kGreen).name()));
        }
        // For a serial product the line is empty and the badge null, so the card shows only its
        // icon and title.
        auto* card = choiceCard(list->parentWidget(), QStringLiteral("serialCard"),
                                appIconBadge(serial ? AppIcon::Qr : AppIcon::Calendar, primary, 40), title, line, badge);
        QObject::connect(card, &QPushButton::clicked, content, [content, i] { closeSheetWith(content, i); });
        list->addWidget(card);
    }
    list->addStretch(1);
    const QVariant chosen = co_await showModalBottomSheet(context, content, {});
    if (!chosen.isValid())
        co_return std::nullopt;
    const int index = chosen.toInt();
    // The entries are not reordered, so the index counts in the list as given. With an empty list
    // no index passes, and the result is nullopt.
    if (index < 0 || index >= entries.size())
        co_return std::nullopt;
    co_return entries[index];
}

void showSerialSelectionSheet(QWidget* context, QList<product::SerialBatchInfo> entries,
                              std::function<void(product::SerialBatchInfo)> onSelected, product::Product product)
{
    // As in showUnitSelectionSheet, parameters instead of captures keep the callback alive until
    // the sheet closes.
    [](QWidget* context, QList<product::SerialBatchInfo> entries, std::function<void(product::SerialBatchInfo)> onSelected,
       product::Product product) -> QCoro::Task<> {
        auto task = chooseSerialOrBatch(context, std::move(entries), std::move(product));
        const std::optional<product::SerialBatchInfo> entry = co_await std::move(task);
        if (entry && onSelected)
            onSelected(*entry);
    }(context, std::move(entries), std::move(onSelected), std::move(product));
}
