/*
 * Builds a scrolling page of three cards and connects their controls to the printer screen, the
 * login launch service and the stored preferences. The constructor does all the layout work, then
 * starts an asynchronous query for the launch state, so the switch first shows off and is
 * corrected when the answer comes. m_autoLaunch holds the last known state and the switch only
 * mirrors it: a click leads to a request, and the switch moves after the service has agreed. The
 * kiosk time takes a shorter path, being read once while building and written back at every change
 * of the spin box.
 */
#include "features/settings/presentation/device_settings_screen.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/services/startup_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/navigator.h"
#include "core/widgets/app_icons.h"
#include "features/self_order/presentation/self_order_screen.h"
#include "features/settings/presentation/printer_settings_screen.h"
#include "l10n/app_localizations.h"

namespace {

// Rows are key, English, Indonesian. The code below refers to a text by its key alone, so a key
// renamed here must be renamed at its call as well. The minutes suffix starts with a space because
// QSpinBox puts it directly after the number, as in "5 min".
const L10nTable deviceSettingsTexts({
    {"device_title", "Device Settings", "Pengaturan Perangkat"},
    {"device_printer_card", "Printer Settings", "Pengaturan Printer"},
    {"device_printer_card_sub", "Configure Receipt Printer", "Konfigurasi Printer Struk"},
    {"device_printer_row", "Receipt Printer", "Printer Struk"},
    {"device_printer_row_sub", "Configure your thermal printer", "Konfigurasi printer thermal Anda"},
    {"device_system_card", "System Settings", "Pengaturan Sistem"},
    {"device_system_card_sub", "Configure system behavior", "Konfigurasi perilaku sistem"},
    {"device_auto_launch", "Auto Launch", "Luncurkan Otomatis"},
    {"device_auto_launch_sub", "Start app automatically on login", "Mulai aplikasi secara otomatis saat masuk"},
    {"device_kiosk_card", "Self Order Kiosk", "Kiosk Mandiri"},
    {"device_kiosk_card_sub", "How the kiosk on this computer behaves", "Perilaku kiosk di komputer ini"},
    {"device_kiosk_idle", "Start over after no touch for", "Kembali ke awal setelah tidak disentuh selama"},
    {"device_kiosk_idle_sub", "The order in progress is cleared; a warning shows 15 seconds before.",
     "Pesanan yang sedang dibuat dihapus; peringatan muncul 15 detik sebelumnya."},
    {"device_kiosk_minutes", " min", " menit"},
});

// Looks the key up in the language current at the time of the call. The constructor reads each
// text once, so a screen already built keeps the wording it was built with.
QString deviceSettingsText(const char* key)
{
    return AppLocalizations::current().text(key);
}


// An on/off switch. A click only asks for the other position (toggleRequested); the owner moves
// it once the change has really happened.
class SwitchButton : public QAbstractButton {
public:
    explicit SwitchButton(QWidget* parent) : QAbstractButton(parent)
    {
        // setChecked() has no effect on a button that is not checkable, so showAutoLaunch()
        // depends on this.
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(48, 28);
    }

protected:
    // QAbstractButton calls this on a click, just before it emits clicked, and by default it flips
    // the checked state. Doing nothing here leaves the position to setChecked(), so the switch
    // cannot show a state the system has refused.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With the fixed size of 48 by 28 the track runs from x 2 to 46 and y 4 to 24, so it is 20
        // high and its corner radius of 10 makes the ends half circles.
        const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
        const QColor on = isEnabled() ? QColor::fromRgba(AppColors::primary) : QColor::fromRgba(AppColors::hint);
        // The outline is the sign of keyboard focus; without focus the track has no border.
        p.setPen(hasFocus() ? QPen(QColor::fromRgba(AppColors::primaryDark), 2) : Qt::NoPen);
        p.setBrush(isChecked() ? on : QColor(0xD1, 0xD5, 0xDB));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        // The knob is 4 larger than the track, 24 here, and overlaps it by 2 above and below.
        // Checked, it starts at 46 - 24 + 2 = 24 and ends at the right edge, 48; unchecked, it
        // starts at 2 - 2 = 0. A larger overhang would be cut off by the widget's edge.
        const double knob = track.height() + 4;
        const double x = isChecked() ? track.right() - knob + 2 : track.left() - 2;
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(x, track.center().y() - knob / 2, knob, knob));
    }
};

