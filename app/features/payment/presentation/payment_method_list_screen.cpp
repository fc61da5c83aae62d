/*
 * Shows the store's payment methods as filterable cards below a banner for the online payment
 * gateway, and lets owners and managers add, edit and delete them. _loadMethods fills m_methods or
 * m_loadError, view() derives the page to show from them, and rebuild() redraws from that state,
 * so handlers change the state first and rebuild after. The dialog collects input and shows
 * errors, while the free coroutine pmSavePaymentMethod merges an edit with the server's values and
 * sends it. A successful save or delete patches m_methods where it can and then reloads quietly.
 * Widgets and the container may end during a wait, so coroutines test their guards before using
 * the screen again.
 */
#include "features/payment/presentation/payment_method_list_screen.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/network/repeat_key.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/unreadable_label.h"
#include "features/auth/models/store.h"
#include "features/auth/providers/auth_providers.h"
#include "features/payment/data/payment_repository.h"
#include "features/payment/presentation/payment_onboarding_screen.h"
#include "features/store/presentation/settings_widgets.h"
#include "l10n/app_localizations.h"

namespace {

// Each row holds a key, the English text and the Indonesian one. The callers fill %1 with arg(),
// so it has to stay in both languages.
const L10nTable paymentMethodTexts({
    {"pmTitle", "Payment Methods", "Metode Pembayaran"},
    {"pmFilterAll", "All", "All"},
    {"pmFilterCash", "Cash", "Cash"},
    {"pmFilterCard", "Card", "Card"},
    {"pmFilterDigital", "Digital", "Digital"},
    {"pmEmptyTitle", "No payment methods found", "Metode pembayaran tidak ditemukan"},
    {"pmEmptyLine", "Add a payment method to get started", "Tambahkan metode pembayaran untuk memulai"},
    {"pmEmptyFilterTitle", "No %1 methods found", "%1 tidak ditemukan"},
    {"pmAdd", "Add Payment Method", "Tambah Metode Pembayaran"},
    {"pmActive", "Active", "Aktif"},
    {"pmInactive", "Inactive", "Tidak Aktif"},
    {"pmEdit", "Edit", "Edit"},
    {"pmDelete", "Delete", "Hapus"},
    {"pmNewTitle", "New Payment Method", "Metode Pembayaran Baru"},
    {"pmEditTitle", "Edit Payment Method", "Edit Metode Pembayaran"},
    {"pmName", "Method Name", "Nama Metode"},
    {"pmNameHint", "e.g., BCA, GoPay, OVO", "misal: BCA, GoPay, OVO"},
    {"pmType", "Payment Type", "Tipe Pembayaran"},
    {"pmCancel", "Cancel", "Batal"},
    {"pmSave", "Save Method", "Simpan Metode"},
    {"pmNotSaved", "Not saved: head office's values were kept", "Tidak disimpan: nilai kantor pusat dipertahankan"},
    {"pmError", "Error: ", "Kesalahan: "},
    {"pmRetry", "Retry", "Coba Lagi"},
    {"pmLoading", "Loading...", "Memuat..."},
    {"pmRefresh", "Refresh", "Segarkan"},
    {"pmDeleteTitle", "Delete Payment Method", "Hapus Metode Pembayaran"},
    {"pmDeleteQuestion", "Delete \"%1\"? It will no longer be offered at the till.",
     "Hapus \"%1\"? Metode ini tidak akan ditawarkan lagi di kasir."},
    {"pmDeleted", "Payment method deleted", "Metode pembayaran dihapus"},
    {"pmSaved", "Payment method saved", "Metode pembayaran disimpan"},
    {"pmNotAllowed", "Only the store owner and managers can manage payment methods.",
     "Hanya pemilik toko dan manajer yang dapat mengelola metode pembayaran."},
    {"pmOwnerOnlyGateway", "Only the store owner can manage online payments.",
     "Hanya pemilik toko yang dapat mengelola pembayaran online."},
});

QString pmText(const char* key)
{
    return AppLocalizations::current().text(key);
}

constexpr QRgb kPmGreen = 0xFF16A34A;
constexpr QRgb kPmGrey = 0xFF9CA3AF;
constexpr QRgb kPmAmber = 0xFFD97706;
constexpr QRgb kPmPurple = 0xFF7C3AED;

// Types other than cash and card share the QR icon, so "deposit" looks like "digital".
AppIcon pmTypeIcon(const QString& type)
{
    if (type == QLatin1String("cash"))
        return AppIcon::Money;
    if (type == QLatin1String("card"))
        return AppIcon::Payment;
    return AppIcon::Qr;
}

// "all" is no type but the filter that lets every method through. The position in this list is
// also the chip's button id and the index of its label.
const QStringList kPmFilters = {QStringLiteral("all"), QStringLiteral("cash"), QStringLiteral("card"),
                              QStringLiteral("digital")};
// The position here is the position in m_tiles. A method of another type, such as "deposit", has
// no tile.
const QStringList kPmTileTypes = {QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("digital")};

// A card that acts on a click, Enter or Space.
class pmClickableFrame : public QFrame {
public:
    explicit pmClickableFrame(std::function<void()> onClick, QWidget* parent = nullptr)
        : QFrame(parent), m_onClick(std::move(onClick))
    {
        // Focus and cursor follow the handler from the start: a frame made without one is skipped
        // by Tab.
        setClickable(bool(m_onClick));
    }
    void setOnClick(std::function<void()> onClick)
    {
        m_onClick = std::move(onClick);
        setClickable(bool(m_onClick));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release and only with the pointer still inside, so a press can be called off by
        // dragging away. position() and rect() are both in the frame's own coordinates.
        if (m_onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (m_onClick && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            // The key ends here. QFrame would ignore it, and it would travel on to the parent
            // widget.
            m_onClick();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    // Called whenever the handler is set, so that a frame without one neither takes focus nor
    // shows the hand cursor.
    void setClickable(bool clickable)
    {
        setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    std::function<void()> m_onClick;
};

// Builds a page with a picture and up to three more parts, and hands the parts back through the
// pointers. title must be given; a null line or button leaves that part out. The caller sets the
// texts. The stretches of 1 above and 2 below place the content a third of the way down the free
// height.
QWidget* pmCentredMessage(QWidget* parent, QLabel** title, QLabel** line, QPushButton** button, const QIcon& icon,
                        const char* objectName)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QLatin1String(objectName));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* picture = new QLabel(page);
    picture->setPixmap(icon.pixmap(72, 72));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    *title = new QLabel(page);
    (*title)->setObjectName(QStringLiteral("messageTitle"));
    (*title)->setAlignment(Qt::AlignCenter);
    (*title)->setWordWrap(true);
    (*title)->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    column->addWidget(*title);
    if (line) {
        *line = new QLabel(page);
        (*line)->setAlignment(Qt::AlignCenter);
        (*line)->setWordWrap(true);
        (*line)->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
        column->addWidget(*line);
    }
    if (button) {
        *button = new QPushButton(page);
        column->addWidget(*button, 0, Qt::AlignCenter);
    }
    column->addStretch(2);
    return page;
}

// Creates or updates a method; the error text, or none when saved. A free coroutine: it must not
// live in a closure that the dialog may drop while the request runs.
// A create goes under `key`; when its outcome is unknown, `reread` shows whether it was made.
QCoro::Task<std::optional<QString>> pmSavePaymentMethod(ProviderContainer* container, std::shared_ptr<const bool> alive,
                                                      std::optional<PaymentMethod> method, QString name, QString type,
                                                      bool enabled, std::shared_ptr<RepeatKey> key,
                                                      std::function<void()> reread,
                                                      std::shared_ptr<std::optional<PaymentMethod>> saved,
                                                      QPointer<QWidget> asker)
{
    // With the container gone there is nothing to read a token from. The empty answer is the same
    // as for a save, so _showMethodDialog tests the flag itself before it reports one.
    if (!*alive)
        co_return std::nullopt;
    const std::optional<QString> token = container->read(authTokenProvider);
    if (!token)
        co_return std::optional<QString>(QStringLiteral("No token found"));
    auto repository = container->read(paymentRepositoryProvider);
    std::optional<QString> error;
    try {
        if (method) {
            // Only what the user changed goes, over the method as head office holds it now.
            const auto bodyOf = [](const QString& n, const QString& t, bool on) {
                return QJsonObject{{QStringLiteral("name"), n}, {QStringLiteral("type"), t}, {QStringLiteral("is_enabled"), on}};
            };
            // Three states meet below: method is what the form opened with, name, type and enabled
            // are what the user left in it, and current is what the server holds. For example,
            // opened as "Card A", on, and renamed to "Card B" while someone else switched it off:
            // "Card B", off, is what should go out.
            auto reading = repository->getServerPaymentMethod(*token, method->id());
            const Result<PaymentMethod> current = co_await std::move(reading);
            // asker is the dialog. If it is gone by now, the edit is dropped before anything is
            // written.
            if (!*alive || !asker)
                co_return std::nullopt;
            // A failed read does not end the save here: its error travels in currentBody, and
            // editToSend answers for it.
            const Result<QJsonObject> currentBody =
                current ? Result<QJsonObject>(bodyOf(current->name(), current->type(), current->isEnabled()))
                        : Result<QJsonObject>(Err(current.error()));
            // Gives the body keys the labels of the form's fields; a key other than name and type
            // gets the label of the switch.
            const EditFieldNames names{[](const QString& key) {
                                           return pmText(key == QLatin1String("name") ? "pmName"
                                                         : key == QLatin1String("type") ? "pmType" : "pmActive");
                                       },
                                       {}};
            auto merging = editToSend(asker, bodyOf(method->name(), method->type(), method->isEnabled()),
                                      bodyOf(name, type, enabled), currentBody, names);
            const EditToSend edit = co_await std::move(merging);
            if (!*alive)
                co_return std::nullopt;
            // Without a body nothing is sent. This counts as an error even when no reason came
            // with it, so that the dialog stays open and says so.
            if (!edit.body)
                co_return std::optional<QString>(edit.refusal.isEmpty() ? pmText("pmNotSaved") : edit.refusal);
            // The merged values replace the typed ones and may differ from what the form shows.
            name = edit.body->value(QLatin1String("name")).toString();
            type = edit.body->value(QLatin1String("type")).toString();
            enabled = edit.body->value(QLatin1String("is_enabled")).toBool();
            auto task = repository->updatePaymentMethod(*token, method->id(), name, type, enabled);
            const Result<PaymentMethod> r = co_await std::move(task);
            if (!r)
                error = r.error();
            else if (saved)
                *saved = *r;
        } else {
            // A new method takes the server's enabled state.
            // A repeat of the same method after a lost answer goes under the same key.
            const KeyedWrite write{key->forBody(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("type"), type}})};
            auto task = repository->createPaymentMethod(*token, name, type, write);
            const Result<PaymentMethod> r = co_await std::move(task);
            // A success whose answer gave no id leaves saved empty: a card with id 0 could not be
            // edited or deleted on the server. The reload after the dialog brings the method in.
            if (!r)
                error = r.error();
            else if (saved && r->id() > 0)
                *saved = *r;
            // When the answer was lost the method may exist all the same, so the list behind the
            // dialog is read again while the dialog keeps its error. A plain refusal needs no such
            // read.
            if (!r && write.outcomeUnknown() && *alive && reread)
                reread();
        }
    } catch (const std::exception& e) {
        // onSave catches nothing: an exception that got through would leave m_saving set and the
        // Save button disabled.
        error = QString::fromUtf8(e.what());
    }
    co_return error;
}

} // namespace

