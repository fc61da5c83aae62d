/*
 * Shows one store on a coloured card and switches it between active and suspended through the
 * administrator's repository. One build method derives colours, texts, icon and visibility from
 * the store copy and the busy flag, so it is called again after these change. The toggle marks the
 * screen busy, sends the write, drops cached store pages that may be stale, then updates the copy
 * and announces the end. Since the coroutine can outlive the widget, it works with local handles
 * until it knows that the screen still exists.
 */
#include "features/admin/presentation/store_details_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/snack_bar.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/presentation/admin_format.h"
#include "features/admin/presentation/admin_ui.h"
#include "features/admin/providers/admin_providers.h"
#include "l10n/app_localizations.h"

using namespace admin_ui;

namespace {

QLabel* detailsChip(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QStringLiteral("color: white; background: rgba(255,255,255,50); border-radius: 8px;"
                                        " padding: 3px 8px; font-size: 11px; font-weight: 700;"));
    // A chip is at most as wide as its text; the stretch added after the chips takes the remaining
    // width.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return label;
}

} // namespace

StoreDetailsScreen::StoreDetailsScreen(ProviderContainer& container, auth::Store store, QWidget* parent)
    : QWidget(parent), m_container(container), _store(std::move(store))
{
    setObjectName(QStringLiteral("StoreDetailsScreen"));
    setWindowTitle(admTr()("admStoreDetails"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    m_hero = new QFrame(this);
    m_hero->setObjectName(QStringLiteral("storeHero"));
    m_hero->setMinimumHeight(130);
    auto* heroLayout = new QHBoxLayout(m_hero);
    heroLayout->setContentsMargins(22, 20, 22, 20);
    auto* texts = new QVBoxLayout;
    // Two lines at most, a long word broken inside itself, so the switch stays in view.
    m_name = new TwoLineLabel(QString(), m_hero);
    m_name->setObjectName(QStringLiteral("storeName"));
    m_name->setStyleSheet(QStringLiteral("color: white; font-size: 24px; font-weight: 800; background: transparent;"));
    texts->addWidget(m_name);
    auto* chips = new QHBoxLayout;
    m_idChip = detailsChip(m_hero, "idChip");
    m_typeChip = detailsChip(m_hero, "typeChip");
    chips->addWidget(m_idChip);
    chips->addWidget(m_typeChip);
    chips->addStretch();
    texts->addLayout(chips);
    heroLayout->addLayout(texts, 1);
    m_progress = new QProgressBar(m_hero);
    m_progress->setObjectName(QStringLiteral("toggleProgress"));
    // Equal bounds of zero make the bar a busy indicator, as the request reports no measurable
    // progress.
    m_progress->setRange(0, 0);
    m_progress->setFixedWidth(60);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_toggle = new QToolButton(m_hero);
    m_toggle->setObjectName(QStringLiteral("toggleStatus"));
    m_toggle->setIconSize(QSize(28, 28));
    m_toggle->setAutoRaise(true);
    // The returned task is discarded; QCoro runs the coroutine on to its end regardless.
    connect(m_toggle, &QToolButton::clicked, this, [this] { _handleToggleStatus(); });
    heroLayout->addWidget(m_progress, 0, Qt::AlignVCenter);
    heroLayout->addWidget(m_toggle, 0, Qt::AlignVCenter);
    root->addWidget(m_hero);
    root->addStretch();
    // Comes last because it writes to the widgets created above.
    _buildHereCard();
}

void StoreDetailsScreen::_buildHereCard()
{
    const bool active = _store.isActive();
    // The selector limits the gradient to the frame, so the labels inside do not inherit it. It
    // relies on the object name set in the constructor.
    m_hero->setStyleSheet(
        QStringLiteral("#storeHero { border-radius: 18px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                       " stop:0 %1, stop:1 %2); }")
            .arg(active ? QStringLiteral("#3F51B5") : QStringLiteral("#E53935"),
                 active ? QStringLiteral("#5C6BC0") : QStringLiteral("#EF5350")));
    m_hero->setProperty("suspended", !active);
    m_name->setFullText(_store.name());
    m_idChip->setText(QStringLiteral("ID: %1").arg(_store.id()));
    m_typeChip->setText(admin_format::systemTypeLabel(_store.systemType()));
    const QString tip = active ? admTr()("admSuspend") : admTr()("admActivate");
    m_toggle->setIcon(appIcon(active ? AppIcon::Logout : AppIcon::Play, Qt::white, 28));
    m_toggle->setToolTip(tip);
    m_toggle->setAccessibleName(tip);
    // Button and bar are shown in turn, never together, both driven by the busy flag.
    m_toggle->setVisible(!m_busy);
    m_progress->setVisible(m_busy);
}

QCoro::Task<> StoreDetailsScreen::_handleToggleStatus()
{
    // A second call during a running request ends here and emits no signal.
    if (m_busy)
        co_return;
    QPointer<StoreDetailsScreen> self(this);
    // Copied to locals because members cannot be read after the wait if the screen was closed.
    ProviderContainer& container = m_container;
    const std::shared_ptr<const bool> containerAlive = container.aliveFlag();
    m_busy = true;
    _buildHereCard();
    const bool newState = !_store.isActive();
    std::shared_ptr<AdminRepository> repository = container.read(adminRepositoryProvider);
    const KeyedWrite write;
    auto task = repository->toggleStoreStatus(_store.id(), newState, write);
    const VoidResult result = co_await std::move(task);
    // The container is checked before the screen, since the invalidation below needs only the
    // container and must happen even when the screen is closed.
    if (!*containerAlive)
        co_return;
    // The kept store pages are stale once the server has changed, or may have when the answer
    // was lost, shown or not.
    if (result || write.outcomeUnknown())
        adminStoresProvider.invalidateAll(container);
    if (!self)
        co_return;
    if (result) {
        // The copy changes only after a success, so a plain failure has nothing to roll back.
        _store = _store.copyWith(newState);
    } else {
        if (write.outcomeUnknown()) {
            // The server may have turned the store before its answer was lost: the card shows
            // what the server now holds, not what it held before.
            auto readBack = repository->getStores(1, 100, _store.name());
            // The search by name can return several stores, so the match is made by id. If the
            // read fails or the store is not among these first 100, the card keeps its previous
            // state.
            const Result<StoreResponse> found = co_await std::move(readBack);
            if (!self)
                co_return;
            if (found)
                for (const auth::Store& store : found->data)
                    if (store.id() == _store.id())
                        _store = _store.copyWith(store.isActive());
        }
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(result.error(), SnackBarKind::Info);
    }
    m_busy = false;
    _buildHereCard();
    // Emitted last, so a listener finds the screen idle and rebuilt. The value tells how the write
    // was answered: after a lost answer it is false even if the read-back shows the new state.
    Q_EMIT toggleFinished(bool(result));
}
