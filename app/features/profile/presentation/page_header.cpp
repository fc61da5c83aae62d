/*
 * Builds the bar at the top of a page: back arrow, title, and a row the caller can fill with its
 * own actions. The returned struct only points at the parts, which belong to the page's widget
 * tree. The bar is made a child of the page but not put into a layout, so the caller has to place
 * it.
 */
#include "features/profile/presentation/page_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include "core/theme/app_theme.h"
#include "core/widgets/navigator.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable pageHeaderTexts({
    {"page_header_back", "Back", "Kembali"},
});

} // namespace

PageHeader buildPageHeader(QWidget* page, const QString& title, bool centredTitle, std::function<void()> onBack)
{
    PageHeader header;
    header.bar = new QWidget(page);
    header.bar->setObjectName(QStringLiteral("pageHeader"));
    header.bar->setAttribute(Qt::WA_StyledBackground);
    header.bar->setStyleSheet(QStringLiteral("#pageHeader { background: white; border-bottom: 1px solid %1; }")
                                  .arg(QColor::fromRgba(AppColors::border).name()));
    auto* layout = new QHBoxLayout(header.bar);
    layout->setContentsMargins(8, 6, 12, 6);
    layout->setSpacing(8);

    header.backButton = new QToolButton(header.bar);
    header.backButton->setObjectName(QStringLiteral("backButton"));
    header.backButton->setText(QStringLiteral("\u2190"));
    const QString back = AppLocalizations::current().text("page_header_back");
    header.backButton->setAccessibleName(back);
    header.backButton->setToolTip(back);
    header.backButton->setAutoRaise(true);
    header.backButton->setStyleSheet(QStringLiteral("QToolButton { font-size: 20px; padding: 2px 8px; }"));
    QPointer<QWidget> guard(page);
    // The callback is copied into the handler because it is used long after this function returns.
    // With the page as context, the connection ends when the page is destroyed.
    QObject::connect(header.backButton, &QToolButton::clicked, page, [guard, onBack] {
        // A given callback replaces the default completely; the navigator is popped only when
        // there is none.
        if (onBack) {
            onBack();
            return;
        }
        if (!guard)
            return;
        if (Navigator* navigator = Navigator::of(guard))
            navigator->pop();
    });

    auto* label = new QLabel(title, header.bar);
    label->setObjectName(QStringLiteral("pageTitle"));
    label->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600; color: %1;")
                             .arg(QColor::fromRgba(AppColors::textPrimary).name()));
    label->setAccessibleName(title);

    header.actions = new QHBoxLayout;
    header.actions->setSpacing(4);
    layout->addWidget(header.backButton);
    // A centred title takes all the spare width itself. Otherwise the stretch behind it takes that
    // width and pushes the actions to the right edge.
    if (centredTitle) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label, 1);
    } else {
        layout->addWidget(label);
        layout->addStretch(1);
    }
    layout->addLayout(header.actions);
    if (centredTitle) {
        // Balance the back arrow so the title sits in the middle.
        auto* spacer = new QWidget(header.bar);
        // The size hint is used because the button has no final width before the layout has run.
        // An arrow hinted at 36 px gets 36 px on the other side.
        spacer->setFixedWidth(header.backButton->sizeHint().width());
        layout->addWidget(spacer);
    }
    page->setAccessibleName(title);
    return header;
}
