/*
 * Builds the owner's online payment page once in the constructor, then redraws it from state
 * whenever something changes. The page has two faces, activation for a store without a gateway
 * account and management for one that has it, and the current user's record decides which is
 * shown. User actions start coroutines that call the store repository, write the answer into
 * member state and call rebuild(). Saving, code requests and button states share one loading flag,
 * and the payout account stays closed until a mailed code has been exchanged for a token that goes
 * along with the next save. The screen can be destroyed while a request is pending, so each
 * request is followed by a check of shared alive flags before members are used again.
 */
#include "features/payment/presentation/payment_onboarding_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/providers/auth_providers.h"
#include "features/payment/presentation/payout_dialogs.h"
#include "features/payment/presentation/xendit_transactions_screen.h"
#include "features/payment/providers/xendit_balance_provider.h"
#include "features/store/data/store_repository.h"
#include "features/store/presentation/settings_widgets.h"

namespace {

// These keys cut a store update down to its payout account. The snapshot taken when the screen
// opens and the record returned by the account call both pass through this list, so _submit
// compares like with like. A new payout field has to be added here to take part in that
// comparison.
const QStringList kPayoutKeys{QStringLiteral("xendit_payout_bank_code"), QStringLiteral("xendit_payout_account_number"),
                              QStringLiteral("xendit_payout_account_name")};

// Blue belongs to a connected account and purple to the activation face, and rebuild() switches
// the header between them. Amber is for locks, green for the opened payout section, orange for the
// wait message of the code request.
constexpr QRgb kObBlue = 0xFF2563EB;
constexpr QRgb kObPurple = 0xFF7C3AED;
constexpr QRgb kObAmber = 0xFFD97706;
constexpr QRgb kObGreen = 0xFF16A34A;
constexpr QRgb kObOrange = 0xFFF97316;

// Word wrap is on for every label made here, so long texts grow in height rather than widen the
// page. A caller that needs a single line has to turn it off again, as the balance caption does.
// An empty style leaves the inherited look alone.
QLabel* obTextLabel(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

QString obGreyStyle()
{
    return QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary));
}

// The object name doubles as the style selector, which keeps the border and background on the
// frame itself and off the labels inside it. It must therefore be usable as a style sheet id.
QFrame* obCard(QWidget* parent, const QString& objectName, const QString& background = QStringLiteral("white"))
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                             .arg(objectName, background, AppTheme::colorName(AppColors::border)));
    return frame;
}

// A labelled field with an icon.
QLineEdit* obAddField(QVBoxLayout* column, const QString& label, const QString& hint, AppIcon icon, QWidget* parent,
                    const char* objectName)
{
    auto* title = new QLabel(label, parent);
    AppTheme::markFieldLabel(title);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    edit->setPlaceholderText(hint);
    edit->addAction(appIcon(icon, QColor(AppColors::textSecondary), 18), QLineEdit::LeadingPosition);
    // The buddy link ties the caption to the input, and Qt takes the field's accessible name from
    // it, so no separate name is set here.
    title->setBuddy(edit);
    column->addWidget(title);
    column->addWidget(edit);
    return edit;
}

// One colour gives the whole notice: a faint fill, a full-strength border and icon, and darker
// text. The fill uses alpha 28 of 255, about 11 percent, written with the alpha first: 0xFFD97706
// becomes the fill "#1cd97706" and the border "#d97706".
QWidget* obNotice(QWidget* parent, AppIcon icon, QRgb colour, const QString& text, const char* objectName)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QLatin1String(objectName));
    const QColor c(colour);
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                           .arg(QLatin1String(objectName), QColor(c.red(), c.green(), c.blue(), 28).name(QColor::HexArgb),
                                c.name()));
    auto* row = new QHBoxLayout(box);
    auto* symbol = new QLabel(box);
    symbol->setPixmap(appIconPixmap(icon, c, 18));
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(obTextLabel(text, QStringLiteral("color: %1; background: transparent;").arg(c.darker(140).name()), box), 1);
    return box;
}

// A task that answers false at once. The verify callback has to return the same task type on both
// of its branches, and this one serves the case where the screen is already gone.
QCoro::Task<bool> obNotVerified()
{
    co_return false;
}

// The pointer is taken by value, so the coroutine frame holds its own guarded copy and sees null
// once the screen is destroyed. The address that _sendOTP returns is dropped because the dialog
// already shows one. A resend goes through the same waiting time and loading check as the first
// request.
QCoro::Task<> obResendFor(QPointer<PaymentOnboardingScreen> screen)
{
    if (!screen)
        co_return;
    auto task = screen->_sendOTP();
    co_await std::move(task);
}

} // namespace

// Keeps the channels whose currency is exactly "IDR"; an element that is not a JSON object reads
// as an empty object and falls out too. The sort is stable, so channels with equal names keep the
// order they arrived in.
QJsonArray idrPayoutChannels(const QJsonArray& channels)
{
    QList<QJsonObject> kept;
    for (const QJsonValue& v : channels) {
        const QJsonObject channel = v.toObject();
        if (channel.value(QStringLiteral("currency")).toString() == QLatin1String("IDR"))
            kept.append(channel);
    }
    // Plain character-code order; a channel without a name sorts first.
    std::stable_sort(kept.begin(), kept.end(), [](const QJsonObject& a, const QJsonObject& b) {
        // The comparison is case sensitive: "Zeta" comes before "alpha", because the code of Z
        // (0x5A) is lower than that of a (0x61).
        return a.value(QStringLiteral("channel_name")).toString() < b.value(QStringLiteral("channel_name")).toString();
    });
    QJsonArray out;
    for (const QJsonObject& c : kept)
        out.append(c);
    return out;
}

