/*
 * Shows the receipt printer configuration and lets the user change it. The constructor builds the
 * widgets, shows a waiting page and starts an asynchronous read of the stored config, which
 * reveals the form when it ends. Handlers write to the member state and then call one render pass
 * that copies this state into the widgets. Scanning, connecting and saving are coroutines: they
 * raise a busy flag, call the printer service and test that the screen still exists before they
 * touch it again. Choosing a printer stores the whole config once the choice holds, while other
 * edits wait for the next save.
 */
#include "features/settings/presentation/printer_settings_screen.h"

#include <QButtonGroup>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/printer/data/print_waiter.h"
#include "features/printer/services/receipt_printer_service.h"
#include "l10n/app_localizations.h"

namespace printer_settings_impl {

// Each row is a key followed by its English and its Indonesian text. The screen reaches a text
// through t() by that key, so renaming a key here also means changing the t() calls and the keys
// in kPrinterTypeChips.
const L10nTable printerSettingsTexts({
    {"printerSettingsTitle", "Printer Settings", "Pengaturan Printer"},
    {"printerHeader", "Receipt Printer", "Printer Struk"},
    {"printerHeaderSub", "Configure your thermal printer", "Konfigurasi printer thermal Anda"},
    {"printerSave", "Save", "Simpan"},
    {"printerSaving", "Saving...", "Menyimpan..."},
    {"printerTypeTitle", "Printer Type", "Tipe Printer"},
    {"printerTypeSub", "Select how to connect to your printer", "Pilih cara menghubungkan ke printer Anda"},
    {"printerTypeNone", "Disabled", "Dinonaktifkan"},
    {"printerTypeSystem", "System (Driver)", "Sistem (Driver)"},
    {"printerTypeUsb", "USB (Direct)", "USB (Langsung)"},
    {"printerTypeBluetooth", "Bluetooth", "Bluetooth"},
    {"printerTypeNetwork", "Network (IP)", "Jaringan (IP)"},
    {"printerIpTitle", "Printer IP Address", "Alamat IP Printer"},
    {"printerIpSub", "Enter IP:Port (e.g. 192.168.1.100:9100)", "Masukkan IP:Port (misal: 192.168.1.100:9100)"},
    {"printerAvailableTitle", "Available Printers", "Printer Tersedia"},
    {"printerAvailableSub", "Scan and connect to nearby printers", "Pindai dan hubungkan ke printer terdekat"},
    {"printerSystemTitle", "Select System Printer", "Pilih Printer Sistem"},
    {"printerScan", "Scan", "Pindai"},
    {"printerScanning", "Scanning...", "Memindai..."},
    {"printerRefresh", "Refresh", "Muat ulang"},
    {"printerPaperTitle", "Paper Size", "Ukuran Kertas"},
    {"printerPaperSub", "Select receipt paper width", "Pilih lebar kertas struk"},
    {"printerCopiesTitle", "Receipt Copies", "Salinan Struk"},
    {"printerCopiesSub", "Number of copies to print per order", "Jumlah salinan yang dicetak per pesanan"},
    {"printerCopiesHint", "Select 1 for customer only, 2 for merchant copy.",
     "Pilih 1 untuk pelanggan saja, 2 untuk salinan merchant."},
    {"printerDrawerTitle", "Cash Drawer", "Laci Kasir"},
    {"printerDrawerSub", "Select trigger pin for cash drawer", "Pilih pin pemicu untuk laci kasir"},
    {"printerEmptyScanning", "Please wait while we search for nearby printers",
     "Mohon tunggu sementara kami mencari printer terdekat"},
    {"printerEmptyIdle", "Tap the Scan button to search for available printers",
     "Ketuk tombol Pindai untuk mencari printer yang tersedia"},
    {"printerFailed", "Failed", "Gagal"},
    {"printerSaved", "Settings saved successfully", "Pengaturan berhasil disimpan"},
});

// In milliseconds, so 10 seconds: how long _startScan() lets a USB or Bluetooth discovery run
// before it stops it.
constexpr int kPrinterScanMs = 10000;

// One row of the chip table: the value a click chooses, the key of its label, the name the button
// is found by, and the colour that fills the chip when chosen and draws its text and border when
// not.
struct TypeChip {
    PrinterConnectionType type;
    const char* key;
    const char* objectName;
    QRgb colour;
};
// The order matters. build() appends one button per row to m_typeChips, and render() takes a
// button's position in that list as its row here: the button at index 2 is read as the usb row. A
// button added outside this table would break that pairing.
const TypeChip kPrinterTypeChips[] = {
    {PrinterConnectionType::none, "printerTypeNone", "printerTypeNone", 0xFF9E9E9E},
    {PrinterConnectionType::system, "printerTypeSystem", "printerTypeSystem", 0xFF009688},
    {PrinterConnectionType::usb, "printerTypeUsb", "printerTypeUsb", 0xFF4CAF50},
    {PrinterConnectionType::bluetooth, "printerTypeBluetooth", "printerTypeBluetooth", 0xFF2196F3},
    {PrinterConnectionType::network, "printerTypeNetwork", "printerTypeNetwork", 0xFF9C27B0},
};

// The three colours equal those of the matching chips above, so a row in the printer list has the
// tint of its connection type. A value that none of the cases names gets the grey of the disabled
// chip.
QRgb kindColour(PrinterKind kind)
{
    switch (kind) {
    case PrinterKind::usb: return 0xFF4CAF50;
    case PrinterKind::bluetoothLe: return 0xFF2196F3;
    case PrinterKind::network: return 0xFF9C27B0;
    }
    return 0xFF9E9E9E;
}

// Gives the short mark drawn at the left of a printer row. It has to fit the fixed 36 px column
// that renderPrinterList() reserves for it; a value outside the cases gives an empty mark.
QString kindSymbol(PrinterKind kind)
{
    switch (kind) {
    case PrinterKind::usb: return QStringLiteral("USB");
    case PrinterKind::bluetoothLe: return QStringLiteral("BT");
    case PrinterKind::network: return QStringLiteral("IP");
    }
    return QString();
}

// Assembles a card from widgets the caller mostly creates without a parent. Title, subtitle,
// trailing and content are all reparented to the card, so they are deleted with it. Title and
// subtitle must not be null, while trailing and content may be. The card itself is not placed in a
// layout; the caller does that with the returned pointer.
QFrame* settingsCard(QWidget* parent, AppIcon glyph, QRgb colour, QLabel* title, QLabel* subtitle, QWidget* trailing,
                     QWidget* content)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("printerCard"));
    // The rule is bound to the object name because a style sheet also reaches child widgets: an
    // unbound rule would draw the border and the rounded corners around each label and field
    // inside the card too.
    card->setStyleSheet(QStringLiteral("#printerCard { background: white; border: 1px solid %1; border-radius: 12px; }")
                            .arg(AppTheme::colorName(AppColors::border)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* icon = new QLabel(card);
    icon->setPixmap(appIconBadge(glyph, QColor::fromRgba(colour), 40));
    head->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title->setParent(card);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    subtitle->setParent(card);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    // The stretch of 1 gives the texts all the spare width, which pushes a trailing widget to the
    // right edge.
    head->addLayout(texts, 1);
    if (trailing) {
        trailing->setParent(card);
        head->addWidget(trailing, 0, Qt::AlignTop);
    }
    layout->addLayout(head);
    if (content) {
        content->setParent(card);
        layout->addWidget(content);
    }
    card->setAccessibleName(title->text());
    return card;
}

// A choice of two options side by side, the chosen one marked with a check.
QPushButton* optionButton(const QString& title, const QString& subtitle, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    // No button group ties a pair together; render() does, by setting both from the state. This
    // also covers a click on the option already chosen: Qt first unchecks it, then the click
    // handler stores the same value and render() checks it again.
    button->setCheckable(true);
    button->setMinimumHeight(56);
    // The line break puts the subtitle on a second line of the button. Assistive tools get the two
    // parts separately, as name and description.
    button->setText(title + QLatin1Char('\n') + subtitle);
    button->setAccessibleName(title);
    button->setAccessibleDescription(subtitle);
    // Dark text of its own: the theme's buttons write white on their green face.
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %3; border: 1px solid %1; border-radius: 10px; padding: 8px; text-align: left; }"
                                         " QPushButton:checked { border: 2px solid %2; background: rgba(43,179,144,20); }")
                              .arg(AppTheme::colorName(AppColors::border), AppTheme::colorName(AppColors::primary),
                                   AppTheme::colorName(AppColors::textPrimary)));
    // The check beside the chosen option's title, not only its border and tint.
    QObject::connect(button, &QPushButton::toggled, button, [button](bool on) {
        // toggled is emitted only when the checked state changes. The button starts unchecked and
        // without an icon, so the two agree from the beginning.
        button->setIcon(on ? appIcon(AppIcon::CheckCircle, QColor::fromRgba(AppColors::primary), 20) : QIcon());
    });
    button->setIconSize(QSize(20, 20));
    return button;
}

} // namespace printer_settings_impl