// Chooses one of three faces, the live one first: a live store also has an account, as a rule, and
// would otherwise look pending. status depends on the account id alone, so it can accompany a live
// face too. No store at all gives the inactive face.
GatewayBannerFace gatewayBannerFace(const std::optional<auth::Store>& store)
{
    GatewayBannerFace face;
    if (store && store->xenditAccountId())
        face.status = store->xenditStatusMessage();
    if (store && store->isXenditLive()) {
        face.tone = GatewayBannerFace::Tone::Live;
        face.title = QStringLiteral("Pembayaran Digital Aktif");
        face.subtitle = QStringLiteral("QRIS & E-Wallets siap digunakan");
    } else if (store && store->xenditAccountId()) {
        face.tone = GatewayBannerFace::Tone::Pending;
        // An account that is active but not live waits for verification; one that is not active
        // shows as switched off. Both keep the pending tone.
        face.title = store->isXenditActive() ? QStringLiteral("Menunggu Verifikasi")
                                             : QStringLiteral("Pembayaran Online Nonaktif");
        face.subtitle = QStringLiteral("Perbarui detail akun Xendit Anda");
    } else {
        face.tone = GatewayBannerFace::Tone::Inactive;
        face.title = QStringLiteral("Aktifkan Pembayaran Online");
        face.subtitle = QStringLiteral("Terima QRIS & E-Wallets via Xendit");
    }
    return face;
}