// Matches a part of the name or of the category without regard to case, so "ban" finds a channel
// of category "BANK" whatever its name. The search text is not trimmed, so a space typed at its
// end has to match as well. An empty search returns the list unchanged, and the order of the input
// is kept.
QJsonArray searchPayoutChannels(const QJsonArray& channels, const QString& search)
{
    const QString needle = search.toLower();
    if (needle.isEmpty())
        return channels;
    QJsonArray out;
    for (const QJsonValue& v : channels) {
        const QJsonObject channel = v.toObject();
        if (channel.value(QStringLiteral("channel_name")).toString().toLower().contains(needle)
            || channel.value(QStringLiteral("channel_category")).toString().toLower().contains(needle))
            out.append(channel);
    }
    return out;
}

// Category "BANK" and name "Contoh" give "[BANK] Contoh". A field absent from the channel reads as
// empty text, so the brackets are still there without a category.
QString payoutChannelLabel(const QJsonObject& channel)
{
    return QStringLiteral("[") + channel.value(QStringLiteral("channel_category")).toString() + QStringLiteral("] ")
        + channel.value(QStringLiteral("channel_name")).toString();
}

// All widgets of both faces are created here, and later changes only show, hide, enable or relabel
// them. The stored values are filled in after the widgets exist, and the first rebuild() comes
// after that, because it touches nearly every widget and reads the fields.
PaymentOnboardingScreen::PaymentOnboardingScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("PaymentOnboardingScreen"));
    setWindowTitle(QStringLiteral("Online Payments"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(14);
    // The body is created without a parent and gets its owner through this wrapper, which the
    // scroll area takes over as its widget.
    scroll->setWidget(new settings_ui::CentredColumn(body, 720));
    outer->addWidget(scroll);

    m_ownerOnly = obNotice(body, AppIcon::Lock, kObAmber,
                         QStringLiteral("Hanya pemilik toko yang dapat mengelola pembayaran online dan penarikan saldo."),
                         "ownerOnlyNotice");
    column->addWidget(m_ownerOnly);

    // Everything meant for the owner sits in this one container, while the owner-only notice stays
    // outside it. rebuild() can then swap the two with a pair of visibility calls.
    m_content = new QWidget(body);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(14);
    column->addWidget(m_content);
    column->addStretch(1);

    // 2. Header obCard.
    m_headerCard = new QFrame(m_content);
    m_headerCard->setObjectName(QStringLiteral("headerCard"));
    auto* headerRow = new QHBoxLayout(m_headerCard);
    headerRow->setContentsMargins(18, 16, 18, 16);
    m_headerIcon = new QLabel(m_headerCard);
    headerRow->addWidget(m_headerIcon, 0, Qt::AlignTop);
    auto* headerText = new QVBoxLayout();
    m_headerTitle = obTextLabel(QString(), QStringLiteral("color: white; font-size: 18px; font-weight: 700; background: transparent;"),
                              m_headerCard);
    m_headerTitle->setObjectName(QStringLiteral("headerTitle"));
    m_headerLine = obTextLabel(QString(), QStringLiteral("color: rgba(255,255,255,0.9); background: transparent;"), m_headerCard);
    headerText->addWidget(m_headerTitle);
    headerText->addWidget(m_headerLine);
    headerRow->addLayout(headerText, 1);
    content->addWidget(m_headerCard);

    // 3. Balance obCard.
    auto* balanceCard = obCard(m_content, QStringLiteral("balanceCard"));
    m_balanceCard = balanceCard;
    auto* balanceColumn = new QVBoxLayout(balanceCard);
    auto* balanceTop = new QHBoxLayout();
    auto* caption = obTextLabel(QStringLiteral("Saldo Xendit (Active Balance)"), obGreyStyle(), balanceCard);
    caption->setWordWrap(false);
    balanceTop->addWidget(caption);
    auto* refresh = new QToolButton(balanceCard);
    refresh->setObjectName(QStringLiteral("balanceRefresh"));
    refresh->setIcon(appIcon(AppIcon::Refresh, QColor(AppColors::textSecondary), 16));
    refresh->setAutoRaise(true);
    refresh->setToolTip(QStringLiteral("Muat ulang saldo"));
    refresh->setAccessibleName(QStringLiteral("Muat ulang saldo"));
    // The returned task is dropped on purpose of the call style used for the buttons here: a QCoro
    // task starts at once and keeps running when its handle is destroyed. Destroying the screen
    // does not cancel it either, which is why the coroutines keep alive flags.
    connect(refresh, &QToolButton::clicked, this, [this] { _loadBalance(); });
    balanceTop->addWidget(refresh);
    balanceTop->addStretch(1);
    m_withdraw = new QToolButton(balanceCard);
    m_withdraw->setObjectName(QStringLiteral("withdrawChip"));
    m_withdraw->setText(QStringLiteral("Tarik"));
    m_withdraw->setAccessibleName(QStringLiteral("Tarik"));
    m_withdraw->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_withdraw, &QToolButton::clicked, this, [this] { _showPayoutDialog(); });
    balanceTop->addWidget(m_withdraw);
    balanceColumn->addLayout(balanceTop);
    m_balanceProgress = new QProgressBar(balanceCard);
    // A range of 0 to 0 puts the bar in its busy state, moving without a percentage, since the
    // request reports no progress.
    m_balanceProgress->setRange(0, 0);
    m_balanceProgress->setTextVisible(false);
    m_balanceProgress->setFixedWidth(120);
    m_balanceProgress->setAccessibleName(QStringLiteral("Memuat saldo"));
    balanceColumn->addWidget(m_balanceProgress);
    m_balanceValue = obTextLabel(QString(), QStringLiteral("font-size: 26px; font-weight: 800;"), balanceCard);
    m_balanceValue->setObjectName(QStringLiteral("balanceValue"));
    balanceColumn->addWidget(m_balanceValue);
    m_balanceErrorRow = new QWidget(balanceCard);
    auto* errorRow = new QHBoxLayout(m_balanceErrorRow);
    errorRow->setContentsMargins(0, 0, 0, 0);
    m_balanceErrorLabel = obTextLabel(QString(), QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)),
                                    m_balanceErrorRow);
    m_balanceErrorLabel->setObjectName(QStringLiteral("balanceError"));
    errorRow->addWidget(m_balanceErrorLabel, 1);
    auto* retry = new QPushButton(QStringLiteral("Coba Lagi"), m_balanceErrorRow);
    retry->setObjectName(QStringLiteral("balanceRetry"));
    AppTheme::markSecondaryButton(retry);
    connect(retry, &QPushButton::clicked, this, [this] { _loadBalance(); });
    errorRow->addWidget(retry);
    balanceColumn->addWidget(m_balanceErrorRow);
    balanceColumn->addWidget(
        obTextLabel(QStringLiteral("Saldo ini akan otomatis ditransfer ke rekening bank Anda sesuai jadwal."), obGreyStyle(), balanceCard));
    content->addWidget(balanceCard);

    // 4. History.
    m_history = new QPushButton(QStringLiteral("Lihat Riwayat Transaksi"), m_content);
    m_history->setObjectName(QStringLiteral("historyButton"));
    m_history->setIcon(appIcon(AppIcon::History, QColor(AppColors::textPrimary), 18));
    AppTheme::markSecondaryButton(m_history);
    connect(m_history, &QPushButton::clicked, this, [this] { openTransactions(); });
    content->addWidget(m_history);

    // 5. Benefits (activation face).
    m_benefits = new QWidget(m_content);
    auto* benefits = new QVBoxLayout(m_benefits);
    benefits->setContentsMargins(0, 0, 0, 0);
    benefits->addWidget(obTextLabel(QStringLiteral("Keuntungan Bergabung"), QStringLiteral("font-size: 16px; font-weight: 700;"), m_benefits));
    auto* features = new QHBoxLayout();
    const auto featureCard = [&](AppIcon icon, const QString& title, const QString& line, const QString& name) {
        auto* f = obCard(m_benefits, name);
        auto* c = new QVBoxLayout(f);
        auto* symbol = new QLabel(f);
        symbol->setPixmap(appIconBadge(icon, QColor(kObPurple), 40));
        c->addWidget(symbol);
        c->addWidget(obTextLabel(title, QStringLiteral("font-weight: 700;"), f));
        c->addWidget(obTextLabel(line, obGreyStyle(), f));
        features->addWidget(f, 1);
    };
    featureCard(AppIcon::Qr, QStringLiteral("QRIS Statis"), QStringLiteral("Satu QR untuk semua"), QStringLiteral("featureQris"));
    featureCard(AppIcon::Wallet, QStringLiteral("E-Wallets"), QStringLiteral("OVO, Dana, LinkAja"), QStringLiteral("featureWallets"));
    benefits->addLayout(features);
    content->addWidget(m_benefits);

    // 6. Fees.
    auto* fees = obCard(m_content, QStringLiteral("feeBox"), QStringLiteral("#F5F3FF"));
    auto* feeColumn = new QVBoxLayout(fees);
    auto* feeTop = new QHBoxLayout();
    auto* percent = new QLabel(QStringLiteral("%"), fees);
    percent->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800; color: %1;").arg(AppTheme::colorName(kObPurple)));
    feeTop->addWidget(percent);
    auto* feeTitle = new QVBoxLayout();
    feeTitle->addWidget(obTextLabel(QStringLiteral("Biaya Transparan"), QStringLiteral("font-weight: 700;"), fees));
    feeTitle->addWidget(obTextLabel(QStringLiteral("Dipotong otomatis dari transaksi"), obGreyStyle(), fees));
    feeTop->addLayout(feeTitle, 1);
    feeColumn->addLayout(feeTop);
    const auto feeRow = [&](const QString& label, const QString& value) {
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(label, fees));
        row->addStretch(1);
        row->addWidget(obTextLabel(value, QStringLiteral("font-weight: 700;"), fees));
        feeColumn->addLayout(row);
    };
    // The rates are fixed text in the page and are not read from the store or the gateway, so a
    // change of fees means editing these lines.
    feeRow(QStringLiteral("QRIS"), QStringLiteral("0.7%"));
    feeColumn->addWidget(settings_ui::makeDivider(fees));
    feeRow(QStringLiteral("E-Wallets"), QStringLiteral("1.5%"));
    content->addWidget(fees);

    // 7. Acceptance switch.
    auto* switchTile = obCard(m_content, QStringLiteral("activeTile"));
    m_switchTile = switchTile;
    auto* switchColumn = new QVBoxLayout(switchTile);
    m_activeSwitch = new QCheckBox(QStringLiteral("Terima Pembayaran Online"), switchTile);
    m_activeSwitch->setObjectName(QStringLiteral("activeSwitch"));
    m_activeSwitch->setStyleSheet(QStringLiteral("font-weight: 700;"));
    switchColumn->addWidget(m_activeSwitch);
    switchColumn->addWidget(obTextLabel(
        QStringLiteral("Matikan sementara jika ingin berhenti menerima pembayaran digital via Xendit"), obGreyStyle(), switchTile));
    // Flipping the switch changes only the local flag and the page, so the balance card and
    // history button appear or vanish at once. The repository hears of it in _submit, which
    // compares the flag with the stored value.
    connect(m_activeSwitch, &QCheckBox::toggled, this, [this](bool on) {
        _isActive = on;
        rebuild();
    });
    content->addWidget(switchTile);

    // 8. Business details.
    content->addWidget(obTextLabel(QStringLiteral("Detail Bisnis"), QStringLiteral("font-size: 16px; font-weight: 700;"), m_content));
    _businessNameController = obAddField(content, QStringLiteral("Nama Bisnis"), QStringLiteral("Contoh: Kopi Senja"), AppIcon::Store,
                                       m_content, "businessName");
    _emailController = obAddField(content, QStringLiteral("Email Notifikasi"), QStringLiteral("contoh: finance@kopisenja.id"),
                                AppIcon::Email, m_content, "notificationEmail");

    // 9. Payout section.
    m_payoutSection = new QWidget(m_content);
    auto* payout = new QVBoxLayout(m_payoutSection);
    payout->setContentsMargins(0, 0, 0, 0);
    auto* payoutTop = new QHBoxLayout();
    payoutTop->addWidget(obTextLabel(QStringLiteral("Setelan Penarikan (Payout)"), QStringLiteral("font-size: 16px; font-weight: 700;"),
                                   m_payoutSection), 1);
    // The button sits outside the payout box, because the box is disabled as a whole while locked
    // and would take the button with it.
    m_unlock = new QPushButton(QStringLiteral("Buka Kunci"), m_payoutSection);
    m_unlock->setObjectName(QStringLiteral("unlockButton"));
    m_unlock->setIcon(appIcon(AppIcon::LockReset, QColor(kObBlue), 18));
    AppTheme::markTextButton(m_unlock);
    connect(m_unlock, &QPushButton::clicked, this, [this] { _requestUnlock(); });
    payoutTop->addWidget(m_unlock);
    payout->addLayout(payoutTop);
    m_lockedNotice = obNotice(m_payoutSection, AppIcon::Lock, kObAmber,
                            QStringLiteral("Keamanan Aktif: Rekening terkunci. Klik 'Buka Kunci' untuk mengubah."), "lockedNotice");
    payout->addWidget(m_lockedNotice);
    m_unlockedNotice = obNotice(m_payoutSection, AppIcon::CheckCircle, kObGreen,
                              QStringLiteral("Penyuntingan Dibuka: Anda dapat mengubah rekening payout sekarang."), "unlockedNotice");
    payout->addWidget(m_unlockedNotice);
    auto* box = obCard(m_payoutSection, QStringLiteral("payoutBox"));
    m_payoutBox = box;
    auto* boxColumn = new QVBoxLayout(box);
    m_channelProgress = new QProgressBar(box);
    m_channelProgress->setRange(0, 0);
    m_channelProgress->setTextVisible(false);
    m_channelProgress->setFixedHeight(4);
    m_channelProgress->setAccessibleName(QStringLiteral("Memuat saluran"));
    boxColumn->addWidget(m_channelProgress);
    auto* channelLabel = new QLabel(QStringLiteral("Saluran Tujuan"), box);
    AppTheme::markFieldLabel(channelLabel);
    boxColumn->addWidget(channelLabel);
    m_channelSearch = new QLineEdit(box);
    m_channelSearch->setObjectName(QStringLiteral("channelSearch"));
    m_channelSearch->setPlaceholderText(QStringLiteral("Cari bank atau e-wallet..."));
    m_channelSearch->setAccessibleName(QStringLiteral("Cari bank atau e-wallet"));
    m_channelSearch->addAction(appIcon(AppIcon::Search, QColor(AppColors::textSecondary), 18), QLineEdit::LeadingPosition);
    // Typing here only refills the picker. The chosen channel code stays as it is, even when the
    // search hides its row.
    connect(m_channelSearch, &QLineEdit::textChanged, this, [this] { rebuildChannelItems(); });
    boxColumn->addWidget(m_channelSearch);
    auto* pickerRow = new QHBoxLayout();
    m_channelPicker = new QComboBox(box);
    m_channelPicker->setObjectName(QStringLiteral("channelPicker"));
    m_channelPicker->setPlaceholderText(QStringLiteral("Pilih bank atau e-wallet"));
    channelLabel->setBuddy(m_channelPicker);
    // The activated signal comes from a choice by the user and not from setting the index in code.
    // The channel code travels as item data, so the label text can change without affecting what
    // is stored.
    connect(m_channelPicker, &QComboBox::activated, this, [this](int index) {
        if (m_fillingPicker || index < 0)
            return;
        _selectedChannelCode = m_channelPicker->itemData(index).toString();
        rebuild();
    });
    pickerRow->addWidget(m_channelPicker, 1);
    auto* clear = new QToolButton(box);
    clear->setObjectName(QStringLiteral("clearChannel"));
    clear->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textSecondary), 16));
    clear->setToolTip(QStringLiteral("Kosongkan pilihan"));
    clear->setAccessibleName(QStringLiteral("Kosongkan pilihan"));
    clear->setAutoRaise(true);
    // Going through selectChannel resets the picker's visible row together with the stored code;
    // resetting the code alone would leave the old row displayed.
    connect(clear, &QToolButton::clicked, this, [this] { selectChannel(std::nullopt); });
    pickerRow->addWidget(clear);
    boxColumn->addLayout(pickerRow);
    auto* boxFields = new QVBoxLayout();
    _accountNumberController = obAddField(boxFields, QStringLiteral("Nomor Rekening / HP"), QString(), AppIcon::Bank, box, "accountNumber");
    _accountNumberController->setInputMethodHints(Qt::ImhDigitsOnly);
    _accountNameController =
        obAddField(boxFields, QStringLiteral("Nama Pemilik Rekening / Akun"), QString(), AppIcon::Person, box, "accountName");
    boxColumn->addLayout(boxFields);
    payout->addWidget(box);
    content->addWidget(m_payoutSection);

    // 10. Main button, 11. footer.
    m_mainButton = new QPushButton(m_content);
    m_mainButton->setObjectName(QStringLiteral("mainButton"));
    m_mainButton->setMinimumHeight(44);
    connect(m_mainButton, &QPushButton::clicked, this, [this] { _submit(); });
    content->addWidget(m_mainButton);
    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    auto* lock = new QLabel(m_content);
    lock->setPixmap(appIconPixmap(AppIcon::Lock, QColor(AppColors::hint), 14));
    footer->addWidget(lock);
    footer->addWidget(obTextLabel(QStringLiteral("Secure payment by Xendit"), QStringLiteral("color: %1; font-size: 12px;")
                                                                                 .arg(AppTheme::colorName(AppColors::hint)),
                                m_content));
    footer->addStretch(1);
    content->addLayout(footer);

    // Set-up.
    const auto& user = m_container.read(currentUserProvider);
    if (user && user->isOwner()) {
        loadChannels();
        if (user->store()) {
            const auth::Store& store = *user->store();
            _businessNameController->setText(store.name());
            _emailController->setText(user->email().value_or(QString()));
            _accountNumberController->setText(store.xenditPayoutAccountNumber().value_or(QString()));
            _accountNameController->setText(store.xenditPayoutAccountName().value_or(QString()));
            _selectedChannelCode = store.xenditPayoutBankCode();
            _isActive = store.isXenditActive();
            // Keeps the payout account as it was when the form opened. _submit needs it to tell
            // fields the user edited from fields that merely show an old value. For a user without
            // a store it stays empty.
            m_payoutOpened = onlyKeys(StoreUpdate::ofStore(store).toJson(), kPayoutKeys);
        } else {
            _emailController->setText(user->email().value_or(QString()));
        }
    }
    {
        // The toggled handler is already connected at this point, so signals are blocked while the
        // stored state is put into the switch. Without that, filling in the form would count as a
        // flip by the user and run an early rebuild().
        const QSignalBlocker blocker(m_activeSwitch);
        m_activeSwitch->setChecked(_isActive);
    }
    // These are connected after the fields were filled, so the set-up does not redraw the page for
    // each one. From here on every keystroke runs rebuild(), since the withdraw button depends on
    // both texts being present.
    connect(_accountNumberController, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(_accountNameController, &QLineEdit::textChanged, this, [this] { rebuild(); });
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    rebuild();
    // The balance is fetched at the start only when its card is visible, which takes a gateway
    // account and acceptance switched on.
    if (isOwner() && _isUpdate() && _isActive)
        _loadBalance();
}

