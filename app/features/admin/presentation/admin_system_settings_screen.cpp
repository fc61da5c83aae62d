/*
 * Builds a page with one maintenance card and runs its task as a coroutine. The button starts
 * _triggerMigration(), which asks for confirmation, sends the request through the admin
 * repository, reports the outcome in a message and emits migrationFinished. m_running is the
 * shared state: it blocks a second start, and sync() turns it into what the button and the spinner
 * show. The coroutine waits twice, and the page may be destroyed during either wait, so it checks
 * its guards after each one before touching a member.
 */
#include "features/admin/presentation/admin_system_settings_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/presentation/admin_ui.h"
#include "features/admin/providers/admin_providers.h"

using namespace admin_ui;

AdminSystemSettingsScreen::AdminSystemSettingsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("AdminSystemSettingsScreen"));
    setWindowTitle(admTr()("admSystemSettings"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    auto* badge = new QLabel(this);
    badge->setPixmap(appIconBadge(AppIcon::Settings, QColor(0xFF263238), 40));
    titleRow->addWidget(badge);
    auto* subtitle = new QLabel(admTr()("admSystemSubtitle"), this);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    titleRow->addWidget(subtitle, 1);
    root->addLayout(titleRow);
    auto* section = new QLabel(admTr()("admMaintenanceTasks"), this);
    section->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 700;")
                               .arg(AppTheme::colorName(AppColors::textSecondary)));
    root->addWidget(section);

    // The task's card: icon, title, description, warning, button.
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("maintenanceCard"));
    // The rule names the card by its object name, so the border is not drawn around the labels
    // inside, which are QFrames too.
    card->setStyleSheet(QStringLiteral("#maintenanceCard { background: white; border: 1px solid %1; border-radius: 16px; }")
                            .arg(AppTheme::colorName(AppColors::border)));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(18, 16, 18, 16);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(card);
    icon->setPixmap(appIconBadge(AppIcon::Upload, QColor(kIndigo), 48));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(admTr()("admMigrationTitle"), card);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 800;"));
    auto* text = new QLabel(admTr()("admMigrationText"), card);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    texts->addWidget(title);
    texts->addWidget(text);
    top->addLayout(texts, 1);
    cardLayout->addLayout(top);
    auto* warning = new QLabel(admTr()("admMigrationWarning"), card);
    warning->setObjectName(QStringLiteral("migrationWarning"));
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("background: #FFF8E1; color: #8D6E00; border: 1px solid #FFE082; border-radius: 10px;"
                                          " padding: 8px 10px;"));
    cardLayout->addWidget(warning);
    auto* buttonRow = new QHBoxLayout;
    m_button = new QPushButton(admTr()("admStartMigration"), card);
    m_button->setObjectName(QStringLiteral("startMigration"));
    m_button->setMinimumHeight(54);
    m_button->setAccessibleName(admTr()("admStartMigration"));
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 12px; font-weight: 700; }"
                                           " QPushButton:disabled { background: #9FA8DA; }")
                                .arg(AppTheme::colorName(kIndigo)));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_button, &QPushButton::clicked, this, [this] { _triggerMigration(); });
    m_spinner = new QProgressBar(card);
    // An empty range makes the bar a busy indicator, as the task reports no progress.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedWidth(80);
    m_spinner->setAccessibleName(admTr()("admStartMigration"));
    buttonRow->addWidget(m_button, 1);
    buttonRow->addWidget(m_spinner);
    cardLayout->addLayout(buttonRow);
    root->addWidget(card);
    root->addStretch();
    // Needs both widgets, so it comes last; it also hides the spinner until a run begins.
    sync();
}

// Derives button and spinner from m_running alone, so call it after each change of that flag. The
// button's text goes blank during a run, but its accessible name stays.
void AdminSystemSettingsScreen::sync()
{
    m_button->setEnabled(!m_running);
    m_button->setText(m_running ? QString() : admTr()("admStartMigration"));
    m_spinner->setVisible(m_running);
}

QCoro::Task<> AdminSystemSettingsScreen::_triggerMigration()
{
    if (m_running)
        co_return;
    // Taken before the first wait: afterwards `this` may be gone, and these locals live in the
    // coroutine's own frame.
    QPointer<AdminSystemSettingsScreen> self(this);
    ProviderContainer& container = m_container;
    const std::shared_ptr<const bool> containerAlive = container.aliveFlag();
    auto confirm = showConfirmDialog(this, admTr()("admMigrationQuestion"), admTr()("admMigrationConfirm"),
                                     admTr()("admStartMigration"), admTr()("admCancel"));
    const bool yes = co_await std::move(confirm);
    // m_running is tested again because two calls can both pass the first test while their dialogs
    // are open; the one confirmed second stops here.
    if (!yes || !self || m_running)
        co_return;
    m_running = true;
    sync();
    std::shared_ptr<AdminRepository> repository = container.read(adminRepositoryProvider);
    // Kept across the wait, since it is asked below whether the outcome is known.
    const KeyedWrite write;
    auto task = repository->triggerMigration(write);
    const VoidResult result = co_await std::move(task);
    // Leaves without a signal or a reset, as there is no page left to update.
    if (!self || !*containerAlive)
        co_return;
    if (isPageStillShown(this)) {
        QString text = result ? admTr()("admMigrationStarted") : admTr()("admMigrationFailed") + result.error();
        // The server may have started it before its answer was lost; a second start runs it twice.
        if (!result && write.outcomeUnknown()) {
            // Ends the error with one full stop before the next sentence: "timeout" becomes
            // "timeout.", while "timeout." stays as it is.
            if (!text.endsWith(QLatin1Char('.')))
                text += QLatin1Char('.');
            text += QLatin1Char(' ') + admTr()("admMigrationMaybeStarted");
        }
        showMessage(this, text, result ? SnackBarKind::Success : SnackBarKind::Info);
    }
    // Reset even when the page is no longer shown, and before the signal, so a receiver finds
    // isMigrationRunning() false.
    m_running = false;
    sync();
    Q_EMIT migrationFinished(bool(result));
}
