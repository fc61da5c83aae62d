/*
 * Builds the shared pieces of the sign-in screens: the page with its two arrangements, gate pages,
 * buttons, a success dialog, and helpers for text, cards and links. AuthPage holds a single form
 * widget and gives ResponsiveLayout one builder per arrangement. Each builder leaves an empty slot
 * layout behind, and placeForm moves the form into the slot of the arrangement shown. The card's
 * entrance and the spinner run on appClock() timers, whose handles double as the "running" flag
 * and are cancelled before their owner goes away. Scrolling content is made without a parent and
 * handed to makeScroll, which passes it to the scroll area.
 */
#include "features/auth/presentation/auth_widgets.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QGraphicsOpacityEffect>

#include <algorithm>

#include "config/env.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/navigator.h"
#include "core/widgets/responsive_layout.h"
#include "core/widgets/wrapping_label.h"
#include "features/auth/services/url_launcher.h"
#include "l10n/app_localizations.h"

namespace auth {

namespace {

// The spaces at the ends of the consent pieces matter: makeConsentRow joins the pieces with
// nothing in between.
const L10nTable widgetTexts({
    {"authShowPassword", "Show password", "Tampilkan password"},
    {"authHidePassword", "Hide password", "Sembunyikan password"},
    {"authIAgreeTo", "I agree to the ", "Saya menyetujui "},
    {"authTermsConditions", "Terms & Conditions", "Syarat & Ketentuan"},
    {"authAnd", " and ", " serta "},
    {"authPrivacyPolicy", "Privacy Policy", "Kebijakan Privasi"},
});

// The top byte is read as alpha, so a colour has to be written as 0xFF2BB390; 0x2BB390 would come
// out fully transparent.
QColor rgb(QRgb value)
{
    return QColor::fromRgba(value);
}

// The narrow layout: the gradient band with its texts, and the card that rises over it.
class MobileAuthView : public QWidget {
public:
    explicit MobileAuthView(QWidget* parent) : QWidget(parent) {}
    // Band and card are built as children of this view, in place: a styled tree moved to a new
    // parent afterwards is polished a second time.
    void setParts(QWidget* band, QFrame* card)
    {
        // Only stores the pointers and moves nothing. The geometry follows with the next setLift()
        // or resize, and until then relayout() returns early.
        m_band = band;
        m_card = card;
    }
    // The value is added to the card's y, so a positive lift pushes the card down: 50 at the start
    // of the entrance, 0 at rest.
    void setLift(double lift)
    {
        m_lift = lift;
        relayout();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), rgb(AppColors::scaffoldBackground));
        // The gradient reaches lower than the text band of relayout(), which ends at 35% of the
        // height. In a view 800 high the card starts at 280 and the gradient runs on to 360,
        // behind the card's top.
        const qreal bandHeight = height() * 0.45;
        QPainterPath band;
        const qreal r = 32;
        // Runs clockwise from the top left. The top corners stay square; each bottom corner is a
        // curve with its control point in the corner itself.
        band.moveTo(0, 0);
        band.lineTo(width(), 0);
        band.lineTo(width(), bandHeight - r);
        band.quadTo(width(), bandHeight, width() - r, bandHeight);
        band.lineTo(r, bandHeight);
        band.quadTo(0, bandHeight, 0, bandHeight - r);
        band.closeSubpath();
        QLinearGradient gradient(0, 0, width(), bandHeight);
        gradient.setColorAt(0, rgb(0xFF2BB390));
        gradient.setColorAt(1, rgb(0xFF239C7D));
        p.fillPath(band, gradient);
        // A soft shadow under the raised card.
        if (m_card && m_card->isVisible()) {
            const QRectF card = m_card->geometry();
            // Six nearly transparent rectangles are stacked, each one pixel larger all round, so
            // the overlap is darkest next to the card. The shift of 3 makes the shadow fall
            // downwards: the largest reaches 3 above the card, 6 to the sides and 9 below. The
            // radius starts from the card's own 24 and grows with each step.
            for (int i = 1; i <= 6; ++i) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, 6));
                p.drawRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), 24 + i, 24 + i);
            }
        }
    }