// A table passed as language is held by reference, as is the container, so both must outlive the
// screen.
PrinterSettingsScreen::PrinterSettingsScreen(ProviderContainer& container, QWidget* parent, const AppLocalizations* language)
    : QWidget(parent), m_container(container), m_l10n(language ? *language : AppLocalizations::current())
{
    setObjectName(QStringLiteral("PrinterSettingsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#PrinterSettingsScreen { background: %1; }").arg(AppTheme::colorName(AppColors::scaffoldBackground)));
    setWindowTitle(t("printerSettingsTitle"));
    // The order is fixed: render() and the coroutines use widgets that build() creates. m_loading
    // is still true at the first render(), so the waiting page shows until _loadConfig() ends. The
    // returned task is dropped; a QCoro task starts at once and keeps running without its handle.
    build();
    render();
    _loadConfig();
    _setupPrinterStream();
}

PrinterSettingsScreen::~PrinterSettingsScreen() = default;

QString PrinterSettingsScreen::t(const char* key) const
{
    return m_l10n.text(key);
}

// Creates the cards for all connection types once. Later changes only show, hide or refill them,
// so the text in the address field and the signal connections survive a change of type. Only the
// rows of the printer list are made anew.
void PrinterSettingsScreen::build()
{
    using namespace printer_settings_impl;
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    root->addWidget(m_stack);

    auto* loading = new QLabel(QStringLiteral("\u2026"), m_stack);
    loading->setObjectName(QStringLiteral("printerLoading"));
    loading->setAlignment(Qt::AlignCenter);
    loading->setAccessibleName(QStringLiteral("Loading"));
    // Added first, so it has index 0, which render() selects while m_loading is true. The form is
    // added last and has index 1.
    m_stack->addWidget(loading);

    auto* scroll = new QScrollArea(m_stack);
    // Lets the page follow the width of the viewport, so the cards stretch with the window instead
    // of keeping their preferred width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    // Header with the save button.
    auto* header = new QHBoxLayout;
    auto* headerIcon = new QLabel(page);
    headerIcon->setPixmap(appIconBadge(AppIcon::Printer, QColor::fromRgba(AppColors::primary), 48));
    header->addWidget(headerIcon);
    auto* headerTexts = new QVBoxLayout;
    auto* title = new QLabel(t("printerHeader"), page);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    auto* subtitle = new QLabel(t("printerHeaderSub"), page);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    headerTexts->addWidget(title);
    headerTexts->addWidget(subtitle);
    header->addLayout(headerTexts, 1);
    m_save = new QPushButton(t("printerSave"), page);
    m_save->setObjectName(QStringLiteral("printerSaveButton"));
    m_save->setMinimumWidth(110);
    header->addWidget(m_save);
    column->addLayout(header);
    connect(m_save, &QPushButton::clicked, this, [this] { _saveConfig(); });

    // Connection type chips.
    auto* chips = new QWidget(page);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    for (const TypeChip& chip : kPrinterTypeChips) {
        auto* button = new QPushButton(t(chip.key), chips);
        button->setObjectName(QString::fromLatin1(chip.objectName));
        // A chip works like the option buttons: a click toggles it first, then chooseType() has
        // render() set all chips from m_type, so a second click on the chosen chip leaves it
        // checked.
        button->setCheckable(true);
        button->setProperty("chipColour", QVariant::fromValue(uint(chip.colour)));
        chipRow->addWidget(button);
        m_typeChips.append(button);
        const PrinterConnectionType type = chip.type;
        // The lambda captures the enum value alone, so it depends neither on the loop variable nor
        // on the button.
        connect(button, &QPushButton::clicked, this, [this, type] { chooseType(type); });
    }
    chipRow->addStretch(1);
    column->addWidget(settingsCard(page, AppIcon::Settings, 0xFF3B82F6, new QLabel(t("printerTypeTitle")),
                                   new QLabel(t("printerTypeSub")), nullptr, chips));

    // Network address.
    m_address = new QLineEdit;
    m_address->setObjectName(QStringLiteral("printerAddressField"));
    m_address->setPlaceholderText(QStringLiteral("192.168.1.xxx:9100"));
    auto* ipTitle = new QLabel(t("printerIpTitle"));
    ipTitle->setBuddy(m_address);
    m_address->setAccessibleName(t("printerIpTitle"));
    m_addressCard = settingsCard(page, AppIcon::Devices, 0xFF9C27B0, ipTitle, new QLabel(t("printerIpSub")), nullptr, m_address);
    column->addWidget(m_addressCard);

    // Discovered or system printers.
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    m_scan = new QPushButton(t("printerScan"), buttons);
    m_scan->setObjectName(QStringLiteral("printerScanButton"));
    m_refresh = new QPushButton(t("printerRefresh"), buttons);
    m_refresh->setObjectName(QStringLiteral("printerRefreshButton"));
    // White on the button's green face, like its text.
    m_refresh->setIcon(appIcon(AppIcon::Refresh, Qt::white, 18));
    m_refresh->setAccessibleName(t("printerRefresh"));
    buttonRow->addWidget(m_scan);
    buttonRow->addWidget(m_refresh);
    // Scan and Refresh start the same coroutine, which picks the way of searching from m_type.
    // They are not visible together: render() shows Scan for USB and Bluetooth, and Refresh for
    // system printers.
    connect(m_scan, &QPushButton::clicked, this, [this] { _startScan(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { _startScan(); });
    // Holds nothing but the rows or the empty state, so renderPrinterList() can clear its layout
    // completely without touching the header of the card.
    m_listHost = new QWidget;
    m_listHost->setObjectName(QStringLiteral("printerList"));
    m_listLayout = new QVBoxLayout(m_listHost);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(6);
    // Both labels start empty because their wording depends on the connection type; render() fills
    // them.
    m_listTitle = new QLabel;
    m_listSubtitle = new QLabel;
    m_scanCard = settingsCard(page, AppIcon::Printer, 0xFF4CAF50, m_listTitle, m_listSubtitle, buttons, m_listHost);
    column->addWidget(m_scanCard);

    // Paper.
    auto* paper = new QWidget;
    auto* paperRow = new QHBoxLayout(paper);
    paperRow->setContentsMargins(0, 0, 0, 0);
    m_paper58 = optionButton(QStringLiteral("58mm"), QStringLiteral("Small"), QStringLiteral("paper58"), paper);
    m_paper80 = optionButton(QStringLiteral("80mm"), QStringLiteral("Standard"), QStringLiteral("paper80"), paper);
    paperRow->addWidget(m_paper58);
    paperRow->addWidget(m_paper80);
    // The choice lives in m_paper until the next _saveConfig(), which writes it together with the
    // other settings. The paper and pin handlers follow this same pattern.
    connect(m_paper58, &QPushButton::clicked, this, [this] { m_paper = ReceiptPaperSize::mm58; render(); });
    connect(m_paper80, &QPushButton::clicked, this, [this] { m_paper = ReceiptPaperSize::mm80; render(); });
    m_paperCard = settingsCard(page, AppIcon::Tag, 0xFFE07030, new QLabel(t("printerPaperTitle")), new QLabel(t("printerPaperSub")),
                               nullptr, paper);
    column->addWidget(m_paperCard);

    // Copies.
    auto* copies = new QWidget;
    auto* copiesLayout = new QVBoxLayout(copies);
    copiesLayout->setContentsMargins(0, 0, 0, 0);
    m_copiesText = new QLabel(copies);
    m_copiesText->setObjectName(QStringLiteral("copiesText"));
    m_copiesText->setStyleSheet(QStringLiteral("font-weight: 700;"));
    m_copiesSlider = new QSlider(Qt::Horizontal, copies);
    m_copiesSlider->setObjectName(QStringLiteral("copiesSlider"));
    // These limits match the clamp in _loadConfig(). If only one of them changed, the slider could
    // stop short of the value held in m_copies and shown above it.
    m_copiesSlider->setRange(1, 3);
    m_copiesSlider->setSingleStep(1);
    m_copiesSlider->setPageStep(1);
    m_copiesSlider->setTickPosition(QSlider::TicksBelow);
    m_copiesSlider->setAccessibleName(t("printerCopiesTitle"));
    m_copiesText->setBuddy(m_copiesSlider);
    auto* hint = new QLabel(t("printerCopiesHint"), copies);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::textSecondary)));
    copiesLayout->addWidget(m_copiesText);
    copiesLayout->addWidget(m_copiesSlider);
    copiesLayout->addWidget(hint);
    connect(m_copiesSlider, &QSlider::valueChanged, this, [this](int value) {
        m_copies = value;
        render();
    });
    m_copiesCard = settingsCard(page, AppIcon::Cube, 0xFF3B82F6, new QLabel(t("printerCopiesTitle")),
                                new QLabel(t("printerCopiesSub")), nullptr, copies);
    column->addWidget(m_copiesCard);

    // Drawer pin.
    auto* pins = new QWidget;
    auto* pinRow = new QHBoxLayout(pins);
    pinRow->setContentsMargins(0, 0, 0, 0);
    m_pin2 = optionButton(QStringLiteral("Pin 2"), QStringLiteral("Most Common"), QStringLiteral("drawerPin2"), pins);
    m_pin5 = optionButton(QStringLiteral("Pin 5"), QStringLiteral("Alternative"), QStringLiteral("drawerPin5"), pins);
    pinRow->addWidget(m_pin2);
    pinRow->addWidget(m_pin5);
    // The pin is kept as its plain number, 2 or 5, and goes into the config in that form.
    connect(m_pin2, &QPushButton::clicked, this, [this] { m_drawerPin = 2; render(); });
    connect(m_pin5, &QPushButton::clicked, this, [this] { m_drawerPin = 5; render(); });
    m_drawerCard = settingsCard(page, AppIcon::Till, 0xFF8B5CF6, new QLabel(t("printerDrawerTitle")),
                                new QLabel(t("printerDrawerSub")), nullptr, pins);
    column->addWidget(m_drawerCard);
    column->addStretch(1);

    // The page must have its layout before it is handed over, or the scroll area could not size
    // it. From here on the scroll area owns it.
    scroll->setWidget(page);
    m_stack->addWidget(scroll);
}