// Centres a 22 pixel glyph in a 40 pixel rounded square tinted with the same colour. The style
// sheet needs the colour as separate channels to give it an alpha: 0xFF3B82F6 becomes
// rgba(59,130,246,30), about 12 percent opaque.
QLabel* cardIcon(AppIcon glyph, QRgb color, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(appIconPixmap(glyph, QColor::fromRgba(color), 22));
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    QColor tint = QColor::fromRgba(color);
    icon->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,30); color: %4; border-radius: 10px; font-size: 20px;")
                            .arg(tint.red())
                            .arg(tint.green())
                            .arg(tint.blue())
                            .arg(tint.name()));
    return icon;
}

// Puts an icon, a title and a subtitle above the given content. The card takes over the content as
// its child, so the parent the caller created it with no longer owns it. The caller still has to
// place the returned card in a layout.
QFrame* buildCard(QWidget* parent, AppIcon glyph, QRgb color, const QString& title, const QString& subtitle,
                  QWidget* content)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("deviceCard"));
    // The selector by object name keeps the border and background on the frame itself; plain
    // properties would pass on to the labels and controls inside.
    card->setStyleSheet(QStringLiteral("#deviceCard { background: white; border: 1px solid %1; border-radius: 12px; }")
                            .arg(AppTheme::colorName(AppColors::border)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(cardIcon(glyph, color, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, card);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    auto* subtitleLabel = new QLabel(subtitle, card);
    subtitleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    head->addLayout(texts, 1);
    layout->addLayout(head);
    content->setParent(card);
    layout->addWidget(content);
    card->setAccessibleName(title);
    return card;
}

} // namespace

DeviceSettingsScreen::DeviceSettingsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("DeviceSettingsScreen"));
    // A subclass of QWidget does not paint a style sheet background by itself; without this
    // attribute the colour set next would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#DeviceSettingsScreen { background: %1; }").arg(AppTheme::colorName(AppColors::scaffoldBackground)));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    setWindowTitle(deviceSettingsText("device_title"));

    auto* scroll = new QScrollArea(this);
    // Lets the page follow the width of the viewport, so the wrapping labels get a real width to
    // wrap in and the cards fill the row.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    // The printer row: one button that reads as its two lines and a chevron.
    m_printerRow = new QPushButton(page);
    m_printerRow->setObjectName(QStringLiteral("printerSettingsRow"));
    // The button has no text of its own, as its words are in child labels, so assistive tools need
    // the name and description set here.
    m_printerRow->setAccessibleName(deviceSettingsText("device_printer_row"));
    m_printerRow->setAccessibleDescription(deviceSettingsText("device_printer_row_sub"));
    // QPushButton works out its size from its own text and icon and ignores the layout inside it.
    // This minimum keeps room for the two lines.
    m_printerRow->setMinimumHeight(56);
    m_printerRow->setCursor(Qt::PointingHandCursor);
    m_printerRow->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 8px; }"
                                               " QPushButton:hover, QPushButton:focus { background: %1; }")
                                    .arg(AppTheme::colorName(AppColors::scaffoldBackground)));
    auto* rowLayout = new QHBoxLayout(m_printerRow);
    rowLayout->setContentsMargins(8, 6, 8, 6);
    auto* rowTexts = new QVBoxLayout;
    rowTexts->setSpacing(2);
    auto* rowTitle = new QLabel(deviceSettingsText("device_printer_row"), m_printerRow);
    rowTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto* rowSubtitle = new QLabel(deviceSettingsText("device_printer_row_sub"), m_printerRow);
    rowSubtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::textSecondary)));
    rowTexts->addWidget(rowTitle);
    rowTexts->addWidget(rowSubtitle);
    auto* chevron = new QLabel(QStringLiteral("\u203A"), m_printerRow);
    chevron->setStyleSheet(QStringLiteral("font-size: 22px; color: %1;").arg(AppTheme::colorName(AppColors::hint)));
    // The labels cover most of the button. Letting the mouse pass through them makes a press or
    // hover on the words reach the button beneath.
    for (QWidget* w : {static_cast<QWidget*>(rowTitle), static_cast<QWidget*>(rowSubtitle), static_cast<QWidget*>(chevron)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    rowLayout->addLayout(rowTexts, 1);
    rowLayout->addWidget(chevron);
    column->addWidget(buildCard(page, AppIcon::Printer, 0xFF3B82F6, deviceSettingsText("device_printer_card"),
                                deviceSettingsText("device_printer_card_sub"), m_printerRow));

    // Launch at login.
    auto* switchRow = new QWidget(page);
    auto* switchLayout = new QHBoxLayout(switchRow);
    switchLayout->setContentsMargins(8, 6, 8, 6);
    auto* switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    auto* switchTitle = new QLabel(deviceSettingsText("device_auto_launch"), switchRow);
    switchTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto* switchSubtitle = new QLabel(deviceSettingsText("device_auto_launch_sub"), switchRow);
    switchSubtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::textSecondary)));
    switchTexts->addWidget(switchTitle);
    switchTexts->addWidget(switchSubtitle);
    m_switch = new SwitchButton(switchRow);
    m_switch->setObjectName(QStringLiteral("autoLaunchSwitch"));
    m_switch->setAccessibleName(deviceSettingsText("device_auto_launch"));
    m_switch->setAccessibleDescription(deviceSettingsText("device_auto_launch_sub"));
    switchTitle->setBuddy(m_switch);
    switchLayout->addLayout(switchTexts, 1);
    switchLayout->addWidget(m_switch);
    column->addWidget(buildCard(page, AppIcon::Settings, 0xFF8B5CF6, deviceSettingsText("device_system_card"),
                                deviceSettingsText("device_system_card_sub"), switchRow));

    // The kiosk's idle time, in whole minutes (stored in seconds).
    auto* idleRow = new QWidget(page);
    auto* idleLayout = new QHBoxLayout(idleRow);
    idleLayout->setContentsMargins(8, 6, 8, 6);
    auto* idleTexts = new QVBoxLayout;
    idleTexts->setSpacing(2);
    auto* idleTitle = new QLabel(deviceSettingsText("device_kiosk_idle"), idleRow);
    idleTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    idleTitle->setWordWrap(true);
    auto* idleSubtitle = new QLabel(deviceSettingsText("device_kiosk_idle_sub"), idleRow);
    idleSubtitle->setWordWrap(true);
    idleSubtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::textSecondary)));
    idleTexts->addWidget(idleTitle);
    idleTexts->addWidget(idleSubtitle);
    m_kioskIdle = new QSpinBox(idleRow);
    m_kioskIdle->setObjectName(QStringLiteral("kioskIdleMinutes"));
    // QSpinBox forces every value into this range, including the stored one set below.
    m_kioskIdle->setRange(1, 30);
    m_kioskIdle->setSuffix(deviceSettingsText("device_kiosk_minutes"));
    m_kioskIdle->setAccessibleName(deviceSettingsText("device_kiosk_idle"));
    m_kioskIdle->setAccessibleDescription(deviceSettingsText("device_kiosk_idle_sub"));
    idleTitle->setBuddy(m_kioskIdle);
    {
        const std::shared_ptr<Preferences> prefs = m_container.read(preferencesProvider);
        bool ok = false;
        // A value that is absent, unreadable or below one minute gives the default. Otherwise the
        // division drops the odd seconds: 150 shows as 2 minutes, and 7200 gives 120, which the
        // range turns into 30.
        const int seconds = prefs->value(QLatin1String(SelfOrderScreen::kKioskIdlePreference)).toInt(&ok);
        m_kioskIdle->setValue(ok && seconds >= 60 ? seconds / 60 : SelfOrderScreen::kDefaultIdleSeconds / 60);
    }
    // Connected after the stored value has been set, so merely opening the screen does not write a
    // rounded or default value back to the preferences.
    connect(m_kioskIdle, &QSpinBox::valueChanged, this, [this](int minutes) {
        // Saved at once, as there is no save button: 5 minutes are stored as 300 seconds and read
        // back as 5.
        m_container.read(preferencesProvider)->setValue(QLatin1String(SelfOrderScreen::kKioskIdlePreference), minutes * 60);
    });
    idleLayout->addLayout(idleTexts, 1);
    idleLayout->addWidget(m_kioskIdle);
    column->addWidget(buildCard(page, AppIcon::Touch, 0xFF10B981, deviceSettingsText("device_kiosk_card"),
                                deviceSettingsText("device_kiosk_card_sub"), idleRow));
    // Takes up the spare height, so the cards stay at the top at their natural size.
    column->addStretch(1);
    scroll->setWidget(page);
    root->addWidget(scroll, 1);

    connect(m_printerRow, &QPushButton::clicked, this, &DeviceSettingsScreen::openPrinterSettings);
    // The request is the opposite of m_autoLaunch, the confirmed state, since a click leaves the
    // button's own state alone. The returned task is dropped; a QCoro task runs without being
    // awaited.
    connect(m_switch, &QAbstractButton::clicked, this, [this] { toggleAutoLaunch(!m_autoLaunch); });

    showAutoLaunch();
    // Started last because the coroutine runs inside this call until it first has to wait, and it
    // ends by using m_switch.
    _loadAutoLaunchStatus();
}

