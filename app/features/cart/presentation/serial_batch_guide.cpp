/*
 * Shows a modal bottom sheet that explains serial and batch tracking in four steps. The sheet's
 * shared header stays on top, and the steps scroll below it. Each step is a row with a badge on a
 * narrow rail at the left and a title and text at the right. The rows are stacked without gaps, so
 * the rail reads as one line joining the badges. The returned task finishes after the awaited
 * sheet call does.
 */
#include "features/cart/presentation/serial_batch_guide.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "features/cart/presentation/selling/selling_texts.h"
#include "features/cart/presentation/selling/sheet_parts.h"

namespace {

// The thin grey line from one step's badge down to the next.
class StepLine : public QWidget {
public:
    // As wide as the 40 px badge, so both share one centre: the 2 px line covers x 19 and 20.
    explicit StepLine(QWidget* parent) : QWidget(parent) { setFixedWidth(40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(width() / 2 - 1, 0, 2, height()), QColor(AppColors::border));
    }
};

QWidget* buildStep(QWidget* parent, AppIcon icon, QColor color, const char* titleKey, const char* textKey, bool last)
{
    auto* step = new QWidget(parent);
    step->setObjectName(QStringLiteral("guideStep"));
    auto* row = new QHBoxLayout(step);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* rail = new QVBoxLayout();
    rail->setSpacing(0);
    auto* badge = new QLabel(step);
    badge->setPixmap(appIconBadge(icon, color, 40));
    rail->addWidget(badge, 0, Qt::AlignHCenter);
    // The line takes the height the badge leaves in the row; after the last step a stretch keeps
    // the badge at the top.
    if (!last)
        rail->addWidget(new StepLine(step), 1);
    else
        rail->addStretch(1);
    row->addLayout(rail);
    auto* texts = new QVBoxLayout();
    // The gap between steps lies inside the row, as 18 px under the text, so the line crosses it.
    // Spacing between the rows would cut the line.
    texts->setContentsMargins(0, 6, 0, last ? 0 : 18);
    texts->setSpacing(4);
    auto* title = new QLabel(sellText(titleKey), step);
    title->setObjectName(QStringLiteral("guideStepTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    texts->addWidget(title);
    auto* text = new QLabel(sellText(textKey), step);
    text->setObjectName(QStringLiteral("guideStepText"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QColor(AppColors::textSecondary).name()));
    texts->addWidget(text);
    row->addLayout(texts, 1);
    return step;
}

} // namespace

QCoro::Task<> showSerialBatchGuide(QWidget* context)
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("serialBatchGuide"));
    content->setAccessibleName(sellText("sellGuideTitle"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addSheetHeader(column, content, sellText("sellGuideTitle"));
    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* host = new QWidget();
    auto* steps = new QVBoxLayout(host);
    steps->setContentsMargins(20, 16, 20, 20);
    steps->setSpacing(0);
    steps->addWidget(buildStep(host, AppIcon::Settings, QColor(0x25, 0x63, 0xEB), "sellGuide1Title", "sellGuide1Text", false));
    steps->addWidget(buildStep(host, AppIcon::Inventory, QColor(0xEA, 0x58, 0x0C), "sellGuide2Title", "sellGuide2Text", false));
    steps->addWidget(buildStep(host, AppIcon::Cart, QColor(AppColors::primary), "sellGuide3Title", "sellGuide3Text", false));
    steps->addWidget(buildStep(host, AppIcon::WifiOff, QColor(0x7C, 0x3A, 0xED), "sellGuide4Title", "sellGuide4Text", true));
    // The scroll area takes ownership of the host, which has its layout and steps by now.
    scroll->setWidget(host);
    // Measured once the steps are in: a hint of 300 gives a minimum of 300, one of 600 gives 420
    // and the rest can scroll.
    scroll->setMinimumHeight(std::min(420, host->sizeHint().height()));
    column->addWidget(scroll, 1);
    co_await showModalBottomSheet(context, content, {});
}