// ---- PaymentMethodDialog

PaymentMethodDialog::PaymentMethodDialog(std::optional<PaymentMethod> method, Save save, QWidget* parent)
    : QDialog(parent), m_save_fn(std::move(save)), m_type(method ? method->type() : QStringLiteral("cash"))
{
    setObjectName(QStringLiteral("paymentMethodDialog"));
    const QString title = pmText(method ? "pmEditTitle" : "pmNewTitle");
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    column->addWidget(heading);

    auto* nameLabel = new QLabel(pmText("pmName"), this);
    AppTheme::markFieldLabel(nameLabel);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("methodName"));
    m_name->setPlaceholderText(pmText("pmNameHint"));
    m_name->setText(method ? method->name() : QString());
    nameLabel->setBuddy(m_name);
    column->addWidget(nameLabel);
    column->addWidget(m_name);

    auto* typeLabel = new QLabel(pmText("pmType"), this);
    AppTheme::markFieldLabel(typeLabel);
    column->addWidget(typeLabel);
    auto* tiles = new QHBoxLayout();
    // Tiles are appended in the order of kPmTileTypes, since selectType and typeTile find a tile
    // by that index.
    for (const QString& type : kPmTileTypes) {
        auto* tile = new QToolButton(this);
        tile->setObjectName(QStringLiteral("typeTile_") + type);
        tile->setText(type.toUpper());
        tile->setAccessibleName(type.toUpper());
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setIconSize(QSize(26, 26));
        tile->setCheckable(true);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tile->setMinimumHeight(72);
        // A checkable button flips itself when clicked, so a click on the chosen tile would
        // uncheck it. selectType sets all tiles anew and checks it again.
        connect(tile, &QToolButton::clicked, this, [this, type] { selectType(type); });
        tiles->addWidget(tile);
        m_tiles.append(tile);
    }
    column->addLayout(tiles);

    m_enabled = new QCheckBox(this);
    m_enabled->setObjectName(QStringLiteral("methodEnabled"));
    m_enabled->setChecked(method ? method->isEnabled() : true);
    connect(m_enabled, &QCheckBox::toggled, this, [this] { refreshSwitch(); });
    column->addWidget(m_enabled);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("methodError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
    m_error->hide();
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(pmText("pmCancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markSecondaryButton(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = new QPushButton(pmText("pmSave"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // As the default button, Save also answers Enter in the name field.
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] { onSave(); });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(m_save, 1);
    column->addLayout(buttons);

    // Neither has run yet: the type came from the initializer list, and the switch was set before
    // its signal was connected. Both calls draw the opening state.
    selectType(m_type);
    refreshSwitch();
}

// Null for a type that has no tile.
QAbstractButton* PaymentMethodDialog::typeTile(const QString& type) const
{
    const qsizetype i = kPmTileTypes.indexOf(type);
    return i < 0 ? nullptr : m_tiles.at(i);
}

