#include "features/store/presentation/settings_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/navigator.h"
#include "core/widgets/responsive_layout.h"
#include "core/widgets/snack_bar.h"
#include "l10n/app_localizations.h"

namespace settings_ui {

namespace {
const L10nTable texts({
    {"settingsUiBack", "Back", "Kembali"},
});

QString hex(QRgb rgb)
{
    return QColor(rgb).name();
}
void drawIcon(QPainter& p, SettingsIcon icon)
{
    switch (icon) {
    case SettingsIcon::Back:
        p.drawLine(QPointF(20, 12), QPointF(4, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(4, 12), QPointF(11, 19)}));
        break;
    case SettingsIcon::Pencil: {
        QPainterPath path;
        path.moveTo(4, 20);
        path.lineTo(5, 15.5);
        path.lineTo(15.5, 5);
        path.lineTo(19, 8.5);
        path.lineTo(8.5, 19);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
        break;
    }
    case SettingsIcon::Table:
        p.drawRoundedRect(QRectF(3, 7, 18, 4), 1, 1);
        p.drawLine(QPointF(6, 11), QPointF(6, 20));
        p.drawLine(QPointF(18, 11), QPointF(18, 20));
        p.drawLine(QPointF(12, 3), QPointF(12, 7));
        break;
    case SettingsIcon::Pin: {
        QPainterPath path;
        path.moveTo(12, 21.5);
        path.cubicTo(6, 15, 5, 12, 5, 9.5);
        path.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
        path.cubicTo(19, 12, 18, 15, 12, 21.5);
        p.drawPath(path);
        p.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
        break;
    }
    case SettingsIcon::Phone: {
        QPainterPath path;
        path.moveTo(6, 3.5);
        path.lineTo(9.5, 3.5);
        path.lineTo(11, 8);
        path.lineTo(8.5, 10);
        path.cubicTo(9.5, 12.5, 11.5, 14.5, 14, 15.5);
        path.lineTo(16, 13);
        path.lineTo(20.5, 14.5);
        path.lineTo(20.5, 18);
        path.cubicTo(20.5, 19.5, 19.5, 20.5, 18, 20.5);
        path.cubicTo(10, 20, 4, 14, 3.5, 6);
        path.cubicTo(3.5, 4.5, 4.5, 3.5, 6, 3.5);
        p.drawPath(path);
        break;
    }
    case SettingsIcon::WifiOff:
        p.drawArc(QRectF(2, 5, 20, 20), 40 * 16, 100 * 16);
        p.drawArc(QRectF(6, 9, 12, 12), 40 * 16, 100 * 16);
        p.drawEllipse(QPointF(12, 18.5), 1, 1);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case SettingsIcon::Plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case SettingsIcon::Map:
        p.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(9, 4), QPointF(15, 6), QPointF(21, 4), QPointF(21, 18),
                                 QPointF(15, 20), QPointF(9, 18), QPointF(3, 20)}));
        p.drawLine(QPointF(9, 4), QPointF(9, 18));
        p.drawLine(QPointF(15, 6), QPointF(15, 20));
        break;
    case SettingsIcon::Check:
        p.drawPolyline(QPolygonF({QPointF(4.5, 12.5), QPointF(9.5, 17.5), QPointF(19.5, 6.5)}));
        break;
    case SettingsIcon::Store:
        p.drawLine(QPointF(4, 10), QPointF(4, 20));
        p.drawLine(QPointF(20, 10), QPointF(20, 20));
        p.drawLine(QPointF(3, 20), QPointF(21, 20));
        p.drawPolyline(QPolygonF({QPointF(2.5, 9), QPointF(5, 4), QPointF(19, 4), QPointF(21.5, 9), QPointF(2.5, 9)}));
        p.drawRect(QRectF(9.5, 14, 5, 6));
        break;
    case SettingsIcon::Warning: {
        p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(22, 20.5), QPointF(2, 20.5)}));
        p.drawLine(QPointF(12, 9), QPointF(12, 14));
        p.drawEllipse(QPointF(12, 17.3), 0.6, 0.6);
        break;
    }
    case SettingsIcon::Info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.drawEllipse(QPointF(12, 7.7), 0.6, 0.6);
        break;
    case SettingsIcon::Camera:
        p.drawRoundedRect(QRectF(2.5, 7, 19, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(9.5, 4.5), QPointF(14.5, 4.5), QPointF(16, 7)}));
        p.drawEllipse(QPointF(12, 13.5), 3.5, 3.5);
        break;
    case SettingsIcon::Clock:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case SettingsIcon::Shield: {
        QPainterPath s;
        s.moveTo(12, 2.5);
        s.lineTo(20, 5.5);
        s.lineTo(20, 11);
        s.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
        s.cubicTo(7.5, 19.5, 4, 16, 4, 11);
        s.lineTo(4, 5.5);
        s.closeSubpath();
        p.drawPath(s);
        p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
        break;
    }
    }
}

} // namespace

QPixmap settingsPixmap(SettingsIcon icon, const QColor& color, int size)
{
    const qreal dpr = 2.0;
    QPixmap pixmap(int(size * dpr), int(size * dpr));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    drawIcon(p, icon);
    return pixmap;
}

QIcon settingsIcon(SettingsIcon icon, const QColor& color, int size)
{
    QIcon out(settingsPixmap(icon, color, size));
    out.addPixmap(settingsPixmap(icon, QColor(AppColors::hint), size), QIcon::Disabled);
    return out;
}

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
    bar.backButton->setIcon(settingsIcon(SettingsIcon::Back, QColor(AppColors::textPrimary)));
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
                      .arg(hex(AppColors::border)));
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
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(hex(AppColors::textSecondary)));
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
                           .arg(hex(AppColors::textPrimary)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    auto* headingRow = new QHBoxLayout();
    headingRow->setSpacing(8);
    auto* symbol = new QLabel(box);
    symbol->setPixmap(settingsPixmap(SettingsIcon::Info, QColor(AppColors::primaryDark), 18));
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
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(hex(AppColors::border)));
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