// Copies the members into the widgets and calls no service, so it can run as often as needed once
// build() is done. The text in the address field is the exception: the field is itself the store
// for it, and render() leaves it alone.
void PrinterSettingsScreen::render()
{
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    m_save->setEnabled(!m_saving);
    m_save->setText(m_saving ? t("printerSaving") : t("printerSave"));
    for (QPushButton* chip : m_typeChips) {
        const auto& chipInfo = printer_settings_impl::kPrinterTypeChips[m_typeChips.indexOf(chip)];
        const bool chosen = chipInfo.type == m_type;
        // Also restores the check mark that Qt removes when the chosen chip is clicked again.
        chip->setChecked(chosen);
        const QString colour = AppTheme::colorName(chipInfo.colour);
        // One arg() call replaces each occurrence of %1, so a single colour fills both places in
        // the string.
        chip->setStyleSheet(chosen ? QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1; border-radius: 16px; padding: 6px 14px; font-weight: 600; }").arg(colour)
                                   : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; border-radius: 16px; padding: 6px 14px; font-weight: 600; }").arg(colour));
    }
    // These flags decide which cards are visible. Bluetooth gives thermal, so the list card
    // appears with its Scan button; system gives the same card with Refresh; network gives the
    // address card instead. With none only the chips remain, since the paper, copies and drawer
    // cards need some printer type.
    const bool thermal = m_type == PrinterConnectionType::usb || m_type == PrinterConnectionType::bluetooth;
    const bool system = m_type == PrinterConnectionType::system;
    m_addressCard->setVisible(m_type == PrinterConnectionType::network);
    m_scanCard->setVisible(thermal || system);
    m_listTitle->setText(system ? t("printerSystemTitle") : t("printerAvailableTitle"));
    m_listSubtitle->setText(system ? t("printerSystemTitle") : t("printerAvailableSub"));
    m_scan->setVisible(thermal);
    // Disabled while a scan runs, so a second click cannot start another one on top of it.
    m_scan->setEnabled(!m_scanning);
    m_scan->setText(m_scanning ? t("printerScanning") : t("printerScan"));
    m_refresh->setVisible(system);
    const bool configurable = m_type != PrinterConnectionType::none;
    m_paperCard->setVisible(configurable);
    m_copiesCard->setVisible(configurable);
    m_drawerCard->setVisible(configurable);
    m_paper58->setChecked(m_paper == ReceiptPaperSize::mm58);
    m_paper80->setChecked(m_paper == ReceiptPaperSize::mm80);
    // A pin other than 5 is shown as Pin 2. Exactly one of the two buttons is therefore marked,
    // even if the stored config holds some other number.
    m_pin2->setChecked(m_drawerPin != 5);
    m_pin5->setChecked(m_drawerPin == 5);
    {
        // The slider's valueChanged handler calls render(), so setting a different value here
        // would enter this method again from within. The inner braces end the blocker right after
        // the call, and a drag by the user is reported as usual.
        const QSignalBlocker block(m_copiesSlider);
        m_copiesSlider->setValue(m_copies);
    }
    // The label is built from a common stem: 1 gives "1 Copy", 2 gives "2 Copies".
    m_copiesText->setText(QString::number(m_copies) + QStringLiteral(" Cop") + (m_copies == 1 ? QStringLiteral("y") : QStringLiteral("ies")));
    renderPrinterList();
}

