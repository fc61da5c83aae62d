#pragma once

#include <QWidget>

class ProviderContainer;
class QStackedWidget;
class QTabBar;
class QToolButton;

// "Reload" for the books: reads the journal, the chart and the trial balance again (F5 too).
QToolButton* booksReloadButton(ProviderContainer& container, QWidget* parent);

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
};