private:
    void relayout()
    {
        // A resize or a lift can come before setParts().
        if (!m_band || !m_card)
            return;
        const int w = width();
        const int h = height();
        const int top = int(h * 0.35);
        m_band->setGeometry(0, 0, w, top);
        // Leaves 16 on each side up to a width of 480. A view 400 wide gives a card of 368 at x
        // 16; one 1000 wide gives 480 at x 260.
        const int cardWidth = std::min(w - 32, 480);
        const int y = top + int(m_lift);
        // The bottom edge stays 16 above the view's end while the top moves, so the card grows as
        // it rises. With a height of 800, a lift of 50 gives y 330 and height 454, and a lift of 0
        // gives y 280 and height 504. The lower bound of 0 covers views too short for any card.
        m_card->setGeometry((w - cardWidth) / 2, y, cardWidth, std::max(0, h - y - 16));
        // The shadow is painted by this view from the card's geometry, so moving the card calls
        // for a repaint here as well.
        update();
    }

    QWidget* m_band = nullptr;
    QFrame* m_card = nullptr;
    double m_lift = 0;
};

// The flat or gradient brand panel of the wide layout.
class BrandPanel : public QWidget {
public:
    BrandPanel(bool gradient, QWidget* parent) : QWidget(parent), m_gradient(gradient) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_gradient) {
            QLinearGradient g(0, 0, width(), height());
            g.setColorAt(0, rgb(0xFF2BB390));
            g.setColorAt(1, rgb(0xFF239C7D));
            p.fillRect(rect(), g);
        } else {
            p.fillRect(rect(), rgb(AppColors::primary));
        }
    }

private:
    bool m_gradient;
};

// An icon centred on a filled disc. An invalid fill colour leaves the disc out and draws the bare
// icon, which GatePage uses when it has no tint.
class IconCircle : public QWidget {
public:
    IconCircle(AppIcon icon, QColor iconColor, QColor fill, int diameter, int iconSize, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_iconColor(iconColor), m_fill(fill), m_iconSize(iconSize)
    {
        setFixedSize(diameter, diameter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_fill.isValid()) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_fill);
            p.drawEllipse(rect());
        }
        const QPixmap pm = appIconPixmap(m_icon, m_iconColor, m_iconSize);
        p.drawPixmap((width() - m_iconSize) / 2, (height() - m_iconSize) / 2, pm);
    }

private:
    AppIcon m_icon;
    QColor m_iconColor;
    QColor m_fill;
    int m_iconSize;
};

// The scroll area takes ownership of the content, so callers create the content without a parent.
QScrollArea* makeScroll(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so its labels wrap to it instead of needing the
    // horizontal bar that is switched off below. It also fills the viewport's height, which lets
    // stretches inside it centre a short form.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area sizes its content itself; without this, setWidget() measures every label of the
    // form at its natural size first, which is most of this screen's start-up time.
    content->setAttribute(Qt::WA_Resized);
    scroll->setWidget(content);
    // On the bar alone: a sheet on the area would restyle (and re-polish) every widget of the form.
    scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 6px 3px 6px 0; }"
        "QScrollBar::handle:vertical { background: #D1D5DB; border-radius: 3px; min-height: 32px; }"
        "QScrollBar::handle:vertical:hover { background: #9CA3AF; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // setWidget() turns background filling on for the content, so it can be turned off only after
    // that call. The card or panel behind then shows through.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// ---- ClockAnimation

ClockAnimation::ClockAnimation(QObject* parent) : QObject(parent) {}

// The periodic callback uses this object, so the timer must not outlive it.
ClockAnimation::~ClockAnimation()
{
    if (m_timer)
        m_timer->cancel();
}

// Starting again replaces a run in progress. The old callback is dropped without receiving its
// final value.
void ClockAnimation::start(int durationMs, QEasingCurve curve, std::function<void(double)> apply)
{
    if (m_timer)
        m_timer->cancel();
    m_apply = std::move(apply);
    m_curve = curve;
    // tick() divides by the duration, so 0 or a negative value becomes 1 and the run ends on the
    // first tick that sees the clock advance.
    m_durationMs = std::max(1, durationMs);
    m_startMs = appClock().msSinceEpoch();
    // Applied at once rather than on the first tick, so the starting state is in place before
    // anything is painted. The callback therefore runs inside start(), and whatever it touches
    // must exist by then.
    m_apply(m_curve.valueForProgress(0));
    m_timer = appClock().periodic(16, this, [this] { tick(); });
}