// Goes by whether the label itself was hidden, not by whether it is on screen, so an error is
// answered even while the dialog is not shown. Once hidden it answers an empty text, though the
// label still holds the last error.
QString PaymentMethodDialog::errorText() const
{
    return m_error->isVisible() || !m_error->isHidden() ? m_error->text() : QString();
}

void PaymentMethodDialog::selectType(const QString& type)
{
    // A type without a tile is kept as well: a "deposit" method opens with no tile checked and
    // keeps its type unless the user clicks one.
    m_type = type;
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        const bool on = kPmTileTypes.at(i) == type;
        QAbstractButton* tile = m_tiles.at(i);
        tile->setChecked(on);
        // The style sheet's colour applies to the text and not to the icon, so the icon is drawn
        // again to match the new background.
        tile->setIcon(appIcon(pmTypeIcon(kPmTileTypes.at(i)), on ? QColor(Qt::white) : QColor(AppColors::textSecondary), 26));
        tile->setStyleSheet(on ? QStringLiteral("QToolButton { background: %1; color: white; border-radius: 10px; font-weight: 700; }")
                                     .arg(AppTheme::colorName(kPmGreen))
                               : QStringLiteral("QToolButton { background: white; color: %1; border: 1px solid %2;"
                                                " border-radius: 10px; font-weight: 600; }")
                                     .arg(AppTheme::colorName(AppColors::textSecondary), AppTheme::colorName(AppColors::border)));
    }
}

void PaymentMethodDialog::refreshSwitch()
{
    const bool on = m_enabled->isChecked();
    m_enabled->setText(pmText(on ? "pmActive" : "pmInactive"));
    m_enabled->setIcon(appIcon(on ? AppIcon::CheckCircle : AppIcon::Close, on ? QColor(kPmGreen) : QColor(kPmGrey), 18));
}

QCoro::Task<> PaymentMethodDialog::onSave()
{
    // One save at a time. The disabled button stops clicks, and this test stops any other way in
    // until the first request has ended.
    if (m_saving || !m_save_fn)
        co_return;
    m_saving = true;
    m_save->setEnabled(false);
    m_error->hide();
    QPointer<PaymentMethodDialog> self(this);
    // The fields are read before the wait, so typing during the request does not alter what is
    // sent. The dialog passes itself as the parent for questions the save may have to ask.
    auto task = m_save_fn(m_name->text(), m_type, m_enabled->isChecked(), this);
    const std::optional<QString> error = co_await std::move(task);
    // Closing the dialog can destroy it during the request, and its members with it.
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    if (!error) {
        // _showMethodDialog waits for this code and takes Accepted as saved.
        accept();
        co_return;
    }
    // Refused: the dialog stays with what was typed, so Save tries again.
    m_error->setText(*error);
    m_error->show();
}

// ---- PaymentMethodListScreen

