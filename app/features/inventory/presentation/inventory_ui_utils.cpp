/*
 * Builds and paints the small widgets that the stock screens share: the status pill, the tappable
 * card, the section heading, the sheet handle, the close button and the choice chip. Pill, card
 * and handle paint their own shapes, while the button and the chip are stock Qt buttons styled by
 * style sheets. In the card, mouse and keyboard handlers both end in tap(), and the presence of a
 * tap action decides whether it takes focus, shades or reacts. Child widgets belong to their Qt
 * parent, including content and trailing widgets handed in.
 */
#include "features/inventory/presentation/inventory_ui_utils.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "features/inventory/presentation/inventory_texts.h"

namespace {

// The colour comes in by value, so the caller's own stays opaque. Alpha runs from 0 to 1; 0.1 is
// about 26 of 255.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// ---- StatusPill

StatusPill::StatusPill(const QString& label, const QColor& color, AppIcon icon, QWidget* parent)
    : QFrame(parent), m_label(label), m_color(color)
{
    build(appIcon(icon, color, 12));
}

StatusPill::StatusPill(const QString& label, const QColor& color, const QIcon& icon, QWidget* parent)
    : QFrame(parent), m_label(label), m_color(color)
{
    build(icon);
}

// Shared by both constructors, which differ only in where the icon comes from. It reads m_label
// and m_color, so they must be set before the call, as the initializer lists do.
void StatusPill::build(const QIcon& icon)
{
    setObjectName(QStringLiteral("StatusPill"));
    // Maximum keeps a layout from stretching the pill wider than its text needs.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    auto* glyph = new QLabel(this);
    glyph->setObjectName(QStringLiteral("statusPillIcon"));
    glyph->setPixmap(icon.pixmap(12, 12));
    glyph->setFixedSize(12, 12);
    row->addWidget(glyph);
    m_text = new QLabel(text(), this);
    m_text->setObjectName(QStringLiteral("statusPillText"));
    QFont f = m_text->font();
    f.setPixelSize(10);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_text->setFont(f);
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, m_color);
    m_text->setPalette(pal);
    row->addWidget(m_text);
    // Assistive tools get the label as it was passed in, not the upper-case form on screen.
    setAccessibleName(m_label);
}

QString StatusPill::text() const
{
    return m_label.toUpper();
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(m_color, 0.2), 1));
    p.setBrush(withAlpha(m_color, 0.1));
    // Moving in by half a pixel centres the 1 px edge on whole pixels, so it is neither blurred
    // nor cut off at the border.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Capping the radius at half the height gives round ends: a pill 22 px high has a rectangle of
    // 21 and so a radius of 10.5.
    const qreal radius = qMin<qreal>(20, r.height() / 2);
    p.drawRoundedRect(r, radius, radius);
}

// ---- InventoryCard

InventoryCard::InventoryCard(QWidget* content, QMargins padding, std::function<void()> onTap,
                             std::optional<QColor> background, QWidget* parent)
    : QFrame(parent), m_content(content), m_background(background.value_or(QColor(Qt::white)))
{
    setObjectName(QStringLiteral("InventoryCard"));
    setAttribute(Qt::WA_Hover);
    auto* layout = new QVBoxLayout(this);
    // The shadow strip is added to the bottom padding so that the content stays evenly placed
    // inside the visible card: a padding of 16 gives a bottom margin of 21.
    layout->setContentsMargins(padding.left(), padding.top(), padding.right(), padding.bottom() + kShadowSpace);
    layout->setSpacing(0);
    if (m_content) {
        // The card takes ownership of the content, which is deleted with it. A null content leaves
        // an empty card.
        m_content->setParent(this);
        layout->addWidget(m_content);
    }
    setOnTap(std::move(onTap));
}

InventoryCard::InventoryCard(QWidget* content, int padding, std::function<void()> onTap,
                             std::optional<QColor> background, QWidget* parent)
    : InventoryCard(content, QMargins(padding, padding, padding, padding), std::move(onTap), background, parent)
{
}

// Focus policy and cursor follow the action, so passing an empty function turns a button back into
// a plain card. The constructor goes through here too.
void InventoryCard::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void InventoryCard::tap()
{
    if (!m_onTap)
        return;
    // Directly connected receivers run before the action does. A card without an action emits
    // nothing.
    Q_EMIT tapped();
    // The action may close the card's screen; take a copy first.
    auto action = m_onTap;
    // Running the copy also keeps the function alive if the action replaces itself through
    // setOnTap.
    action();
}

void InventoryCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(1, 0.5, -1, -kShadowSpace);
    // A faint shadow, 4 px down, softened over a few rings.
    p.setPen(Qt::NoPen);
    // The rings go from wide and faint to narrow and stronger: spread 3 with alpha 3 first, spread
    // 0 with alpha 6 last. They overlap, so the shadow is darkest near the card and fades
    // outwards.
    for (int i = 0; i < 4; ++i) {
        p.setBrush(QColor(0, 0, 0, 3 + i));
        const qreal spread = 3.0 - i;
        p.drawRoundedRect(card.translated(0, 4).adjusted(-spread / 2, 0, spread / 2, spread / 2), kRadius, kRadius);
    }
    // Pressed is tested before hovered because a pressed card is usually hovered as well. On
    // white, 108 gives a grey of about 236 and 103 one of about 247.
    QColor fill = m_background;
    if (m_onTap && m_pressed)
        fill = fill.darker(108);
    else if (m_onTap && m_hovered)
        fill = fill.darker(103);
    const bool focused = m_onTap && hasFocus();
    p.setPen(QPen(focused ? QColor::fromRgba(AppColors::primary) : QColor::fromRgba(InventoryColors::lightGrey),
                  focused ? 2 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(card, kRadius, kRadius);
}

void InventoryCard::mousePressEvent(QMouseEvent* event)
{
    if (m_onTap && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void InventoryCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_onTap && event->button() == Qt::LeftButton && m_pressed) {
        // Cleared before tap(), because the action may destroy the card; no member is touched
        // after that call.
        m_pressed = false;
        update();
        event->accept();
        // Letting go outside the card cancels the click.
        if (rect().contains(event->position().toPoint()))
            tap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void InventoryCard::keyPressEvent(QKeyEvent* event)
{
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        event->accept();
        tap();
        return;
    }
    QFrame::keyPressEvent(event);
}

void InventoryCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void InventoryCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    // Dropping the pressed state abandons a started click: a later release finds it false and goes
    // to the base class.
    m_pressed = false;
    update();
    QFrame::leaveEvent(event);
}

// ---- SectionHeader

SectionHeader::SectionHeader(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_trailing(trailing)
{
    setObjectName(QStringLiteral("SectionHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("sectionHeaderTitle"));
    m_title->setWordWrap(true);
    QFont tf = m_title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    m_title->setFont(tf);
    m_title->setAccessibleName(title);
    texts->addWidget(m_title);
    // Without a subtitle no label is made, so subtitleLabel() stays null and the title takes no
    // extra spacing.
    if (!subtitle.isEmpty()) {
        m_subtitle = new QLabel(subtitle, this);
        m_subtitle->setObjectName(QStringLiteral("sectionHeaderSubtitle"));
        m_subtitle->setWordWrap(true);
        QFont sf = m_subtitle->font();
        sf.setPixelSize(12);
        m_subtitle->setFont(sf);
        QPalette pal = m_subtitle->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(InventoryColors::midGrey));
        m_subtitle->setPalette(pal);
        texts->addWidget(m_subtitle);
    }
    // The stretch of 1 gives the texts all spare width, which pushes the trailing widget to the
    // far end.
    row->addLayout(texts, 1);
    if (m_trailing) {
        m_trailing->setParent(this);
        row->addWidget(m_trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
}

// ---- StandardSheetHandle

StandardSheetHandle::StandardSheetHandle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("standardSheetHandle"));
    setFixedHeight(12 + 4 + 12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize StandardSheetHandle::sizeHint() const
{
    return QSize(40, 12 + 4 + 12);
}

QRect StandardSheetHandle::barRect() const
{
    // Centred on the current width: at 400 px the bar starts at x = 180. The 12 px above it
    // matches the fixed height of 28.
    return QRect((width() - 40) / 2, 12, 40, 4);
}

void StandardSheetHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD1, 0xD5, 0xDB));
    p.drawRoundedRect(QRectF(barRect()), 2, 2);
}

// The parent owns the button. Nothing is connected here, so the caller has to link clicked to
// closing its sheet.
QToolButton* makeSheetCloseButton(QWidget* parent, const QString& accessibleName)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("sheetCloseButton"));
    const QString name = accessibleName.isEmpty() ? inventoryText("invClose") : accessibleName;
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setIcon(appIcon(AppIcon::Close, QColor::fromRgba(InventoryColors::midGrey), 16));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(32, 32);
    button->setCursor(Qt::PointingHandCursor);
    // The rules select by object name, so renaming the button means changing them as well.
    button->setStyleSheet(QStringLiteral("QToolButton#sheetCloseButton { background: #F3F4F6; border: none; "
                                         "border-radius: 8px; }"
                                         "QToolButton#sheetCloseButton:hover { background: #E5E7EB; }"
                                         "QToolButton#sheetCloseButton:focus { border: 2px solid %1; }")
                              .arg(AppTheme::colorName(AppColors::primary)));
    return button;
}

// A choice chip: bold primary label on a 10 % primary tint with a check mark when chosen, a
// medium dark grey label on white otherwise.
QPushButton* makeInventoryChip(const QString& label, const QString& objectName, QWidget* parent, int radius, int pixelSize)
{
    auto* chip = new QPushButton(label, parent);
    chip->setObjectName(objectName);
    chip->setCheckable(true);
    // Chips do not switch each other off; a caller that wants a single choice must uncheck the
    // others itself.
    chip->setAutoExclusive(false);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setAccessibleName(label);
    const QString primary = AppTheme::colorName(AppColors::primary);
    // The checked tint is written out as numbers, with 26 of 255 for 10 %, so it does not follow a
    // change of the primary colour. The focus rule stands last so that its 2 px border wins over
    // the checked one.
    chip->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; border-radius: %4px;"
                                       " padding: 6px 12px; }"
                                       "QPushButton:checked { background: rgba(43, 179, 144, 26); color: %3;"
                                       " border: 1px solid %3; }"
                                       "QPushButton:focus { border: 2px solid %3; }")
                            .arg(AppTheme::colorName(InventoryColors::darkGrey), AppTheme::colorName(InventoryColors::lightGrey),
                                 primary, QString::number(radius)));
    // Bold with a check mark when chosen; set on the widget so its size follows.
    QObject::connect(chip, &QPushButton::toggled, chip, [chip](bool on) {
        // Runs only when the state changes, also through setChecked, which is why the unchecked
        // look is set separately below.
        chip->setIcon(on ? appIcon(AppIcon::Check, QColor::fromRgba(AppColors::primary), 14) : QIcon());
        QFont f = chip->font();
        f.setWeight(on ? QFont::Bold : QFont::Medium);
        chip->setFont(f);
        chip->updateGeometry();
    });
    // The starting font for an unchecked chip. The handler above begins from the chip's own font,
    // so the pixel size set here survives each toggle.
    QFont f = chip->font();
    f.setWeight(QFont::Medium);
    f.setPixelSize(pixelSize);
    chip->setFont(f);
    return chip;
}
