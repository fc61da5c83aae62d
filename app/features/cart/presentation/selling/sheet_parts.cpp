/*
 * Supplies the top of a selling sheet and the number format its cards use. addSheetHeader appends
 * to the column it is given, so it must run before the sheet's body is added. The close button
 * looks for the sheet only when clicked, because the header is built before the content is put in
 * a sheet.
 */
#include "features/cart/presentation/selling/sheet_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "features/cart/presentation/selling/selling_texts.h"

void addSheetHeader(QVBoxLayout* column, QWidget* sheetContent, const QString& title, const QString& subtitle)
{
    column->addWidget(new StandardSheetHandle(sheetContent));
    auto* header = new QHBoxLayout();
    header->setContentsMargins(20, 0, 12, 8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* heading = new QLabel(title, sheetContent);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    QFont hf = heading->font();
    hf.setPixelSize(18);
    hf.setBold(true);
    heading->setFont(hf);
    texts->addWidget(heading);
    if (!subtitle.isEmpty()) {
        // The product's name: a long one is cut with "…" (whole in its tooltip), not at the edge.
        auto* sub = new ElidedLabel(sheetContent);
        sub->setFullText(subtitle);
        sub->setToolTip(subtitle);
        sub->setObjectName(QStringLiteral("sheetSubtitle"));
        sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QColor(AppColors::textSecondary).name()));
        texts->addWidget(sub);
    }
    // The stretch gives the texts all spare width and keeps the close button at the right edge.
    header->addLayout(texts, 1);
    auto* close = new QToolButton(sheetContent);
    close->setObjectName(QStringLiteral("sheetCloseButton"));
    close->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textSecondary)));
    close->setAccessibleName(sellText("sellClose"));
    close->setToolTip(sellText("sellClose"));
    close->setAutoRaise(true);
    QObject::connect(close, &QToolButton::clicked, sheetContent, [sheetContent] {
        // dismiss carries no index, so a waiting choose coroutine resolves to nothing.
        if (auto* sheet = ModalBottomSheet::of(sheetContent))
            sheet->dismiss();
    });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    auto* line = new QFrame(sheetContent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::border).name()));
    column->addWidget(line);
}

QString decimalText(double value)
{
    // Whole numbers get one decimal: 12 gives "12.0". Others keep up to 15 significant digits
    // without padding: 0.25 gives "0.25". Infinity, NaN and whole numbers from 1e15 up also take
    // the second form, so 1e15 gives "1e+15" and not a long row of digits.
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 15);
}