// Each pending coroutine holds its own shared copy of this flag, so it can still read false after
// the screen's memory is gone.
PaymentOnboardingScreen::~PaymentOnboardingScreen()
{
    *m_alive = false;
}

// The user is read anew on every call, so a change of login or role takes effect at once. With
// nobody signed in the answer is false, which closes the actions as well as the page.
bool PaymentOnboardingScreen::isOwner() const
{
    const auto& user = m_container.read(currentUserProvider);
    return user && user->isOwner();
}

// Decides between the two faces, and in _submit between updating an account and opening one. It is
// the presence of an account id that counts, not whether acceptance is switched on.
bool PaymentOnboardingScreen::_isUpdate() const
{
    const auto& user = m_container.read(currentUserProvider);
    return user && user->store() && user->store()->xenditAccountId().has_value();
}

std::optional<QString> PaymentOnboardingScreen::storedPayoutNumber() const
{
    const auto& user = m_container.read(currentUserProvider);
    if (!user || !user->store())
        return std::nullopt;
    return user->store()->xenditPayoutAccountNumber();
}

// The stored number is looked at, not the typed one, so entering a first account number does not
// lock the form under the user's hands. A store with an account but no payout number yet is open
// without a code. Holding a token opens the section, and dropping the token closes it again.
bool PaymentOnboardingScreen::_isPayoutLocked() const
{
    const std::optional<QString> number = storedPayoutNumber();
    return _isUpdate() && number && !number->isEmpty() && !_payoutVerificationToken;
}

