#pragma once

#include <QLabel>
#include <QWidget>

#include <memory>

#include "features/accounting/data/accounting_repository.h"

class ProviderContainer;
class TimerHandle;
class QStackedWidget;
class QTabBar;
class QToolButton;

// "Reload" for the books: reads the journal, the chart and the trial balance again (F5 too).
QToolButton* booksReloadButton(ProviderContainer& container, QWidget* parent);

// The line that says when the figures of a page were read ("Data dibaca pukul 14:05"), in the
// till's own zone; empty until they were.
class BooksReadLabel : public QLabel {
    Q_OBJECT
public:
    BooksReadLabel(ProviderContainer& container, accounting::BooksSource source, QWidget* parent);
    void setSource(accounting::BooksSource source);

private:
    void refresh();
    std::shared_ptr<accounting::BooksReadTimes> m_times;
    accounting::BooksSource m_source;
};

// While `page` is shown, the books are read again every minute: most bookings reach the back
// office from elsewhere (other tills, the web), which this till does not hear of.
void keepBooksFresh(QWidget* page, ProviderContainer& container);
inline constexpr int kBooksRereadMs = 60 * 1000;

// The store's books: summary, chart of accounts, journal and reports, one tab each.
class AccountingScreen : public QWidget {
    Q_OBJECT
public:
    explicit AccountingScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QTabBar* tabBar() const { return m_tabs; }
    QWidget* page(int index) const;
    void selectTab(int index);

private:
    ProviderContainer& m_container;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    BooksReadLabel* m_readAt = nullptr;
};