PaymentMethodListScreen::PaymentMethodListScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("PaymentMethodListScreen"));
    setWindowTitle(pmText("pmTitle"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(16, 12, 16, 16);
    page->setSpacing(12);

    PageHeader* header = PageHeader::of(this);
    auto* refresh = makeHeaderIconButton(AppIcon::Refresh, pmText("pmRefresh"), header);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QToolButton::clicked, this, [this] {
        // The button and the shortcut stay in place when the user changes, so the right is tested
        // at each press. The load is quiet: the present list remains on view until the new one
        // arrives.
        if (mayManage())
            _loadMethods(true);
    });
    header->addAction(refresh);
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, [this] {
        if (mayManage())
            _loadMethods(true);
    });

    // The gateway banner.
    auto* banner = new pmClickableFrame({}, this);
    // The member has a base type, and rebuildBanner casts it back to pmClickableFrame, so no other
    // kind of widget may be put in it. The click handler is empty until rebuildBanner sets it for
    // the current user.
    m_banner = banner;
    m_banner->setObjectName(QStringLiteral("gatewayBanner"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(16, 14, 16, 14);
    m_bannerIcon = new QLabel(m_banner);
    bannerRow->addWidget(m_bannerIcon);
    auto* bannerText = new QVBoxLayout();
    auto* titleRow = new QHBoxLayout();
    m_bannerTitle = new QLabel(m_banner);
    m_bannerTitle->setObjectName(QStringLiteral("bannerTitle"));
    m_bannerTitle->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: 700; background: transparent;"));
    m_bannerStatus = new QLabel(m_banner);
    m_bannerStatus->setObjectName(QStringLiteral("bannerStatus"));
    m_bannerStatus->setStyleSheet(QStringLiteral("color: white; background: rgba(255,255,255,0.25); border-radius: 8px;"
                                                 " padding: 2px 8px; font-size: 11px; font-weight: 700;"));
    titleRow->addWidget(m_bannerTitle);
    titleRow->addWidget(m_bannerStatus);
    titleRow->addStretch(1);
    bannerText->addLayout(titleRow);
    m_bannerSubtitle = new QLabel(m_banner);
    m_bannerSubtitle->setObjectName(QStringLiteral("bannerSubtitle"));
    m_bannerSubtitle->setWordWrap(true);
    m_bannerSubtitle->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.9); background: transparent;"));
    bannerText->addWidget(m_bannerSubtitle);
    bannerRow->addLayout(bannerText, 1);
    m_bannerArrow = new QLabel(m_banner);
    m_bannerArrow->setPixmap(appIconPixmap(AppIcon::Forward, Qt::white, 20));
    bannerRow->addWidget(m_bannerArrow);
    page->addWidget(m_banner);

    // The type filter.
    auto* chipRow = new QWidget(this);
    auto* chipScroll = new QScrollArea(this);
    // The member is the scroll area and not the inner row, so that hiding it takes the whole 48
    // pixel strip away.
    m_chipRow = chipScroll;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(48);
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 4, 0, 4);
    m_chips = new QButtonGroup(this);
    m_chips->setExclusive(true);
    // The labels follow the order of kPmFilters; the loop uses one index for the label, the filter
    // and the button id.
    const char* chipKeys[] = {"pmFilterAll", "pmFilterCash", "pmFilterCard", "pmFilterDigital"};
    for (int i = 0; i < kPmFilters.size(); ++i) {
        auto* chip = new QPushButton(pmText(chipKeys[i]), chipRow);
        chip->setObjectName(QStringLiteral("filter_") + kPmFilters.at(i));
        chip->setCheckable(true);
        chip->setChecked(i == 0);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                                           " border-radius: 16px; padding: 6px 16px; }"
                                           "QPushButton:checked { background: %3; color: white; border-color: %3; }")
                                .arg(AppTheme::colorName(AppColors::textPrimary), AppTheme::colorName(AppColors::border),
                                     AppTheme::colorName(kPmGreen)));
        m_chips->addButton(chip, i);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    chipScroll->setWidget(chipRow);
    // idClicked comes from a user's click and not from setChecked, so setFilter can check a chip
    // without being called again.
    connect(m_chips, &QButtonGroup::idClicked, this, [this](int id) { setFilter(kPmFilters.value(id)); });
    page->addWidget(chipScroll);

    // The body.
    m_body = new QStackedWidget(this);
    // Pages are added in the order NotAllowed, Loading, Error, Empty, List. rebuild uses the value
    // of View as the page index, so a new page needs the same place in both.
    QLabel* notAllowedTitle = nullptr;
    m_body->addWidget(pmCentredMessage(m_body, &notAllowedTitle, nullptr, nullptr,
                                     appIcon(AppIcon::Lock, QColor(AppColors::hint), 72), "notAllowedView"));
    notAllowedTitle->setText(pmText("pmNotAllowed"));
    auto* loading = new QWidget(m_body);
    loading->setObjectName(QStringLiteral("loadingView"));
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinner->setAccessibleName(pmText("pmLoading"));
    loadingColumn->addStretch();
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    loadingColumn->addStretch();
    m_body->addWidget(loading);
    QPushButton* retry = nullptr;
    m_body->addWidget(pmCentredMessage(m_body, &m_errorLabel, nullptr, &retry,
                                     appIcon(AppIcon::Warning, QColor(AppColors::error), 72), "errorView"));
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setText(pmText("pmRetry"));
    // Not quiet: the error page appears while no list is loaded, so the spinner takes its place
    // during the new attempt.
    connect(retry, &QPushButton::clicked, this, [this] { _loadMethods(false); });
    m_body->addWidget(pmCentredMessage(m_body, &m_emptyTitle, &m_emptyLine, &m_emptyAdd,
                                     appIcon(AppIcon::Payment, QColor(AppColors::hint), 72), "emptyView"));
    m_emptyAdd->setObjectName(QStringLiteral("emptyAddButton"));
    m_emptyAdd->setText(pmText("pmAdd"));
    m_emptyAdd->setIcon(appIcon(AppIcon::Plus, Qt::white, 18));
    connect(m_emptyAdd, &QPushButton::clicked, this, [this] { _showMethodDialog(std::nullopt); });
    auto* scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("listView"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent; setWidget below gives it to the scroll area.
    m_cardsHost = new QWidget();
    m_cards = new QVBoxLayout(m_cardsHost);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(10);
    scroll->setWidget(m_cardsHost);
    m_body->addWidget(scroll);
    m_unreadable = makeUnreadableLabel(QStringLiteral("unreadableMethods"), this);
    page->addWidget(m_unreadable);
    page->addWidget(m_body, 1);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    m_addButton = new QPushButton(this);
    m_addButton->setObjectName(QStringLiteral("addMethodButton"));
    m_addButton->setIcon(appIcon(AppIcon::Plus, Qt::white, 24));
    m_addButton->setFixedSize(56, 56);
    m_addButton->setStyleSheet(QStringLiteral("QPushButton { border-radius: 28px; }"));
    m_addButton->setToolTip(pmText("pmAdd"));
    m_addButton->setAccessibleName(pmText("pmAdd"));
    connect(m_addButton, &QPushButton::clicked, this, [this] { _showMethodDialog(std::nullopt); });
    bottom->addWidget(m_addButton);
    page->addLayout(bottom);

    // The rights, the banner and the visible controls all depend on the user, so a change of user
    // redraws the whole screen.
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    rebuild();
    if (mayManage())
        _loadMethods(false);
    else
        m_loading = false;
    rebuild();
}

PaymentMethodListScreen::~PaymentMethodListScreen() = default;