// The limit is strict: a balance equal to the minimum payout is not enough. A balance that has not
// been loaded, or failed to load, counts as 0. The channel and both texts are taken from the form
// as it stands now.
bool PaymentOnboardingScreen::_canWithdraw() const
{
    return _balance.value_or(0) > payout_rules::kMinimumPayout && _selectedChannelCode && !_selectedChannelCode->isEmpty()
        && !_accountNumberController->text().isEmpty() && !_accountNameController->text().isEmpty();
}

QString PaymentOnboardingScreen::balanceText() const
{
    return _balance ? CurrencyFormatter::format(*_balance) : QString();
}

// The code is set before the picker is refilled, because the refill looks up its row by that code.
// A code that no listed channel has is accepted and leaves the picker without a row.
void PaymentOnboardingScreen::selectChannel(const std::optional<QString>& code)
{
    _selectedChannelCode = code;
    rebuildChannelItems();
    rebuild();
}

// Derives the whole page from the current state and sends no request, so it can be called after
// any change and as often as needed. Code that changes a member shown on the page has to call it,
// as nothing else brings the widgets up to date.
void PaymentOnboardingScreen::rebuild()
{
    const bool owner = isOwner();
    m_ownerOnly->setVisible(!owner);
    m_content->setVisible(owner);
    const bool update = _isUpdate();
    const QRgb headerColour = update ? kObBlue : kObPurple;
    m_headerCard->setStyleSheet(QStringLiteral("#headerCard { background: %1; border-radius: 16px; }").arg(AppTheme::colorName(headerColour)));
    m_headerIcon->setPixmap(appIconPixmap(update ? AppIcon::CheckCircle : AppIcon::Growth, Qt::white, 36));
    m_headerTitle->setText(update ? QStringLiteral("Pembayaran Aktif") : QStringLiteral("Terima Pembayaran Digital"));
    m_headerLine->setText(update ? QStringLiteral("Akun Xendit Anda sudah terhubung. Anda bisa memperbarui detail di bawah.")
                                 : QStringLiteral("Aktifkan QRIS & E-Wallet dalam hitungan menit. Langsung cair ke rekening."));

    const bool accountFaceOn = update && _isActive;
    m_balanceCard->setVisible(accountFaceOn);
    m_history->setVisible(accountFaceOn);
    // The balance has three states told apart by two members: neither value nor error means
    // loading, a value means loaded, and an error text without a value means failed. Clearing both
    // is therefore how a load is started visibly.
    const bool loadingBalance = !_balance && m_balanceError.isEmpty();
    m_balanceProgress->setVisible(loadingBalance);
    m_balanceValue->setVisible(_balance.has_value());
    m_balanceValue->setText(balanceText());
    m_balanceErrorRow->setVisible(!_balance && !m_balanceError.isEmpty());
    m_balanceErrorLabel->setText(m_balanceError);
    const bool canWithdraw = _canWithdraw();
    m_withdraw->setEnabled(canWithdraw);
    m_withdraw->setIcon(appIcon(AppIcon::OutwardArrow, canWithdraw ? QColor(kObBlue) : QColor(AppColors::hint), 16));
    m_withdraw->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border-radius: 12px; padding: 4px 10px;"
                                             " font-weight: 700; }")
                                  .arg(canWithdraw ? AppTheme::colorName(kObBlue) : AppTheme::colorName(AppColors::hint),
                                       canWithdraw ? QStringLiteral("#DBEAFE") : QStringLiteral("#F3F4F6")));
    m_withdraw->setToolTip(canWithdraw ? QStringLiteral("Tarik saldo ke rekening")
                                       : QStringLiteral("Saldo harus > Rp 10.000 dan rekening sudah diatur"));

    m_benefits->setVisible(!update);
    m_switchTile->setVisible(update);
    m_payoutSection->setVisible(update);
    // The lock follows from the stored number and the token and has no flag of its own. The green
    // notice below depends on the token alone, so a section that never needed a code shows neither
    // notice.
    const bool locked = _isPayoutLocked();
    m_unlock->setVisible(locked);
    m_unlock->setEnabled(!_isLoading);
    m_lockedNotice->setVisible(locked);
    m_unlockedNotice->setVisible(_payoutVerificationToken.has_value());
    m_payoutBox->setEnabled(!locked);
    if (locked) {
        // rebuild() runs on every keystroke, so the effect is installed only when there is none
        // yet. The widget owns its effect, and setting null deletes it and brings back full
        // opacity.
        if (!m_payoutBox->graphicsEffect()) {
            auto* dim = new QGraphicsOpacityEffect(m_payoutBox);
            dim->setOpacity(0.6);
            m_payoutBox->setGraphicsEffect(dim);
        }
    } else if (m_payoutBox->graphicsEffect()) {
        m_payoutBox->setGraphicsEffect(nullptr);
    }
    // Having a list ends the progress bar even when the list is empty, and a failed load stores an
    // empty one.
    m_channelProgress->setVisible(!m_channels.has_value());

    m_mainButton->setText(_isLoading ? QStringLiteral("Memproses...")
                                     : (update ? QStringLiteral("Simpan Perubahan") : QStringLiteral("Aktifkan Sekarang")));
    // The accessible name keeps naming the action while the visible text switches to the progress
    // wording.
    m_mainButton->setAccessibleName(update ? QStringLiteral("Simpan Perubahan") : QStringLiteral("Aktifkan Sekarang"));
    m_mainButton->setEnabled(!_isLoading);
}