void ClockAnimation::tick()
{
    // Progress comes from the clock and not from counting ticks, so late ticks skip ahead instead
    // of stretching the run. 200 ms into a run of 800 gives 0.25, which the curve then shapes. The
    // clamp also holds the value at 0 if the clock is set back.
    const double t = std::clamp(double(appClock().msSinceEpoch() - m_startMs) / m_durationMs, 0.0, 1.0);
    if (t >= 1.0) {
        finish();
        return;
    }
    if (m_apply)
        m_apply(m_curve.valueForProgress(t));
}

// Jumps to the end of a run. Without a running timer it does nothing, so a second call does not
// apply the end value again.
void ClockAnimation::finish()
{
    if (!m_timer)
        return;
    m_timer->cancel();
    // Cleared before the last apply, so the callback already sees isRunning() as false.
    m_timer.reset();
    // Exactly 1.0 and not the curve's own end value, because callers such as showCardProgress()
    // test for having reached 1.
    if (m_apply)
        m_apply(1.0);
}

// The handle is the only record of a run, so a path that ends one early has to reset it as well as
// cancel it.
bool ClockAnimation::isRunning() const
{
    return m_timer != nullptr;
}

// ---- Spinner

Spinner::Spinner(const QColor& color, int size, QWidget* parent) : QWidget(parent), m_color(color), m_size(size)
{
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("…"));
}

Spinner::~Spinner()
{
    if (m_timer)
        m_timer->cancel();
}

QSize Spinner::sizeHint() const
{
    return {m_size, m_size};
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_color, 2.5, Qt::SolidLine, Qt::RoundCap));
    // The inset of 2 keeps the round pen, which reaches 1.25 beyond the arc's line, inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt counts arcs in sixteenths of a degree, counterclockwise. The negated start makes the
    // growing angle turn clockwise, and the span of 270 degrees leaves a quarter open.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

// The timer exists only while the spinner is visible, so a hidden one causes no wake-ups. A
// repeated show event keeps the running timer instead of adding a second.
void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_timer)
        m_timer = appClock().periodic(50, this, [this] {
            // 30 degrees every 50 ms make a full turn in 12 steps, or 600 ms. The modulo keeps the
            // angle below 360.
            m_angle = (m_angle + 30) % 360;
            QWidget::update();
        });
}

// The angle is kept, so the next show continues from where the arc stopped.
void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
}

// ---- BusyButton

namespace {

// "&" in a button text would mark a shortcut; the label shows it as it is.
QString buttonText(const QString& text)
{
    QString out = text;
    return out.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

// The caption is kept in two forms: m_text has "&" doubled for setText(), while m_plainText stays
// as given for the accessible name, where "&&" would be read out literally. The spinner and its
// label sit in an overlay row, created once and hidden until setBusy(true).
BusyButton::BusyButton(const QString& text, QWidget* parent) : QPushButton(buttonText(text), parent), m_text(buttonText(text))
{
    setAccessibleName(text);
    m_plainText = text;
    m_busyRow = new QWidget(this);
    // The row covers the whole button, so mouse events have to fall through it to reach the
    // button.
    m_busyRow->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(m_busyRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch();
    m_spinner = new Spinner(Qt::white, 20, m_busyRow);
    row->addWidget(m_spinner);
    m_busyLabel = new QLabel(m_busyRow);
    m_busyLabel->setStyleSheet(QStringLiteral("color: white; font-weight: 600; background: transparent;"));
    row->addWidget(m_busyLabel);
    row->addStretch();
    m_busyRow->hide();
}

void BusyButton::setBusy(bool busy, const QString& busyText)
{
    // The caption and icon are saved only on the change from idle to busy. A second setBusy(true)
    // with another text would otherwise save the empty caption set below, and the button would
    // come back blank.
    if (busy && !m_busy) {
        m_text = text();
        m_icon = icon();
    }
    m_busy = busy;
    if (busy) {
        setText(QString());
        setIcon(QIcon());
        m_busyLabel->setText(busyText);
        // Without a busy text the label is taken out of the row, which centres the spinner between
        // the two stretches.
        m_busyLabel->setVisible(!busyText.isEmpty());
        m_busyRow->setGeometry(rect());
        m_busyRow->show();
        setAccessibleName(busyText.isEmpty() ? m_plainText : busyText);
    } else {
        m_busyRow->hide();
        setText(m_text);
        setIcon(m_icon);
        setAccessibleName(m_plainText);
    }
    refreshEnabled();
}

// Readiness and work in progress are kept apart: setReady(true) during a request does not enable
// the button, and when the request ends the last readiness given applies.
void BusyButton::setReady(bool ready)
{
    m_ready = ready;
    refreshEnabled();
}

void BusyButton::setLabelColor(const QColor& color)
{
    // The spinner takes its colour in the constructor, so a new colour means a new spinner. The
    // old one is deleted later by the event loop.
    m_spinner->deleteLater();
    m_spinner = new Spinner(color, 20, m_busyRow);
    // Index 1 lies between the leading stretch and the label, the place the constructor gave the
    // first spinner. Adding items to the front of the row means changing this index.
    static_cast<QHBoxLayout*>(m_busyRow->layout())->insertWidget(1, m_spinner);
    m_busyLabel->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600; background: transparent;").arg(color.name()));
}

// The single place that combines both conditions. A direct setEnabled() from outside would be
// overwritten by the next call here.
void BusyButton::refreshEnabled()
{
    setEnabled(m_ready && !m_busy);
}

void BusyButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // The row belongs to no layout of the button, so it has to be sized by hand to stay centred.
    m_busyRow->setGeometry(rect());
}

namespace {

// The colour at half strength over white, for a disabled action.
QString faded(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, 0.45)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

BusyButton* makeActionButton(const QString& text, int height, QWidget* parent, QRgb color)
{
    auto* button = new BusyButton(text, parent);
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A color of 0 keeps the background the button already gets from the application and sets only
    // the font size. For other values only the red, green and blue parts count, since name() and
    // faded() leave the alpha out.
    if (color != 0) {
        const QColor c = rgb(color);
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; font-size: 15px; }"
                                             "QPushButton:hover { background-color: %2; }"
                                             "QPushButton:disabled { background-color: %3; color: white; }")
                                  .arg(c.name(), c.darker(115).name(), faded(c)));
    } else {
        button->setStyleSheet(QStringLiteral("QPushButton { font-size: 15px; }"));
    }
    return button;
}