// The user is read at each call and not remembered, so a sign-out or another role counts from the
// next press or redraw.
bool PaymentMethodListScreen::mayManage() const
{
    const auto& user = m_container.read(currentUserProvider);
    return user && (user->isOwner() || user->isManager());
}

// The order of the tests is the priority. The right comes first, so a user without it sees no
// trace of the list. An error gets its page only while nothing has been loaded: with 4 methods on
// view and a failed refresh the answer is still List, and a snack bar tells the error.
PaymentMethodListScreen::View PaymentMethodListScreen::view() const
{
    if (!mayManage())
        return View::NotAllowed;
    if (m_loading)
        return View::Loading;
    if (!m_methods && !m_loadError.isEmpty())
        return View::Error;
    if (shownMethods().isEmpty())
        return View::Empty;
    return View::List;
}

// Keeps the order of the loaded list. A type without a chip of its own, such as "deposit", appears
// under "all" alone.
QList<PaymentMethod> PaymentMethodListScreen::shownMethods() const
{
    QList<PaymentMethod> out;
    if (!m_methods)
        return out;
    for (const PaymentMethod& m : *m_methods)
        if (m_filter == QLatin1String("all") || m.type() == m_filter)
            out.append(m);
    return out;
}

void PaymentMethodListScreen::setFilter(const QString& filter)
{
    m_filter = filter;
    // An unknown filter has index -1, for which the group has no button; no chip changes then, and
    // the list comes out empty unless a method has that very type.
    if (QAbstractButton* chip = m_chips->button(int(kPmFilters.indexOf(filter))))
        chip->setChecked(true);
    rebuild();
}

QString PaymentMethodListScreen::emptyTitle() const
{
    // Tells a store without methods from a filter that matches none: with 3 cash methods and the
    // filter "card" the English title is "No CARD methods found".
    if (!m_methods || m_methods->isEmpty())
        return pmText("pmEmptyTitle");
    return pmText("pmEmptyFilterTitle").arg(m_filter.toUpper());
}

void PaymentMethodListScreen::rebuild()
{
    const bool allowed = mayManage();
    const View shown = view();
    // The index is the enum value, which relies on the order in which the constructor added the
    // pages.
    m_body->setCurrentIndex(int(shown));
    m_chipRow->setVisible(allowed);
    m_banner->setVisible(allowed);
    m_addButton->setVisible(allowed);
    m_errorLabel->setText(pmText("pmError") + m_loadError);
    // The hint and the Add button of the empty page suit a store with no methods; when just the
    // filter is empty both are hidden.
    const bool nothingLoaded = !m_methods || m_methods->isEmpty();
    m_emptyTitle->setText(emptyTitle());
    m_emptyLine->setVisible(nothingLoaded);
    m_emptyLine->setText(pmText("pmEmptyLine"));
    m_emptyAdd->setVisible(nothingLoaded);
    rebuildBanner();
    rebuildCards();
}

void PaymentMethodListScreen::rebuildBanner()
{
    const auto& user = m_container.read(currentUserProvider);
    const std::optional<auth::Store> store = user ? user->store() : std::nullopt;
    const GatewayBannerFace face = gatewayBannerFace(store);
    const QRgb colour = face.tone == GatewayBannerFace::Tone::Live      ? kPmGreen
                        : face.tone == GatewayBannerFace::Tone::Pending ? kPmAmber
                                                                        : kPmPurple;
    // The selectors go by object name, so background and focus border apply to the banner and not
    // to the labels inside it.
    m_banner->setStyleSheet(QStringLiteral("#gatewayBanner { background: %1; border-radius: 14px; }"
                                           "#gatewayBanner:focus { border: 2px solid %2; }")
                                .arg(AppTheme::colorName(colour), AppTheme::colorName(AppColors::textPrimary)));
    m_bannerIcon->setPixmap(appIconPixmap(face.tone == GatewayBannerFace::Tone::Live ? AppIcon::CheckCircle : AppIcon::Devices,
                                          Qt::white, 32));
    m_bannerTitle->setText(face.title);
    m_bannerSubtitle->setText(face.subtitle);
    m_bannerStatus->setVisible(face.status.has_value());
    m_bannerStatus->setText(face.status.value_or(QString()));
    // Only the owner runs the gateway account and its payouts.
    const bool owner = user && user->isOwner();
    auto* banner = static_cast<pmClickableFrame*>(m_banner);
    // Set anew at each rebuild because the user may have changed. For anyone but the owner the
    // empty function also takes away focus and the hand cursor, and the tooltip gives the reason.
    banner->setOnClick(owner ? std::function<void()>([this] { openGatewayScreen(); }) : std::function<void()>());
    m_bannerArrow->setVisible(owner);
    m_banner->setToolTip(owner ? QString() : pmText("pmOwnerOnlyGateway"));
    m_banner->setAccessibleName(face.title);
    m_banner->setAccessibleDescription(owner ? face.subtitle : pmText("pmOwnerOnlyGateway"));
}

