#include "features/store/presentation/settings_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/navigator.h"
#include "core/widgets/responsive_layout.h"
#include "core/widgets/snack_bar.h"
#include "l10n/app_localizations.h"

namespace settings_ui {

namespace {
const L10nTable settingsWidgetTexts({
    {"settingsUiBack", "Back", "Kembali"},
});


} // namespace

PageBar buildPageBar(QWidget* page, const QString& title)
{
    PageBar bar;
    bar.bar = new QWidget(page);
    bar.bar->setObjectName(QStringLiteral("AppBar"));
    bar.bar->setAttribute(Qt::WA_StyledBackground, true);
    auto* row = new QHBoxLayout(bar.bar);
    row->setContentsMargins(8, 8, 12, 8);
    row->setSpacing(8);

    bar.backButton = new QToolButton(bar.bar);
    bar.backButton->setObjectName(QStringLiteral("backButton"));
    bar.backButton->setIcon(appIcon(AppIcon::Back, QColor(AppColors::textPrimary)));
    bar.backButton->setIconSize(QSize(22, 22));
    bar.backButton->setAutoRaise(true);
    const QString back = AppLocalizations::current().text("settingsUiBack");
    bar.backButton->setToolTip(back);
    bar.backButton->setAccessibleName(back);
    QObject::connect(bar.backButton, &QToolButton::clicked, page, [page] {
        if (auto* nav = Navigator::of(page); nav && nav->top() == page)
            nav->pop();
    });
    row->addWidget(bar.backButton);

    bar.title = new QLabel(title, bar.bar);
    bar.title->setObjectName(QStringLiteral("pageTitle"));
    QFont f = bar.title->font();
    f.setPixelSize(20);
    f.setWeight(QFont::DemiBold);
    bar.title->setFont(f);
    bar.title->setAccessibleName(title);
    row->addWidget(bar.title, 1);

    bar.actions = new QHBoxLayout();
    bar.actions->setSpacing(4);
    row->addLayout(bar.actions);
    return bar;
}

Card::Card(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#settingsCard { background: #FFFFFF; border: 1px solid %1; border-radius: 12px; }")
                      .arg(AppTheme::colorName(AppColors::border)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(4);
    m_title = new QLabel(title, this);
    QFont f = m_title->font();
    f.setPixelSize(17);
    f.setBold(true);
    m_title->setFont(f);
    column->addWidget(m_title);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    m_subtitle->setVisible(!subtitle.isEmpty());
    column->addWidget(m_subtitle);
    column->addSpacing(12);
    m_content = new QVBoxLayout();
    m_content->setSpacing(12);
    column->addLayout(m_content);
    setAccessibleName(title);
}

QFrame* makeInfoBox(const QString& title, const QStringList& lines, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("infoBox"));
    // Styled by property, so callers may rename the box.
    box->setProperty("infoBox", true);
    box->setStyleSheet(QStringLiteral("QFrame[infoBox=\"true\"] { background: #EEF8F4; border: 1px solid #BFE6D8; "
                                      "border-radius: 8px; } QLabel { background: transparent; color: %1; }")
                           .arg(AppTheme::colorName(AppColors::textPrimary)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    auto* headingRow = new QHBoxLayout();
    headingRow->setSpacing(8);
    auto* symbol = new QLabel(box);
    symbol->setPixmap(appIconPixmap(AppIcon::Info, QColor(AppColors::primaryDark), 18));
    headingRow->addWidget(symbol);
    auto* heading = new QLabel(title, box);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    headingRow->addWidget(heading, 1);
    column->addLayout(headingRow);
    for (const QString& line : lines) {
        auto* label = new QLabel(QStringLiteral("• ") + line, box);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    box->setAccessibleName(title);
    return box;
}

QFrame* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppTheme::colorName(AppColors::border)));
    return line;
}

CentredColumn::CentredColumn(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), m_child(child), m_maxWidth(maxWidth)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(child, 1);
}

void CentredColumn::resizeEvent(QResizeEvent* event)
{
    const int width = event->size().width();
    const int side = width >= ResponsiveLayout::desktopBreakpoint && width > m_maxWidth ? (width - m_maxWidth) / 2 : 0;
    layout()->setContentsMargins(side, 0, side, 0);
    QWidget::resizeEvent(event);
}

void showMessage(const QWidget* page, const QString& text, bool error)
{
    if (auto* messenger = ScaffoldMessenger::of(page))
        messenger->showSnackBar(text, error ? SnackBarKind::Error : SnackBarKind::Info);
}

} // namespace settings_ui