QPushButton* makeLinkButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(buttonText(text), parent);
    button->setAccessibleName(text);
    button->setFlat(true);
    AppTheme::markTextButton(button);
    button->setCursor(Qt::PointingHandCursor);
    // With the border gone there is no frame left to show keyboard focus, so the underline does
    // it.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; background: transparent; border: none; padding: 6px 8px; }"
                                         "QPushButton:focus { text-decoration: underline; }")
                              .arg(rgb(AppColors::primary).name()));
    return button;
}

// Adds an eye to the end of the field that switches between hidden and readable text. The callback
// may be empty; otherwise it is copied into the connection and told after each click whether the
// text is now readable.
void addPasswordToggle(QLineEdit* edit, const std::function<void(bool)>& onToggle)
{
    const QColor grey = rgb(AppColors::textSecondary);
    auto* action = edit->addAction(appIcon(AppIcon::Eye, grey), QLineEdit::TrailingPosition);
    action->setObjectName(QStringLiteral("togglePassword"));
    action->setText(AppLocalizations::current().text("authShowPassword"));
    action->setToolTip(action->text());
    QObject::connect(action, &QAction::triggered, edit, [edit, action, grey, onToggle] {
        // Describes the state after this click: a field still in Password mode is about to be
        // shown, so this is true, the mode becomes Normal and the action now offers to hide.
        const bool shown = edit->echoMode() == QLineEdit::Password;
        edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        // Open eye while hidden, struck eye while shown.
        action->setIcon(appIcon(shown ? AppIcon::EyeOff : AppIcon::Eye, grey));
        action->setText(AppLocalizations::current().text(shown ? "authHidePassword" : "authShowPassword"));
        action->setToolTip(action->text());
        if (onToggle)
            onToggle(shown);
    });
}

void showAuthSnackBar(const QWidget* context, const QString& text, SnackBarKind kind, QColor background,
                      int durationMs)
{
    ScaffoldMessenger* messenger = ScaffoldMessenger::of(context);
    // Without a messenger for this widget the message is dropped silently.
    if (!messenger)
        return;
    SnackBarOptions options;
    options.text = text;
    options.kind = kind;
    options.background = background;
    options.durationMs = durationMs;
    messenger->showSnackBar(options);
}

// ---- AuthPage