void PaymentMethodListScreen::rebuildCards()
{
    // takeAt hands the layout item over, so it is deleted here; that does not delete its widget,
    // which is dealt with apart. The closing stretch is an item without a widget.
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater keeps the card alive until control is back in the event loop, so a
            // rebuild reached from a card's own click does not destroy it under its handler. Until
            // then it must be hidden, as it is no longer laid out.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const PaymentMethod& method : shownMethods()) {
        // The card's handlers hold a copy of the method, so they stay valid when m_methods is
        // replaced. They also open the method as it was drawn, which is why a change to m_methods
        // has to be followed by a rebuild.
        auto* card = new pmClickableFrame([this, method] { _showMethodDialog(method); }, m_cardsHost);
        card->setObjectName(QStringLiteral("methodCard"));
        card->setProperty("methodId", method.id());
        card->setAccessibleName(method.name());
        card->setStyleSheet(QStringLiteral("#methodCard { background: white; border: 1px solid %1; border-radius: 12px; }"
                                           "#methodCard:focus { border: 2px solid %2; }")
                                .arg(AppTheme::colorName(AppColors::border), AppTheme::colorName(kPmGreen)));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 8, 12);
        const QColor tint = method.isEnabled() ? QColor(kPmGreen) : QColor(kPmGrey);
        auto* icon = new QLabel(card);
        icon->setObjectName(QStringLiteral("methodIcon"));
        icon->setProperty("tint", tint.name());
        icon->setPixmap(appIconBadge(pmTypeIcon(method.type()), tint, 44));
        row->addWidget(icon);
        auto* text = new QVBoxLayout();
        auto* nameRow = new QHBoxLayout();
        // A long name is cut to the card (whole in the tooltip) so the buttons stay in view; a short
        // one keeps its badge beside it.
        auto* name = new ElidedLabel(card);
        name->setFullText(method.name());
        name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        name->setObjectName(QStringLiteral("methodName"));
        name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
        auto* badge = new QLabel(pmText(method.isEnabled() ? "pmActive" : "pmInactive").toUpper(), card);
        badge->setObjectName(QStringLiteral("methodBadge"));
        // The background is the tint at alpha 40 of 255, about 16 percent: the green gives
        // #2816a34a. The name has to be in HexArgb form, since the default one leaves the alpha
        // out.
        badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 1px 6px;"
                                            " font-size: 10px; font-weight: 700;")
                                 .arg(tint.name(), QColor(tint.red(), tint.green(), tint.blue(), 40).name(QColor::HexArgb)));
        nameRow->addWidget(name);
        nameRow->addWidget(badge);
        nameRow->addStretch(1);
        text->addLayout(nameRow);
        auto* type = new QLabel(method.type().toUpper(), card);
        type->setObjectName(QStringLiteral("methodType"));
        type->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::textSecondary)));
        text->addWidget(type);
        row->addLayout(text, 1);
        auto* edit = new QToolButton(card);
        edit->setObjectName(QStringLiteral("editButton"));
        edit->setIcon(appIcon(AppIcon::Pencil, QColor(AppColors::textSecondary), 20));
        edit->setToolTip(pmText("pmEdit"));
        edit->setAccessibleName(pmText("pmEdit"));
        edit->setAutoRaise(true);
        connect(edit, &QToolButton::clicked, this, [this, method] { _showMethodDialog(method); });
        row->addWidget(edit);
        auto* del = new QToolButton(card);
        del->setObjectName(QStringLiteral("deleteButton"));
        del->setIcon(appIcon(AppIcon::Delete, QColor(AppColors::error), 20));
        del->setToolTip(pmText("pmDelete"));
        del->setAccessibleName(pmText("pmDelete"));
        del->setAutoRaise(true);
        connect(del, &QToolButton::clicked, this, [this, method] { _deleteMethod(method); });
        row->addWidget(del);
        m_cards->addWidget(card);
    }
    // Takes up the height left over, so that a few cards stay at the top and are not spread out.
    m_cards->addStretch(1);
}

// Reads the list and redraws. quiet leaves the current page on view while the request runs;
// without it the spinner shows, provided no list is loaded yet. An older list is replaced once the
// new one has been read.
QCoro::Task<> PaymentMethodListScreen::_loadMethods(bool quiet)
{
    const std::optional<QString> token = m_container.read(authTokenProvider);
    // Without a session there is nothing to ask for. The loading state has to end here all the
    // same, or the spinner would stay.
    if (!token) {
        m_loading = false;
        rebuild();
        co_return;
    }
    if (!quiet && !m_loading) {
        m_loading = !m_methods.has_value();
        rebuild();
    }
    auto repository = m_container.read(paymentRepositoryProvider);
    QPointer<PaymentMethodListScreen> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    // Each load takes the next number, and just the latest may write its result. If load 4 is
    // running when a save starts load 5, the answer to 4 is dropped whenever it comes, so a list
    // from before the save cannot replace a newer one. Load 5 then ends the loading state.
    const int generation = ++m_loadGeneration;
    auto task = repository->getPaymentMethods(*token);
    Result<RecordList<PaymentMethod>> result;
    try {
        result = co_await std::move(task);
    } catch (const std::exception& e) {
        // A thrown error takes the same path as a returned one, so the loading state ends and
        // Retry is offered.
        result = Err(QString::fromUtf8(e.what()));
    }
    // self is tested first, because m_loadGeneration is a member of the screen and may be read
    // only while that exists.
    if (!self || !*alive || generation != m_loadGeneration)
        co_return;
    m_loading = false;
    if (result) {
        // What could not be read is shown before the move below takes the records out of the
        // result.
        showUnreadable(m_unreadable, QStringLiteral("metode pembayaran"), result->unreadable);
        m_methods = QList<PaymentMethod>(std::move(*result));
        m_loadError.clear();
    } else {
        // m_methods is left alone, so a list loaded earlier stays in use after a failed refresh.
        m_loadError = result.error();
        if (auto* messenger = ScaffoldMessenger::of(this)) {
            SnackBarOptions options;
            options.text = pmText("pmError") + result.error();
            options.kind = SnackBarKind::Error;
            options.actionLabel = pmText("pmRetry");
            // The snack bar's action may be pressed after this screen has closed, so it holds a
            // guarded pointer and not this.
            QPointer<PaymentMethodListScreen> target(this);
            options.onAction = [target] {
                if (target)
                    target->_loadMethods(true);
            };
            messenger->showSnackBar(options);
        }
    }
    rebuild();
}