DeviceSettingsScreen::~DeviceSettingsScreen() = default;

void DeviceSettingsScreen::showAutoLaunch()
{
    // setChecked() emits toggled but not clicked, so showing a state cannot set off another change
    // request.
    m_switch->setChecked(m_autoLaunch);
}

QCoro::Task<> DeviceSettingsScreen::_loadAutoLaunchStatus()
{
    // The user may leave the screen while the service is answering, and the waiting coroutine does
    // not keep the screen alive. The guarded pointer turns null when the screen is destroyed,
    // after which no member may be touched.
    QPointer<DeviceSettingsScreen> self(this);
    const bool enabled = co_await StartupService::isEnabled();
    if (!self)
        co_return;
    m_autoLaunch = enabled;
    showAutoLaunch();
}

QCoro::Task<> DeviceSettingsScreen::toggleAutoLaunch(bool value)
{
    // A click during a running change is dropped, not queued, so two requests from this screen
    // cannot overlap.
    if (m_changing)
        co_return;
    QPointer<DeviceSettingsScreen> self(this);
    // Set before the wait, since further clicks are handled while the coroutine is suspended.
    m_changing = true;
    const bool changed = co_await StartupService::setEnabled(value);
    if (!self)
        co_return;
    // Cleared after a refusal too, so the user can try again. It has to follow the check of self,
    // because it writes to a member.
    m_changing = false;
    // A refused change leaves the switch where it was; the service has logged why.
    if (changed) {
        m_autoLaunch = value;
        showAutoLaunch();
    }
}

void DeviceSettingsScreen::openPrinterSettings()
{
    // The new screen is created only once a navigator is found, so none is left without an owner.
    // The result of push() is ignored, as nothing here depends on what the printer screen returns.
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new PrinterSettingsScreen(m_container));
}