// Throws away all rows and builds them again from m_printers, m_selected and the connection state.
// It runs at the end of each render(), so a row must not hold state of its own.
void PrinterSettingsScreen::renderPrinterList()
{
    using namespace printer_settings_impl;
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // This can run inside the clicked signal of the very row being removed, because
            // _connectPrinter() renders at once. Deleting the row here would destroy the sender in
            // the middle of its signal, so it is deferred; hiding it keeps it off the screen until
            // the event loop deletes it.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item to the caller. Deleting it does not delete the widget it
        // pointed to, which is why the widget is dealt with first.
        delete item;
    }
    // With no printers one block stands in for the rows. m_scanning chooses between the searching
    // and the nothing found wording, so the same block serves before, during and after a scan.
    if (m_printers.isEmpty()) {
        auto* empty = new QWidget(m_listHost);
        empty->setObjectName(QStringLiteral("printerEmptyState"));
        auto* layout = new QVBoxLayout(empty);
        auto* icon = new QLabel(empty);
        icon->setPixmap(appIconPixmap(m_scanning ? AppIcon::Search : AppIcon::Printer, QColor::fromRgba(AppColors::hint), 48));
        icon->setAlignment(Qt::AlignCenter);
        auto* title = new QLabel(m_scanning ? QStringLiteral("Scanning for printers...") : QStringLiteral("No Printers Found"), empty);
        title->setObjectName(QStringLiteral("printerEmptyTitle"));
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(QStringLiteral("font-weight: 700;"));
        auto* line = new QLabel(m_scanning ? t("printerEmptyScanning") : t("printerEmptyIdle"), empty);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
        layout->addWidget(icon);
        layout->addWidget(title);
        layout->addWidget(line);
        m_listLayout->addWidget(empty);
        return;
    }
    for (const PrinterEntry& entry : m_printers) {
        // Printers are compared by address alone. The selection restored by _loadConfig() carries
        // a fixed kind and perhaps another name, so comparing whole entries would miss it.
        const bool selected = m_selected && entry.address == m_selected->address;
        const bool busy = m_connecting && m_connectingEntry && m_connectingEntry->address == entry.address;
        // The row is a real button with labels laid out on top, so it takes keyboard focus and
        // clicks without extra event code.
        auto* row = new QPushButton(m_listHost);
        row->setObjectName(QStringLiteral("printerEntry"));
        row->setMinimumHeight(56);
        row->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 10px; text-align: left; }"
                                          " QPushButton:hover, QPushButton:focus { background: %2; }")
                               .arg(AppTheme::colorName(selected ? AppColors::primary : AppColors::border),
                                    AppTheme::colorName(AppColors::scaffoldBackground)));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 6, 12, 6);
        auto* kind = new QLabel(kindSymbol(entry.kind), row);
        kind->setFixedWidth(36);
        kind->setAlignment(Qt::AlignCenter);
        kind->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(AppTheme::colorName(kindColour(entry.kind))));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        // Long names and addresses are cut with "…" to the row's width, whole in the tooltip.
        const QString name = entry.name.value_or(QString());
        auto* nameLabel = new ElidedLabel(row);
        nameLabel->setObjectName(QStringLiteral("printerEntryName"));
        nameLabel->setStyleSheet(selected ? QStringLiteral("font-weight: 700; color: %1;").arg(AppTheme::colorName(AppColors::primary))
                                          : QStringLiteral("font-weight: 700;"));
        nameLabel->setFullText(name);
        const QString address = entry.address.value_or(QStringLiteral("No address"));
        auto* addressLabel = new ElidedLabel(row);
        addressLabel->setObjectName(QStringLiteral("printerEntryAddress"));
        addressLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::textSecondary)));
        addressLabel->setFullText(address);
        texts->addWidget(nameLabel);
        texts->addWidget(addressLabel);
        // The running connection is tested first, so choosing the marked printer again shows the
        // ellipsis rather than the check. An entry that does not say whether it is connected
        // counts as not connected.
        const QString state = busy ? QStringLiteral("\u2026")
                                   : (entry.isConnected.value_or(false) || selected) ? QStringLiteral("\u2713")
                                                                                      : QStringLiteral("Connect");
        auto* trailing = new QLabel(state, row);
        trailing->setObjectName(QStringLiteral("printerEntryState"));
        trailing->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(AppTheme::colorName(AppColors::primary)));
        for (QWidget* w : {static_cast<QWidget*>(kind), static_cast<QWidget*>(nameLabel), static_cast<QWidget*>(addressLabel),
                           static_cast<QWidget*>(trailing)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(kind);
        layout->addLayout(texts, 1);
        layout->addWidget(trailing);
        // The labels let the mouse through to the row, so the row carries the whole texts.
        row->setToolTip(name.isEmpty() ? address : name + QLatin1Char('\n') + address);
        row->setAccessibleName(name.isEmpty() ? address : name);
        row->setAccessibleDescription(address + QStringLiteral(", ") + state);
        // The entry is captured by value because the list it comes from can be replaced or cleared
        // while the row still exists.
        connect(row, &QPushButton::clicked, this, [this, entry] { _connectPrinter(entry); });
        m_listLayout->addWidget(row);
    }
}