AuthPage::AuthPage(const AuthPageTexts& texts, QWidget* form, QWidget* parent) : QWidget(parent), m_form(form)
{
    // The card fades in and rises 50 points, easing out exponentially, from the page's start,
    // whether or not the narrow arrangement is built yet.
    m_cardAnimation = new ClockAnimation(this);
    // The first step runs inside this call, before any card is built. showCardProgress() then
    // returns early, and m_cardProgress keeps the value for buildMobile() to pick up.
    m_cardAnimation->start(800, QEasingCurve::OutExpo, [this](double t) {
        m_cardProgress = t;
        showCardProgress();
    });

    // The texts are captured by value because a builder can run long after this constructor, when
    // the caller's object may be gone.
    m_responsive = new ResponsiveLayout([this, texts] { return buildMobile(texts); },
                                        [this, texts] { return buildDesktop(texts); }, this);
    // Connected only after the layout is constructed, so the first placement is made by the direct
    // call below and the signal covers later switches.
    connect(m_responsive, &ResponsiveLayout::layoutSwitched, this, &AuthPage::placeForm);
    placeForm(m_responsive->showsDesktop());
}

// Builds the wide arrangement and leaves m_desktopSlot empty; the form arrives through
// placeForm(). The result has no parent, so the caller has to take it over.
QWidget* AuthPage::buildDesktop(const AuthPageTexts& texts)
{
    const QColor white(Qt::white);
    const QColor whiteSoft(255, 255, 255, 225);

    // Wide: brand panel | centred column.
    auto* desktop = new QWidget;
    auto* desktopRow = new QHBoxLayout(desktop);
    desktopRow->setContentsMargins(0, 0, 0, 0);
    desktopRow->setSpacing(0);
    auto* panel = new BrandPanel(texts.panelGradient, desktop);
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(48, 48, 48, 48);
    panelColumn->addStretch();
    auto* panelIcon = new QLabel(panel);
    panelIcon->setPixmap(appIconPixmap(texts.icon, white, 96));
    panelIcon->setAlignment(Qt::AlignCenter);
    panelColumn->addWidget(panelIcon);
    panelColumn->addSpacing(24);
    auto* panelTitle = makeText(texts.panelTitle, 40, QFont::Bold, white, panel);
    panelTitle->setAlignment(Qt::AlignCenter);
    panelColumn->addWidget(panelTitle);
    panelColumn->addSpacing(12);
    auto* panelTagline = makeText(texts.panelTagline, 18, QFont::Normal, whiteSoft, panel);
    panelTagline->setAlignment(Qt::AlignCenter);
    panelTagline->setWordWrap(true);
    panelColumn->addWidget(panelTagline);
    panelColumn->addStretch();
    desktopRow->addWidget(panel, 1);

    auto* columnHost = new QWidget;
    auto* hostRow = new QHBoxLayout(columnHost);
    hostRow->setContentsMargins(32, 32, 32, 32);
    hostRow->addStretch();
    auto* column = new QWidget(columnHost);
    // The column has a stretch factor and the spacers beside it have none, so it takes the free
    // width first, up to 400. What remains is split between the spacers, which centres it.
    column->setMaximumWidth(400);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(8);
    columnLayout->addStretch();
    // Empty texts create no label, so they leave no blank line or extra spacing above the form.
    if (!texts.heading.isEmpty()) {
        auto* heading = new WrappingLabel(texts.heading, column);
        AppTypography::displayMedium().applyTo(heading);
        columnLayout->addWidget(heading);
    }
    if (!texts.subheading.isEmpty()) {
        auto* sub = new WrappingLabel(texts.subheading, column);
        AppTypography::bodyMedium().applyTo(sub);
        columnLayout->addWidget(sub);
    }
    columnLayout->addSpacing(24);
    m_desktopSlot = new QVBoxLayout;
    m_desktopSlot->setContentsMargins(0, 0, 0, 0);
    columnLayout->addLayout(m_desktopSlot);
    columnLayout->addStretch();
    hostRow->addWidget(column, 1);
    hostRow->addStretch();
    auto* right = new QWidget(desktop);
    // The scroll area made below paints no background of its own, so this widget supplies the
    // surface colour behind the form.
    right->setAutoFillBackground(true);
    QPalette rp = right->palette();
    rp.setColor(QPalette::Window, rgb(AppColors::surface));
    right->setPalette(rp);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(makeScroll(columnHost, right));
    // The same factor as the brand panel, so both halves share the width.
    desktopRow->addWidget(right, 1);

    return desktop;
}

