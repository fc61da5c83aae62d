/*
 * Asks a signed-in user to confirm the log-out and tells them what it means for unsent sales and
 * carts. askToSignOut() shows the dialog and turns its result into a bool; the sign-out itself is
 * left to the caller. The dialog reads the cart counts while it is built, whereas the unsent sales
 * are counted asynchronously and appear later. From there the user may start uploadFirst(), which
 * syncs, counts again and accepts the dialog by itself when nothing is left.
 */
#include "features/auth/presentation/sign_out_question.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/providers/cart_provider.h"
#include "features/order/data/order_repository.h"
#include "features/order/providers/pending_orders_provider.h"
#include "features/sync/services/auto_sync_service.h"
#include "l10n/app_localizations.h"

namespace {

// Texts with %1 need a number filled in with arg(): two held carts give "2 held cart(s) stay on
// this till...".
const L10nTable signOutTexts({
    {"signOutTitle", "Logout", "Logout"},
    {"signOutQuestion", "Are you sure you want to logout?", "Apakah Anda yakin ingin keluar?"},
    {"signOutUnsent",
     "%1 sale(s) you made offline are not yet uploaded. They stay on this till and are sent the next time you "
     "sign in here.",
     "%1 penjualan offline Anda belum terkirim ke server. Penjualan tetap tersimpan di perangkat ini dan dikirim "
     "saat Anda masuk lagi di sini."},
    {"signOutWait", "Wait for upload", "Tunggu Terkirim"},
    {"signOutUploading", "Uploading the sales...", "Mengirim penjualan..."},
    {"signOutUploadFailed", "%1 sale(s) are still not uploaded. Check the connection and try again.",
     "%1 penjualan masih belum terkirim. Periksa koneksi lalu coba lagi."},
    {"signOutCancel", "Cancel", "Batal"},
    {"signOutHeld",
     "%1 held cart(s) stay on this till for the next user of this store; they are removed when a user of another "
     "store signs in here.",
     "%1 pesanan ditahan tetap di perangkat ini untuk pengguna toko ini berikutnya; pesanan tersebut dihapus bila "
     "pengguna toko lain masuk di sini."},
    {"signOutOpenCart", "The open cart with %1 line(s) will be emptied. Hold it first to keep it.",
     "Keranjang yang terbuka berisi %1 baris akan dikosongkan. Tahan dulu untuk menyimpannya."},
});

QString soText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// The confirmation dialog. It stays usable while its coroutines wait, so it can be closed and
// destroyed under them; each tests its QPointer after a wait before touching a member.
class SignOutDialog : public QDialog {
public:
    SignOutDialog(ProviderContainer& container, QWidget* parent)
        : QDialog(parent), m_container(container), m_maker(saleMakerOf(container.read(currentUserProvider)))
    {
        setObjectName(QStringLiteral("logoutDialog"));
        const QString title = soText("signOutTitle");
        setWindowTitle(title);
        setAccessibleName(title);
        setMaximumWidth(400);
        setMinimumWidth(320);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 20);
        layout->setSpacing(12);
        auto* icon = new QLabel(this);
        icon->setPixmap(appIconPixmap(AppIcon::Logout, QColor::fromRgba(AppColors::error), 40));
        icon->setAlignment(Qt::AlignCenter);
        auto* heading = new QLabel(title, this);
        heading->setAlignment(Qt::AlignCenter);
        heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
        auto* text = new QLabel(soText("signOutQuestion"), this);
        text->setObjectName(QStringLiteral("logoutQuestion"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        setAccessibleDescription(text->text());
        layout->addWidget(icon);
        layout->addWidget(heading);
        layout->addWidget(text);
        // Shown once the count of the user's unsent sales is known and not 0.
        m_pending = new QLabel(this);
        m_pending->setObjectName(QStringLiteral("logoutUnsent"));
        m_pending->setAlignment(Qt::AlignCenter);
        m_pending->setWordWrap(true);
        m_pending->setStyleSheet(QStringLiteral("color: #C62828;"));
        m_pending->hide();
        layout->addWidget(m_pending);
        // What the sign-out does to the carts: the held ones stay for the store, the open one goes.
        QStringList carts;
        // A provider that does not exist yet counts as 0 and is not read just for this question.
        const qsizetype held = container.exists(pendingOrdersProvider) ? container.read(pendingOrdersProvider).state().size() : 0;
        if (held > 0)
            carts << soText("signOutHeld").arg(held);
        const qsizetype lines = container.exists(cartProvider) ? container.read(cartProvider).state().size() : 0;
        if (lines > 0)
            carts << soText("signOutOpenCart").arg(lines);
        if (!carts.isEmpty()) {
            auto* cartsText = new QLabel(carts.join(QLatin1Char('\n')), this);
            cartsText->setObjectName(QStringLiteral("logoutCarts"));
            cartsText->setAlignment(Qt::AlignCenter);
            cartsText->setWordWrap(true);
            layout->addWidget(cartsText);
            // The label puts the cart notes on separate lines; the accessible description joins
            // them with spaces. The text is kept in m_described so that showUnsentSales() can add
            // to it later.
            m_described = soText("signOutQuestion") + QLatin1Char(' ') + carts.join(QLatin1Char(' '));
            setAccessibleDescription(m_described);
        } else {
            m_described = soText("signOutQuestion");
        }
        m_wait = new QPushButton(soText("signOutWait"), this);
        m_wait->setObjectName(QStringLiteral("logoutWait"));
        AppTheme::markSecondaryButton(m_wait);
        // Qt makes a focused auto-default button the one that Enter presses. Switching this off
        // here and on the log-out button leaves Cancel as the default.
        m_wait->setAutoDefault(false);
        // Stays hidden until showUnsentSales() finds something to upload.
        m_wait->hide();
        layout->addWidget(m_wait);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        auto* cancel = new QPushButton(soText("signOutCancel"), this);
        cancel->setObjectName(QStringLiteral("logoutCancel"));
        AppTheme::markSecondaryButton(cancel);
        auto* confirm = new QPushButton(title, this);
        confirm->setObjectName(QStringLiteral("logoutConfirm"));
        AppTheme::markDangerButton(confirm);
        // Enter keeps the user signed in; logging out takes a deliberate click.
        cancel->setDefault(true);
        confirm->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
        connect(m_wait, &QPushButton::clicked, this, [this] { uploadFirst(); });
        buttons->addWidget(cancel, 1);
        buttons->addWidget(confirm, 1);
        layout->addLayout(buttons);
        // Comes last because the coroutine starts running at once and uses the label and the
        // button made above.
        showUnsentSales();
    }

private:
    // The count of the user's unsent sales, when there are any.
    QCoro::Task<> showUnsentSales()
    {
        QPointer<SignOutDialog> self(this);
        QCoro::Task<Result<int>> counting = m_container.read(orderRepositoryProvider)->countUnsentSales(m_maker);
        const Result<int> unsent = co_await std::move(counting);
        if (!self)
            co_return;
        // A failed count is logged and the dialog goes on without the note, so the user can still
        // log out.
        if (!unsent) {
            qWarning().noquote() << "Counting the unsent sales failed: " + unsent.error();
            co_return;
        }
        if (*unsent == 0)
            co_return;
        // With 3 unsent sales the note begins "3 sale(s) you made offline".
        m_pending->setText(soText("signOutUnsent").arg(*unsent));
        m_pending->show();
        m_wait->show();
        setAccessibleDescription(m_described + QLatin1Char(' ') + m_pending->text());
    }

    // One synchronisation run, then the log-out when no sale of the user is left unsent, else the
    // count that is.
    QCoro::Task<> uploadFirst()
    {
        QPointer<SignOutDialog> self(this);
        // Keeps a second upload from being started while this one runs. Cancel and log-out remain
        // available.
        m_wait->setEnabled(false);
        m_pending->setText(soText("signOutUploading"));
        // The shared pointer keeps the service alive through both waits below.
        std::shared_ptr<AutoSyncService> sync = m_container.read(autoSyncServiceProvider);
        // A run under way may have read the sales before the last one was made: one more after it.
        if (sync->isSyncing())
            co_await qCoro(sync.get(), &AutoSyncService::syncFinished);
        if (!self)
            co_return;
        co_await sync->triggerManualSync();
        if (!self)
            co_return;
        // The sync call's own outcome is not used; a fresh count for the same user decides what
        // happens next.
        QCoro::Task<Result<int>> counting = m_container.read(orderRepositoryProvider)->countUnsentSales(m_maker);
        const Result<int> left = co_await std::move(counting);
        if (!self)
            co_return;
        // Both conditions matter: a count that failed is not taken as zero, so it does not log the
        // user out.
        if (left && *left == 0) {
            // Every sale is on the server: the log-out the user asked for goes on.
            accept();
            co_return;
        }
        m_pending->setText(soText("signOutUploadFailed").arg(left ? *left : 0));
        // Lets the user try again after the connection is back.
        m_wait->setEnabled(true);
    }

    ProviderContainer& m_container;
    // Whose sales: the user asking, even if the session changes while the dialog is open.
    const SaleMaker m_maker;
    // Carries three texts in turn: the unsent count, the upload notice and the count left after a
    // failed upload.
    QLabel* m_pending = nullptr;
    QPushButton* m_wait = nullptr;
    QString m_described;  // the question and what it says of the carts
};

} // namespace

// True means the caller may sign out. Cancel, Escape and closing the window end in a code other
// than Accepted and give false; an upload that leaves nothing unsent gives true like the log-out
// button.
QCoro::Task<bool> askToSignOut(ProviderContainer& container, QWidget* parent)
{
    // Nobody is signed in (a gate shown before any sign-in): there is nothing to ask about.
    if (!container.read(authTokenProvider))
        co_return true;
    auto* dialog = new SignOutDialog(container, parent);
    const int code = co_await showDialog(dialog);
    co_return code == QDialog::Accepted;
}