// Selection and list belong to the type they were found under, so both are dropped; otherwise
// _saveConfig() could store a USB address under Bluetooth. The counter also rises when the current
// type is clicked again, which makes a connection still in progress obsolete.
void PrinterSettingsScreen::chooseType(PrinterConnectionType type)
{
    ++m_typeChoice;
    m_type = type;
    m_selected.reset();
    m_printers.clear();
    render();
}

// Reads the stored config and fills the form. The member defaults stay in force when nothing is
// stored.
QCoro::Task<> PrinterSettingsScreen::_loadConfig()
{
    // The screen may be closed while the config is being read. The guarded pointer turns null in
    // that case, and no member may be touched before it is tested.
    QPointer<PrinterSettingsScreen> self(this);
    auto service = m_container.read(receiptPrinterProvider);
    auto task = service->getConfig();
    const std::optional<PrinterConfig> config = co_await std::move(task);
    if (!self)
        co_return;
    if (config) {
        m_type = config->type();
        m_paper = config->paperSize();
        // Brings a stored number into the range of the slider: 0 becomes 1, 7 becomes 3, and 2
        // stays as it is.
        m_copies = qBound(1, config->copies(), 3);
        m_drawerPin = config->drawerPin();
        if (m_type == PrinterConnectionType::network)
            m_address->setText(config->printerAddress().value_or(QString()));
        // Rebuilds the selection so that the list can mark the stored printer and a save without a
        // new choice keeps its address. The usb kind is a fixed filler for all types; this screen
        // reads only the address and the name of m_selected.
        if (config->printerAddress())
            m_selected = PrinterEntry{config->printerAddress(), config->name(), PrinterKind::usb, std::nullopt};
    }
    // Reached with or without a stored config, so the form appears in both cases.
    m_loading = false;
    render();
}