// Builds the narrow arrangement, with m_mobileSlot as the form's place. It can run at any moment
// of the entrance, or after its end, so it finishes by bringing the new card to the current
// progress.
QWidget* AuthPage::buildMobile(const AuthPageTexts& texts)
{
    const QColor white(Qt::white);
    const QColor whiteSoft(255, 255, 255, 225);

    // Narrow: band with the word mark, card with the form.
    auto* mobileView = new MobileAuthView(m_responsive);
    auto* band = new QWidget(mobileView);
    auto* bandColumn = new QVBoxLayout(band);
    bandColumn->setContentsMargins(24, 16, 24, 16);
    bandColumn->setSpacing(6);
    bandColumn->addStretch();
    auto* bandIcon = new IconCircle(texts.icon, white, QColor(255, 255, 255, 50), 64, 32, band);
    bandColumn->addWidget(bandIcon, 0, Qt::AlignHCenter);
    auto* bandTitle = makeText(texts.bandTitle, texts.bandTitleSize, QFont::ExtraBold, white, band);
    QFont wordMark = bandTitle->font();
    // makeText() sets the general app font, so the brand family and the wider letter spacing are
    // put on afterwards, on a copy that keeps the size and weight.
    wordMark.setFamily(AppTheme::brandFontFamily());
    if (texts.bandTitleSpaced)
        wordMark.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    bandTitle->setFont(wordMark);
    bandTitle->setAlignment(Qt::AlignCenter);
    bandColumn->addWidget(bandTitle);
    auto* bandTagline = makeText(texts.bandTagline, 15, QFont::Normal, whiteSoft, band);
    bandTagline->setAlignment(Qt::AlignCenter);
    bandTagline->setWordWrap(true);
    bandColumn->addWidget(bandTagline);
    bandColumn->addStretch();

    // The radius matches the 24 from which MobileAuthView draws its shadow; the two have to change
    // together.
    auto* card = makeCard(mobileView, 24);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    auto* cardContent = new QWidget;
    auto* cardColumn = new QVBoxLayout(cardContent);
    cardColumn->setContentsMargins(24, 20, 24, 20);
    cardColumn->setSpacing(4);
    if (!texts.cardHeading.isEmpty()) {
        auto* heading = new WrappingLabel(texts.cardHeading, cardContent);
        AppTypography::displayMedium().applyTo(heading);
        heading->setAlignment(Qt::AlignCenter);
        cardColumn->addWidget(heading);
    }
    if (!texts.cardSubheading.isEmpty()) {
        auto* sub = new WrappingLabel(texts.cardSubheading, cardContent);
        AppTypography::bodyMedium().applyTo(sub);
        sub->setAlignment(Qt::AlignCenter);
        cardColumn->addWidget(sub);
    }
    cardColumn->addSpacing(12);
    m_mobileSlot = new QVBoxLayout;
    m_mobileSlot->setContentsMargins(0, 0, 0, 0);
    cardColumn->addLayout(m_mobileSlot);
    cardColumn->addStretch();
    cardLayout->addWidget(makeScroll(cardContent, card));

    // Has to come before showCardProgress(), whose setLift() call gives band and card their first
    // geometry.
    mobileView->setParts(band, card);
    m_mobileView = mobileView;

    auto* effect = new QGraphicsOpacityEffect(card);
    // Starts invisible so the card cannot flash up at full strength. If the entrance is already
    // over, as when a wide window is first narrowed later on, showCardProgress() below removes the
    // effect at once.
    effect->setOpacity(0);
    card->setGraphicsEffect(effect);
    m_card = card;
    showCardProgress();
    return mobileView;
}

void AuthPage::showCardProgress()
{
    // The cast relies on buildMobile() being the only place that sets m_mobileView. Until that has
    // run the pointer is null and there is nothing to move.
    auto* mobileView = static_cast<MobileAuthView*>(m_mobileView.data());
    if (!mobileView || !m_card)
        return;
    // Progress 0 puts the card 50 lower, 0.5 puts it 25 lower, and 1 puts it in its final place.
    mobileView->setLift(50 * (1 - m_cardProgress));
    // Removing the effect also deletes it, so the cast in the other branch guards against a card
    // that no longer has one.
    if (m_cardProgress >= 1.0)
        m_card->setGraphicsEffect(nullptr); // fully shown: draw without the effect
    else if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(m_card->graphicsEffect()))
        e->setOpacity(m_cardProgress);
}