// Refills the picker from the channel list, the currency filter and the search text, then finds
// the chosen channel again. The filling flag is raised for the duration so that the picker's
// handler cannot take a row change made here for a choice by the user. _selectedChannelCode is
// only read.
void PaymentOnboardingScreen::rebuildChannelItems()
{
    m_fillingPicker = true;
    m_channelPicker->clear();
    const QJsonArray shown = searchPayoutChannels(idrPayoutChannels(m_channels.value_or(QJsonArray())), m_channelSearch->text());
    int selected = -1;
    for (const QJsonValue& v : shown) {
        const QJsonObject channel = v.toObject();
        const QString code = channel.value(QStringLiteral("channel_code")).toString();
        // The row number is taken before the item is added, so the count so far is the row it will
        // get: with two items already in, a match becomes row 2. The first match wins if a code
        // occurs twice, and -1 remains when there is none.
        if (selected < 0 && _selectedChannelCode && code == *_selectedChannelCode)
            selected = m_channelPicker->count();
        m_channelPicker->addItem(payoutChannelLabel(channel), code);
    }
    // A stored code without a matching channel stays chosen (and is sent) without being shown.
    m_channelPicker->setCurrentIndex(selected);
    m_fillingPicker = false;
}

// Runs once, from the set-up of an owner's screen. A failed request is kept as an empty list, so
// the progress bar goes away and the picker simply has no rows.
QCoro::Task<> PaymentOnboardingScreen::loadChannels()
{
    auto repository = m_container.read(storeRepositoryProvider);
    // Both flags are copied into the coroutine before it suspends. Afterwards they are tested
    // before any member is touched: the first covers the screen, the second the container it
    // refers to.
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    auto task = repository->getPayoutChannels();
    const Result<QJsonArray> result = co_await std::move(task);
    if (!*alive || !*containerAlive)
        co_return;
    m_channels = result ? *result : QJsonArray();
    rebuildChannelItems();
    rebuild();
}