// Each signal brings the complete list and replaces the old one, so printers can show up while the
// scan is still running. m_scanning is left alone here; _startScan() alone ends it.
void PrinterSettingsScreen::_setupPrinterStream()
{
    auto service = m_container.read(receiptPrinterProvider);
    // The connection ends with this page.
    connect(service.get(), &ReceiptPrinterService::thermalPrintersChanged, this, [this](const QList<PrinterEntry>& printers) {
        m_printers = printers;
        render();
    });
}

// There are two ways to fill the list. System printers are returned directly by the service and
// the coroutine ends without waiting. For the other types it starts a discovery, waits and stops
// it, while the results come in through thermalPrintersChanged.
QCoro::Task<> PrinterSettingsScreen::_startScan()
{
    // Tested before any member changes, so a refusal leaves the list and the buttons as they were.
    if (m_type == PrinterConnectionType::bluetooth && !_requestBluetoothPermissions())
        co_return;
    QPointer<PrinterSettingsScreen> self(this);
    auto service = m_container.read(receiptPrinterProvider);
    const PrinterConnectionType type = m_type;
    // The flag is set and the old results are removed before the search begins, so the empty state
    // can say that a scan is running.
    m_scanning = true;
    m_printers.clear();
    render();

    if (type == PrinterConnectionType::system) {
        const QList<PrinterEntry> printers = service->getSystemPrinters();
        if (self) {
            m_printers = printers;
            m_scanning = false;
            render();
        }
        co_return;
    }

    // Limits the discovery to the chosen type: usb searches for usb only, bluetooth for
    // bluetoothLe only. The last branch is left for the type none, which has no visible scan
    // button, but this method is public and can be called without one.
    QList<PrinterKind> kinds;
    if (type == PrinterConnectionType::usb)
        kinds = {PrinterKind::usb};
    else if (type == PrinterConnectionType::bluetooth)
        kinds = {PrinterKind::bluetoothLe};
    else if (type == PrinterConnectionType::network)
        kinds = {PrinterKind::network};
    else
        kinds = {PrinterKind::usb, PrinterKind::bluetoothLe};
    // A start that fails gives the reason in error(); the wait is then skipped and the message
    // appears at once.
    const VoidResult started = service->startScan(kinds);
    if (started) {
        auto wait = clockDelay(printer_settings_impl::kPrinterScanMs);
        co_await std::move(wait);
        // Not guarded by self on purpose of the flow: the service handle lives in the coroutine,
        // so the discovery is ended even if the screen was closed during the ten seconds.
        service->stopScan();
    } else if (self) {
        if (auto* messenger = ScaffoldMessenger::of(self))
            messenger->showSnackBar(t("printerFailed") + QStringLiteral(": ") + started.error(), SnackBarKind::Error);
    }
    // Both the finished and the failed scan pass here, so the button is released either way.
    if (self) {
        m_scanning = false;
        render();
    }
}