// Moves the one form between the arrangements instead of keeping two copies, so typed text and
// field state survive a change of width.
void AuthPage::placeForm(bool desktop)
{
    // The responsive layout puts the focus back into the moved form afterwards.
    QVBoxLayout* target = desktop ? m_desktopSlot : m_mobileSlot;
    // Until its slot exists the form is kept as a hidden child of the page. It stays owned that
    // way and does not lie over the page.
    if (!target) {
        // That arrangement is built when it is first shown, and the form placed then.
        m_form->setParent(this);
        m_form->hide();
        return;
    }
    target->addWidget(m_form);
    // Needed after each move: changing a widget's parent hides it, and the branch above may have
    // hidden it too.
    m_form->show();
}

void AuthPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The page has no layout of its own, so its single child is fitted by hand.
    m_responsive->setGeometry(rect());
}

// ---- GatePage

GatePage::GatePage(AppIcon icon, QColor iconColor, QColor tint, const QString& title, const QString& text,
                   QWidget* parent)
    : QWidget(parent)
{
    // The scroll area added at the end is transparent, so the page itself paints the background
    // around the card.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, rgb(AppColors::scaffoldBackground));
    setPalette(pal);

    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch();
    auto* card = makeCard(content);
    card->setMaximumWidth(400);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(card, 1);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    // Kept as a member: whatever is added to it after construction lands inside the card, below
    // the explanation.
    m_body = new QVBoxLayout(card);
    m_body->setContentsMargins(32, 32, 32, 32);
    m_body->setSpacing(12);
    // A valid tint gives a disc of 96 with an icon of 48. Without one the icon stands alone at 80,
    // and the disc is left out by passing an invalid colour.
    if (tint.isValid())
        m_body->addWidget(new IconCircle(icon, iconColor, tint, 96, 48, card), 0, Qt::AlignHCenter);
    else
        m_body->addWidget(new IconCircle(icon, iconColor, QColor(), 80, 80, card), 0, Qt::AlignHCenter);
    m_body->addSpacing(8);
    m_title = makeText(title, 24, QFont::Bold, rgb(AppColors::textPrimary), card);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_body->addWidget(m_title);
    auto* explanation = makeText(text, 15, QFont::Normal, rgb(AppColors::textSecondary), card);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    m_body->addWidget(explanation);
    m_body->addSpacing(12);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // In a window lower than the card the page scrolls; in a taller one the stretches above and
    // below keep the card centred.
    layout->addWidget(makeScroll(content, this));
    setAccessibleName(title);
}

QFrame* makeCard(QWidget* parent, int radius)
{
    auto* card = new QFrame(parent);
    // The sheet below selects by this name. QLabel is itself a QFrame, so a rule for plain QFrame
    // would put the border and white background on each label in the card as well. Renaming it
    // means changing the sheet too.
    card->setObjectName(QStringLiteral("authCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QFrame#authCard { background-color: #FFFFFF; border: 1px solid %1; border-radius: %2px; }")
                            .arg(rgb(AppColors::border).name())
                            .arg(radius));
    return card;
}