// Serves the first load, the refresh and retry buttons, and the reload after a payout. The old
// value and error are cleared before the request, so the card shows progress and the withdraw
// button is off until an answer comes.
QCoro::Task<> PaymentOnboardingScreen::_loadBalance()
{
    if (!isOwner())
        co_return;
    _balance.reset();
    m_balanceError.clear();
    rebuild();
    auto repository = m_container.read(storeRepositoryProvider);
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    auto task = repository->getXenditBalance();
    const Result<double> result = co_await std::move(task);
    if (!*alive || !*containerAlive)
        co_return;
    if (result) {
        _balance = *result;
    } else {
        qDebug().noquote() << "Failed to load balance: " + result.error();
        // Shown with a retry rather than a progress circle that never ends.
        m_balanceError = QStringLiteral("Gagal memuat saldo: ") + result.error();
    }
    rebuild();
}

// Looks up the messenger from this widget at the time of the call, and shows nothing when there is
// none.
void PaymentOnboardingScreen::showMessage(const QString& text, bool error, int durationMs)
{
    SnackBarOptions options;
    options.text = text;
    options.kind = error ? SnackBarKind::Error : SnackBarKind::Success;
    options.durationMs = durationMs;
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(options);
}

// The callback is handed to the snack bar and can be run long after the caller has finished. It
// must not hold a bare pointer to the screen; _submit passes one that checks a guarded pointer
// first.
void PaymentOnboardingScreen::showRetry(const QString& text, std::function<void()> retry)
{
    SnackBarOptions options;
    options.text = text;
    options.kind = SnackBarKind::Error;
    options.durationMs = 8000;
    options.actionLabel = QStringLiteral("Coba Lagi");
    options.onAction = std::move(retry);
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(options);
}