// Takes the entry by value. The coroutine outlives the click, and the row that held the entry is
// replaced by the first render() below, so a reference could dangle after the wait.
QCoro::Task<> PrinterSettingsScreen::_connectPrinter(PrinterEntry entry)
{
    // A system printer needs no connection step here. It becomes the selection first, because
    // _saveConfig() takes the address and the name from m_selected.
    if (m_type == PrinterConnectionType::system) {
        m_selected = entry;
        auto save = _saveConfig();
        co_await std::move(save);
        co_return;
    }
    // One connection at a time: clicks on other rows are ignored until the running one has ended.
    if (m_connecting)
        co_return;
    QPointer<PrinterSettingsScreen> self(this);
    auto service = m_container.read(receiptPrinterProvider);
    m_connecting = true;
    m_connectingEntry = entry;
    // Remembers which type choice this connection belongs to. If the counter is 3 now and the user
    // clicks a chip during the wait, it becomes 4 and the comparison below drops the result.
    const int choice = m_typeChoice;
    render();
    auto task = service->connectPrinter(entry);
    const std::optional<QString> error = co_await std::move(task);
    // The guarded pointer is tested first, so the page test is made only with a screen that still
    // exists.
    if (!self || !isPageStillShown(self))
        co_return;
    // Cleared before the outcome is looked at, so each path below renders a list that accepts
    // clicks again.
    m_connecting = false;
    m_connectingEntry.reset();
    // Another type was chosen meanwhile: this printer is no longer the choice, and storing it
    // under the new type would route receipts to the wrong link.
    if (choice != m_typeChoice) {
        render();
        co_return;
    }
    // An empty optional means success. Only then does the entry become the selection, and the save
    // that follows writes it along with the paper, copies and pin as they stand.
    if (!error) {
        m_selected = entry;
        render();
        auto save = _saveConfig();
        co_await std::move(save);
        co_return;
    }
    // After a failure m_selected keeps its former value, so the printer chosen before stays marked
    // and the user can try again.
    render();
    SnackBarOptions options;
    options.text = t("printerFailed") + QStringLiteral(": ") + *error;
    options.kind = SnackBarKind::Error;
    if (auto* messenger = ScaffoldMessenger::of(self))
        messenger->showSnackBar(options);
}

