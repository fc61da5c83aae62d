/*
 * Builds the common frame of the request screens and redraws its body from the loading flag, the
 * card count and the signed-in user. The cards and the reload and add actions come from virtual
 * calls into the subclass, so the first draw waits for watchSignedInUser() or start(), the last
 * step of a subclass constructor. While a decision is under way its id stands in m_busy;
 * awaitDecision() clears it, redraws and, after a failure, loads the list again.
 */
#include "features/employee/presentation/request_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/widgets/app_icons.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/unreadable_label.h"
#include "features/auth/providers/auth_providers.h"

RequestScreen::RequestScreen(ProviderContainer& container, const RequestScreenPage& page, const RequestScreenEmpty& empty,
                             const RequestScreenAction& action, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(page.objectName);
    setWindowTitle(page.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // reload() is pure virtual here, so it is only wrapped in a lambda: by the time of a click the
    // subclass is complete and its own version runs.
    m_refreshButton = addRefreshAction(this, page.refreshText, [this] { reload(); });
    m_recordNoun = page.recordNoun;
    m_unreadable = makeUnreadableLabel(QStringLiteral("unreadableRecords"), this);
    column->addWidget(m_unreadable);
    m_body = new RequestListBody(empty.icon, empty.text, this);
    column->addWidget(m_body, 1);
    m_addButton = addBottomAction(column, appIcon(action.icon, Qt::white, 20), action.text, this);
    m_addButton->setObjectName(action.objectName);
    connect(m_addButton, &QPushButton::clicked, this, [this] { add(); });
}

RequestScreen::~RequestScreen() = default;

void RequestScreen::rebuild()
{
    m_body->showState(m_loading, cardCount() == 0);
    m_body->clearCards();
    const std::optional<User>& signedIn = m_container.read(currentUserProvider);
    for (int i = 0, n = cardCount(); i < n; ++i)
        m_body->addCard(newCard(i, signedIn));
    m_body->endCards();
}

void RequestScreen::showUnreadableRecords(const UnreadableRecords& unreadable)
{
    showUnreadable(m_unreadable, m_recordNoun, unreadable);
}

void RequestScreen::watchSignedInUser()
{
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    rebuild();
}

void RequestScreen::start()
{
    watchSignedInUser();
    reload();
}

void RequestScreen::wireDecision(QPushButton* button, qint64 id, std::function<void()> decide)
{
    button->setEnabled(!m_busy.contains(id));
    connect(button, &QPushButton::clicked, this, std::move(decide));
}

QCoro::Task<bool> RequestScreen::awaitDecision(qint64 id, QCoro::Task<VoidResult> sending, QString doneText)
{
    // Both guards are taken before the wait, since the screen or the container may be gone when
    // the answer comes; no member is touched until they are checked.
    QPointer<RequestScreen> self(this);
    auto alive = m_container.aliveFlag();
    const VoidResult done = co_await std::move(sending);
    if (!self || !*alive)
        co_return false;
    // The id goes before the redraw because wireDecision() reads m_busy while the new buttons are
    // built; the other way round they would stay disabled.
    m_busy.remove(id);
    rebuild();
    if (!done) {
        showSnackBar(done.error(), SnackBarKind::Error);
        // The back office may have taken the decision before its answer was lost: the cards
        // show what it holds now rather than offer the same decision again.
        reload();
        co_return false;
    }
    showSnackBar(doneText, SnackBarKind::Success);
    co_return true;
}
