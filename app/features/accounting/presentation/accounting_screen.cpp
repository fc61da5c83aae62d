/*
 * Puts four accounting pages behind one tab bar, beside a label with the time the figures were
 * read and a reload button. A change of tab runs through selectTab, which builds the page on its
 * first visit, brings it to the front and points the label at the matching source. Reloading by
 * hand and by timer both go through reloadBooks on the same container, and the label redraws
 * itself when the shared read times change. The timer belongs to a helper object that starts and
 * stops it as the hub is shown and hidden.
 */
#include "features/accounting/presentation/accounting_screen.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QEvent>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "features/accounting/data/accounting_repository.h"

#include "features/accounting/presentation/accounting_reports_tab.h"
#include "features/accounting/presentation/accounting_summary_tab.h"
#include "features/accounting/presentation/chart_of_accounts_tab.h"
#include "features/accounting/presentation/journal_entries_tab.h"

AccountingScreen::AccountingScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("AccountingScreen"));
    // The books are shown in Indonesian whatever the app's language.
    setWindowTitle(QStringLiteral("Akuntansi"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("accountingTabs"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    for (const char* title : {"Ringkasan", "Bagan Akun", "Entri Jurnal", "Laporan"})
        m_tabs->addTab(QString::fromUtf8(title));
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(0, 0, 8, 0);
    bar->addWidget(m_tabs, 1);
    m_readAt = new BooksReadLabel(container, accounting::BooksSource::TrialBalance, this);
    bar->addWidget(m_readAt);
    // What was posted from another till or the web reaches every tab only when read again.
    bar->addWidget(booksReloadButton(container, this));
    keepBooksFresh(this, container);
    layout->addLayout(bar);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(new AccountingDashboard(container));
    // The other tabs are built when first shown, so opening the hub asks only for the summary.
    for (int i = 1; i < 4; ++i)
        m_pages->addWidget(new QWidget());
    layout->addWidget(m_pages, 1);
    // Connected only now because adding the first tab to a QTabBar already emits currentChanged;
    // an earlier connection would run selectTab while m_pages is still null.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { selectTab(index); });
}

QWidget* AccountingScreen::page(int index) const
{
    return m_pages->widget(index);
}

void AccountingScreen::selectTab(int index)
{
    // QTabBar reports -1 when no tab is current. The check also keeps index within kSources below.
    if (index < 0 || index >= m_pages->count())
        return;
    // Moving the tab bar emits currentChanged, which calls selectTab again with the indexes now
    // equal; that inner call does the work, so this one returns.
    if (m_tabs->currentIndex() != index) {
        m_tabs->setCurrentIndex(index);
        return;
    }
    // Stays the page found on entry, even after the swap below, so the later comparison with the
    // chart is false on the visit that builds it.
    QWidget* current = m_pages->widget(index);
    // A placeholder is a bare QWidget, so its meta-object is exactly QWidget's own. A page class
    // needs Q_OBJECT to be told apart from it, or it would be built again on each visit.
    if (current->metaObject() == &QWidget::staticMetaObject) {
        QWidget* built = nullptr;
        switch (index) {
        case 1: built = new CoAScreen(m_container); break;
        case 2: built = new JournalScreen(m_container); break;
        case 3: built = new accounting::ReportsScreen(m_container); break;
        default: break;
        }
        if (built) {
            // Inserting at index 2 pushes the placeholder to 3, and removing it brings the later
            // pages back to their places, so page and tab numbers still agree.
            m_pages->insertWidget(index, built);
            m_pages->removeWidget(current);
            current->deleteLater();
        }
    }
    // The chart's search and chip start empty each time its tab is shown again.
    if (auto* chart = qobject_cast<CoAScreen*>(m_pages->widget(index)); chart && current == chart)
        chart->resetFilters();
    m_pages->setCurrentIndex(index);
    // One entry per tab, in tab order; a new tab needs its own entry here.
    static constexpr accounting::BooksSource kSources[] = {accounting::BooksSource::TrialBalance, accounting::BooksSource::Chart,
                                                           accounting::BooksSource::Journal,
                                                           accounting::BooksSource::TrialBalance};
    m_readAt->setSource(kSources[index]);
}

QToolButton* booksReloadButton(ProviderContainer& container, QWidget* parent)
{
    auto* reload = new QToolButton(parent);
    reload->setObjectName(QStringLiteral("booksReload"));
    reload->setIcon(appIcon(AppIcon::Refresh, QColor::fromRgb(AppColors::textSecondary), 20));
    reload->setAccessibleName(QStringLiteral("Muat ulang data akuntansi"));
    reload->setToolTip(reload->accessibleName());
    reload->setShortcut(QKeySequence::Refresh);
    reload->setAutoRaise(true);
    QObject::connect(reload, &QToolButton::clicked, parent, [&container] { reloadBooks(container); });
    return reload;
}

BooksReadLabel::BooksReadLabel(ProviderContainer& container, accounting::BooksSource source, QWidget* parent)
    : QLabel(parent), m_times(container.read(booksReadTimesProvider)), m_source(source)
{
    setObjectName(QStringLiteral("booksReadAt"));
    setStyleSheet(QStringLiteral("color: #6B7280; font-size: 11px;"));
    connect(m_times.get(), &accounting::BooksReadTimes::changed, this, [this] { refresh(); });
    refresh();
}

void BooksReadLabel::setSource(accounting::BooksSource source)
{
    m_source = source;
    refresh();
}

void BooksReadLabel::refresh()
{
    const QDateTime at = m_times->readAt(m_source);
    if (!at.isValid()) {
        clear();
        return;
    }
    const QDateTime local = at.toLocalTime();
    // Both days are taken in local time: at UTC+7 a read at 18:00 UTC on 1 March belongs to 2
    // March, 01:00.
    const bool today = local.date() == appClock().now().toLocalTime().date();
    setText(today ? QStringLiteral("Data dibaca pukul %1").arg(local.toString(QStringLiteral("HH:mm")))
                  : QStringLiteral("Data dibaca %1").arg(local.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
}

namespace {

class BooksRereader : public QObject {
public:
    BooksRereader(QWidget* page, ProviderContainer& container) : QObject(page), m_container(container)
    {
        page->installEventFilter(this);
        // A page that is already visible may send no further Show event, so the timer starts here.
        if (page->isVisible())
            start();
    }
    ~BooksRereader() override { stop(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent()) {
            if (event->type() == QEvent::Show)
                start();
            else if (event->type() == QEvent::Hide)
                stop();
        }
        return false;
    }

private:
    void start()
    {
        if (m_timer)
            return;
        // The timer callback holds its own share of the flag, so it can test whether the container
        // still exists before touching the reference.
        const std::shared_ptr<const bool> alive = m_container.aliveFlag();
        m_timer = appClock().periodic(kBooksRereadMs, this, [this, alive] {
            if (*alive)
                reloadBooks(m_container);
        });
    }
    void stop()
    {
        if (m_timer)
            m_timer->cancel();
        m_timer.reset();
    }

    ProviderContainer& m_container;
    std::shared_ptr<TimerHandle> m_timer;
};

} // namespace

void keepBooksFresh(QWidget* page, ProviderContainer& container)
{
    // The page becomes the QObject parent and deletes the helper, whose destructor cancels the
    // timer.
    new BooksRereader(page, container);
}