QCoro::Task<> PrinterSettingsScreen::_saveConfig()
{
    // Guards against a second save during a running one, for instance when a connection ends while
    // the save button's own request is still on its way. The second call returns without writing
    // anything.
    if (m_saving)
        co_return;
    QPointer<PrinterSettingsScreen> self(this);
    auto service = m_container.read(receiptPrinterProvider);
    m_saving = true;
    render();
    // Blanks around a pasted address are not part of it (the printer would be looked up with them).
    std::optional<QString> address = m_type == PrinterConnectionType::network
                                         ? std::optional<QString>(m_address->text().trimmed())
                                         : (m_selected ? m_selected->address : std::nullopt);
    // A missing and an empty name are treated alike and replaced by a fixed one. That is the usual
    // case for a network printer, which is typed in and has no entry to take a name from.
    QString name = m_selected ? m_selected->name.value_or(QString()) : QString();
    if (name.isEmpty())
        name = QStringLiteral("Receipt Printer");
    // The values are copied into the config before the wait, so edits made while it is being
    // written do not alter it; they need a save of their own.
    const PrinterConfig config(m_type, address, name, m_paper, m_copies, m_drawerPin);
    auto task = service->saveConfig(config);
    co_await std::move(task);
    if (!self || !isPageStillShown(self))
        co_return;
    // Must be reset before render(), which enables the button and restores its label from this
    // flag.
    m_saving = false;
    render();
    SnackBarOptions options;
    options.text = t("printerSaved");
    options.kind = SnackBarKind::Success;
    if (auto* messenger = ScaffoldMessenger::of(self))
        messenger->showSnackBar(options);
}