QCoro::Task<> PaymentMethodListScreen::_showMethodDialog(std::optional<PaymentMethod> method)
{
    if (!mayManage())
        co_return;
    // The save callback may still be at work when the screen has gone, so it captures the
    // container and its alive flag and not this.
    ProviderContainer* container = &m_container;
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    QPointer<PaymentMethodListScreen> self(this);
    // One key for this opened editor.
    auto key = std::make_shared<RepeatKey>();
    auto reread = [self] {
        if (self)
            self->_loadMethods(true);
    };
    // Shared by two coroutines: the save fills it, and this one reads it after the dialog has
    // closed.
    auto saved = std::make_shared<std::optional<PaymentMethod>>();
    PaymentMethodDialog::Save save = [container, alive, method, key, reread, saved](QString name, QString type,
                                                                                    bool enabled, QWidget* asker) {
        return pmSavePaymentMethod(container, alive, method, std::move(name), std::move(type), enabled, key, reread,
                                   saved, QPointer<QWidget>(asker));
    };
    auto* dialog = new PaymentMethodDialog(method, std::move(save), this);
    auto shown = showDialog(dialog);
    const int code = co_await std::move(shown);
    if (!self || !*alive)
        co_return;
    // The dialog accepts itself after a save without an error; Cancel and closing give another
    // code.
    if (code == QDialog::Accepted) {
        settings_ui::showMessage(this, pmText("pmSaved"));
        // The card shows the save at once: an edit opened before the reload ends must start from
        // it, not send the old name and switch back.
        if (*saved && m_methods) {
            // An edited method is replaced where it stands, so its card keeps its place. One that
            // is not in the list, such as a new one, goes to the end.
            const auto at = std::find_if(m_methods->begin(), m_methods->end(),
                                         [&](const PaymentMethod& m) { return m.id() == (*saved)->id(); });
            if (at != m_methods->end())
                *at = **saved;
            else
                m_methods->append(**saved);
            rebuild();
        }
    }
    // Runs after a cancelled dialog as well: a save whose answer was lost may have been stored
    // even so. The server's list then replaces the patched one.
    co_await _loadMethods(true);
}

// The method is taken by value: a rebuild during one of the waits can delete the card that holds
// the original, and the coroutine needs the id and the name to its end.
QCoro::Task<> PaymentMethodListScreen::_deleteMethod(PaymentMethod method)
{
    if (!mayManage())
        co_return;
    QPointer<PaymentMethodListScreen> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    auto ask = showConfirmDialog(this, pmText("pmDeleteTitle"), pmText("pmDeleteQuestion").arg(method.name()),
                                 pmText("pmDelete"), pmText("pmCancel"), true);
    const bool confirmed = co_await std::move(ask);
    if (!self || !*alive || !confirmed)
        co_return;
    // Read after the question was answered, since the session may have ended while it was open.
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    auto repository = m_container.read(paymentRepositoryProvider);
    auto task = repository->deletePaymentMethod(*token, method.id());
    const Result<QString> result = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    if (result) {
        settings_ui::showMessage(this, pmText("pmDeleted"));
        // Gone from the list at once: its card cannot be edited or deleted again meanwhile.
        if (m_methods) {
            // The list may have been reloaded during the request, so the method is looked for by
            // id; if it is gone already, nothing is removed.
            m_methods->removeIf([&method](const PaymentMethod& m) { return m.id() == method.id(); });
            rebuild();
        }
    } else if (auto* messenger = ScaffoldMessenger::of(this)) {
        SnackBarOptions options;
        options.text = result.error();
        options.kind = SnackBarKind::Error;
        options.actionLabel = pmText("pmRetry");
        QPointer<PaymentMethodListScreen> target(this);
        // Retry starts the whole method again, with the question first. The lambda keeps its own
        // copy of the method, because this coroutine may have ended by then.
        options.onAction = [target, method] {
            if (target)
                target->_deleteMethod(method);
        };
        messenger->showSnackBar(options);
    }
    // Reloads after a failure too, so that the list shows what the server really holds, for
    // instance when the method had already been deleted elsewhere.
    co_await _loadMethods(true);
}

void PaymentMethodListScreen::openGatewayScreen()
{
    const auto& user = m_container.read(currentUserProvider);
    // Tested again at the click: the banner's handler dates from the last rebuild.
    if (!user || !user->isOwner())
        return;
    // Without a navigator around this screen the click does nothing, and no new screen is created.
    if (auto* nav = Navigator::of(this))
        nav->push(new PaymentOnboardingScreen(m_container));
}