// Saves in a fixed order: the acceptance switch if it changed, then the gateway account, then the
// payout account, and last a fresh read of the user. A failed switch stops everything after it,
// and a failed account call skips the payout step. Steps that already went through are not undone
// when a later one fails.
QCoro::Task<> PaymentOnboardingScreen::_submit()
{
    // A second press while a save is running ends here. The flag is shared with _sendOTP, so a
    // save and a code request cannot overlap from this screen.
    if (_isLoading || !isOwner())
        co_return;
    _isLoading = true;
    rebuild();
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    const auto stillHere = [&] { return *alive && *containerAlive; };
    auto repository = m_container.read(storeRepositoryProvider);
    try {
        // Email, name and the choice between updating and activating are fixed before the first
        // wait. Edits made during the calls do not reach the account request, and a user record
        // that changes meanwhile cannot switch the branch halfway.
        const QString email = _emailController->text();
        const QString businessName = _businessNameController->text();
        const bool update = _isUpdate();
        bool stop = false;
        if (update) {
            const auto& user = m_container.read(currentUserProvider);
            const std::optional<bool> stored =
                user && user->store() ? std::optional<bool>(user->store()->isXenditActive()) : std::nullopt;
            // The call is made only when the switch differs from the stored state: stored true
            // with the switch off sends false, while stored true with the switch on sends nothing.
            if (stored != std::optional<bool>(_isActive)) {
                auto toggle = repository->toggleXenditPayment(_isActive);
                const Result<auth::Store> toggled = co_await std::move(toggle);
                if (!stillHere())
                    co_return;
                if (!toggled) {
                    showMessage(toggled.error(), true);
                    stop = true;
                }
            }
        }
        if (!stop) {
            // The empty error only gives the variable a starting value; one of the two branches
            // below always replaces it.
            Result<auth::Store> account = Err(QString());
            if (update) {
                auto call = repository->updateXenditAccount(email, businessName);
                account = co_await std::move(call);
            } else {
                auto call = repository->enableXenditPayment(email, businessName);
                account = co_await std::move(call);
            }
            if (!stillHere())
                co_return;
            std::optional<QString> payoutError;
            bool payoutKept = false;
            StoreUpdate payout;
            if (account) {
                payout.xenditPayoutBankCode = _selectedChannelCode.value_or(QString());
                payout.xenditPayoutAccountNumber = _accountNumberController->text();
                payout.xenditPayoutAccountName = _accountNameController->text();
                // Only what the user changed goes, over the payout account as the store record
                // just answered holds it.
                const QJsonObject mine = payout.toJson();
                const QJsonObject opened = m_payoutOpened.isEmpty() ? mine : m_payoutOpened;
                auto merging = editToSend(this, opened, mine, onlyKeys(StoreUpdate::ofStore(*account).toJson(), kPayoutKeys),
                                          EditFieldNames{});
                const EditToSend edit = co_await std::move(merging);
                if (!stillHere())
                    co_return;
                // No body means there is nothing to send. updateStore is then skipped and no
                // payout error is set, so the save goes on to the success message.
                payoutKept = !edit.body;
                if (edit.body)
                    payout = StoreUpdate::fromJson(*edit.body);
                // With no channel chosen the code was set to empty text above. It is turned into
                // no value here, so updateStore gets no bank code instead of a blank one.
                if (payout.xenditPayoutBankCode && payout.xenditPayoutBankCode->isEmpty())
                    payout.xenditPayoutBankCode.reset();
                // The token has to be set after the merge, because fromJson replaces the whole
                // update and would drop a token set earlier. It stays empty when the section was
                // open without a code.
                payout.payoutVerificationToken = _payoutVerificationToken;
            }
            if (account && !payoutKept) {
                auto save = repository->updateStore(payout);
                const Result<auth::Store> saved = co_await std::move(save);
                if (!stillHere())
                    co_return;
                // The refusal is remembered rather than shown at once, because the account part
                // has already succeeded and the user record must still be read again below.
                if (!saved)
                    payoutError = saved.error();
            }
            if (!account) {
                showMessage(account.error(), true);
                // The answer may only have been lost after the account was made: the store record
                // is read again, so a second press updates that account rather than open another.
                if (!update)
                    m_container.read(authRepositoryProvider)->getMe();
            } else {
                // The account call went through: the store record is fetched again either way.
                auto authRepository = m_container.read(authRepositoryProvider);
                authRepository->getMe();
                if (payoutError) {
                    // The payout account was refused: say so, keep the token for another try.
                    QPointer<PaymentOnboardingScreen> target(this);
                    // The retry runs the whole of _submit again, so each step is decided anew from
                    // the user record at that time. It can get past the loading check because the
                    // flag is cleared at the end of this run.
                    showRetry(*payoutError, [target] {
                        if (target)
                            target->_submit();
                    });
                } else {
                    showMessage(update ? QStringLiteral("Pengaturan pembayaran diperbarui.")
                                       : QStringLiteral("Aktivasi berhasil. Silakan cek email Anda."),
                                false);
                    // The token is given up only once the save went through. If the store has a
                    // payout number, the next rebuild() locks the section again and another change
                    // needs a new code.
                    _payoutVerificationToken.reset();
                    if (!update) {
                        // After an activation the screen closes itself. The flag is cleared before
                        // pop() and the coroutine returns right after it, so no member is touched
                        // once the page has been taken off. The page is popped only when it is on
                        // top, which keeps another page opened above it in place.
                        _isLoading = false;
                        if (auto* nav = navigatorHolding(this); nav && nav->top() == this)
                            nav->pop();
                        co_return;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        // An exception can arrive out of one of the waits, when the screen may already be gone, so
        // the flags are checked before the message is shown.
        if (!stillHere())
            co_return;
        showMessage(QStringLiteral("Terjadi kesalahan: ") + QString::fromUtf8(e.what()), true);
    }
    if (!stillHere())
        co_return;
    // Reached after success of an update and after every reported failure, so the main and unlock
    // buttons come back for another try.
    _isLoading = false;
    rebuild();
}

// Asks for a verification code and returns the address it was sent to. No value means that no
// dialog should open: a request is already running, the user is not the owner, the waiting time is
// not over, the request failed, or the screen is gone. Failures and the waiting time are reported
// here, so callers need no message of their own.
QCoro::Task<std::optional<QString>> PaymentOnboardingScreen::_sendOTP()
{
    if (_isLoading || !isOwner())
        co_return std::nullopt;
    if (_lastOtpRequestTime) {
        // Whole seconds since the last successful request. After 45 seconds the message says to
        // wait 15 more, after 59 it says 1, and from 60 on the request goes through.
        const qint64 elapsed = _lastOtpRequestTime->secsTo(appClock().now());
        if (elapsed < 60) {
            SnackBarOptions options;
            options.text = QStringLiteral("Mohon tunggu %1 detik lagi.").arg(60 - elapsed);
            options.background = QColor(kObOrange);
            if (auto* messenger = ScaffoldMessenger::of(this))
                messenger->showSnackBar(options);
            co_return std::nullopt;
        }
    }
    _isLoading = true;
    rebuild();
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    auto repository = m_container.read(storeRepositoryProvider);
    auto task = repository->requestPayoutVerification();
    const Result<QJsonObject> result = co_await std::move(task);
    if (!*alive || !*containerAlive)
        co_return std::nullopt;
    _isLoading = false;
    rebuild();
    if (!result) {
        showMessage(result.error(), true);
        co_return std::nullopt;
    }
    // The waiting time starts with a successful answer, so a failed request can be repeated at
    // once. A missing email in the answer gives an empty address, which still counts as a value
    // and opens the dialog.
    _lastOtpRequestTime = appClock().now();
    co_return result->value(QStringLiteral("email")).toString();
}

// Chains the code request and the dialog. The flag is tested before the address, because the
// address is also empty when the screen went away during the request.
QCoro::Task<> PaymentOnboardingScreen::_requestUnlock()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto send = _sendOTP();
    const std::optional<QString> address = co_await std::move(send);
    if (!*alive || !address)
        co_return;
    co_await _showVerificationDialog(*address);
}

// Trades the typed code for a token, and the boolean tells the dialog whether it was accepted. The
// code is taken by value so that it lives in the coroutine for as long as the request runs. A
// refused code leaves an earlier token untouched.
QCoro::Task<bool> PaymentOnboardingScreen::verifyCode(QString code)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    auto repository = m_container.read(storeRepositoryProvider);
    auto task = repository->verifyPayoutCode(code);
    const Result<QString> result = co_await std::move(task);
    if (!*alive || !*containerAlive)
        co_return false;
    if (!result) {
        showMessage(result.error(), true);
        co_return false;
    }
    // Setting the token is what opens the section: _isPayoutLocked turns false, so the rebuild()
    // that follows enables the box and swaps the notices. It is kept for _submit, which sends it
    // with the payout account.
    _payoutVerificationToken = *result;
    rebuild();
    showMessage(QStringLiteral("Berhasil! Pengaturan rekening dibuka."), false, 4000);
    co_return true;
}

QCoro::Task<> PaymentOnboardingScreen::_showVerificationDialog(QString address)
{
    // Both callbacks are stored in the dialog and hold a guarded pointer, so a call that comes
    // after the screen is destroyed answers "not verified" or does nothing. Nothing of the screen
    // is used after the wait below, so no alive flag is needed here.
    QPointer<PaymentOnboardingScreen> self(this);
    ModernOTPDialog::Verify verify = [self](QString code) {
        return self ? self->verifyCode(std::move(code)) : obNotVerified();
    };
    ModernOTPDialog::Resend resend = [self] { return obResendFor(self); };
    auto* dialog = new ModernOTPDialog(address, std::move(verify), std::move(resend), this);
    auto shown = showDialog(dialog);
    co_await std::move(shown);
}

// Opens the withdrawal dialog with the balance known so far, or 0 when none is loaded. Any result
// other than Accepted leaves the page as it was.
QCoro::Task<> PaymentOnboardingScreen::_showPayoutDialog()
{
    if (!isOwner())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    auto* dialog = new PayoutDialog(m_container, _balance.value_or(0), this);
    auto shown = showDialog(dialog);
    const int code = co_await std::move(shown);
    if (!*alive || code != QDialog::Accepted)
        co_return;
    // The figure from before the payout is removed at once. Until the reload two seconds later the
    // card shows progress, and the withdraw button is off because a missing balance counts as 0.
    _balance.reset();
    m_balanceError.clear();
    rebuild();
    // The dashboard's copy is stale too.
    if (*m_container.aliveFlag())
        m_container.invalidate(xenditBalanceProvider);
    appClock().singleShot(2000, this, [this] { _loadBalance(); });
}

void PaymentOnboardingScreen::openTransactions()
{
    if (!isOwner())
        return;
    // The page is created only when there is a navigator to push it to, so none is left without an
    // owner.
    if (auto* nav = Navigator::of(this))
        nav->push(new XenditTransactionsScreen(m_container));
}