// The size is in pixels and the weight is a QFont::Weight value passed as an int. The colour goes
// into the label's palette, so no style sheet is needed for each text.
QLabel* makeText(const QString& text, int pixelSize, int weight, QColor color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font(AppTheme::fontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// ---- SuccessDialog

SuccessDialog::SuccessDialog(const QString& title, const QString& message, const QString& buttonText, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("successDialog"));
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(340);
    setMaximumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 28, 24, 24);
    layout->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconPixmap(AppIcon::CheckCircle, rgb(0xFF10B981), 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* heading = makeText(title, 20, QFont::Bold, rgb(AppColors::textPrimary), this);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto* text = makeText(message, 14, QFont::Normal, rgb(AppColors::textSecondary), this);
    text->setObjectName(QStringLiteral("successMessage"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // By default a label renders text that looks like markup as rich text; this shows the message
    // literally.
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    layout->addSpacing(8);
    m_button = makeActionButton(buttonText, 48, this);
    m_button->setObjectName(QStringLiteral("successButton"));
    // Lets Enter press the button.
    m_button->setDefault(true);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &QDialog::accept);
}

// Escape ends up here, and the empty body keeps it from closing the dialog.
void SuccessDialog::reject()
{
    // Only the button leaves this dialog.
}

void SuccessDialog::closeEvent(QCloseEvent* event)
{
    // The window's close button arrives here and not as a click on the button. Ignoring the event
    // keeps the dialog open.
    event->ignore();
}

// Sets up a page with an optional fixed bar and a scrolling centred column, and returns the
// column's layout for the caller to fill. The title bar may be null. No stretch is added at the
// end, so a caller that wants its content held at the top of a tall window adds one last.
QVBoxLayout* makeColumnPage(QWidget* screen, QWidget* titleBar, int maxWidth)
{
    screen->setAutoFillBackground(true);
    QPalette pal = screen->palette();
    pal.setColor(QPalette::Window, rgb(AppColors::scaffoldBackground));
    screen->setPalette(pal);
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (titleBar)
        layout->addWidget(titleBar);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(24, 16, 24, 24);
    row->addStretch();
    auto* column = new QWidget(content);
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(column, 1);
    row->addStretch();
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(12);
    // The stretch of 1 gives the scroll area all height below the title bar, so the bar stays in
    // place while the column scrolls.
    layout->addWidget(makeScroll(content, screen), 1);
    return columnLayout;
}

// Hands the check box back through the pointer, which must not be null, and returns the row. The
// sentence is a separate label because a check box cannot show links; a click on the plain text
// therefore does not tick the box.
QWidget* makeConsentRow(QCheckBox** box, QColor linkColor, bool boldLinks, std::function<void(const QString&)> onLink,
                        QWidget* parent)
{
    const auto& t = AppLocalizations::current();
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* check = new QCheckBox(row);
    check->setObjectName(QStringLiteral("consentBox"));
    // The box has no text of its own, so it gets the whole sentence as its accessible name.
    check->setAccessibleName(t.text("authIAgreeTo") + t.text("authTermsConditions") + t.text("authAnd")
                             + t.text("authPrivacyPolicy"));
    check->setCursor(Qt::PointingHandCursor);
    layout->addWidget(check, 0, Qt::AlignTop);
    const QString linkStyle = QStringLiteral("color: %1; text-decoration: underline;%2")
                                  .arg(linkColor.name(), boldLinks ? QStringLiteral(" font-weight: 700;") : QString());
    // The pieces are escaped one by one before the tags go around them: "Terms & Conditions" has
    // to become "Terms &amp; Conditions" in rich text, while the link tags must stay as they are.
    const QString html = t.text("authIAgreeTo").toHtmlEscaped()
        + QStringLiteral("<a href=\"/terms\" style=\"%1\">%2</a>").arg(linkStyle, t.text("authTermsConditions").toHtmlEscaped())
        + t.text("authAnd").toHtmlEscaped()
        + QStringLiteral("<a href=\"/privacy\" style=\"%1\">%2</a>").arg(linkStyle, t.text("authPrivacyPolicy").toHtmlEscaped());
    auto* sentence = new QLabel(html, row);
    sentence->setObjectName(QStringLiteral("consentText"));
    sentence->setTextFormat(Qt::RichText);
    sentence->setWordWrap(true);
    sentence->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The targets are bare paths such as "/terms", not full addresses. They are passed to onLink,
    // which is called untested and so must not be empty.
    sentence->setOpenExternalLinks(false);
    QObject::connect(sentence, &QLabel::linkActivated, row, [onLink](const QString& link) { onLink(link); });
    layout->addWidget(sentence, 1);
    *box = check;
    return row;
}

// Opens a document of the web site outside the app. A launcher that refuses the address and a
// launch that fails lead to the same message, and if the page has gone by then nothing is shown.
void launchDocument(ProviderContainer& container, const QString& path, QWidget* context)
{
    // The parts are joined as they are, so the path brings its own leading slash, as the links of
    // makeConsentRow do.
    const QString address = Env::instance().webBaseUrl() + path;
    const std::shared_ptr<UrlLauncher> launcher = container.read(urlLauncherProvider);
    const QUrl url(address);
    if (launcher->canLaunch(url) && launcher->launch(url))
        return;
    if (isPageStillShown(context))
        showAuthSnackBar(context, QStringLiteral("Could not launch ") + address, SnackBarKind::Info);
}

} // namespace auth
