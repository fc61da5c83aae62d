/*
 * Declares three statement widgets on one abstract base. The base keeps the container reference,
 * the error prefix, the current View and the pointers to its stack, error label and content, while
 * each subclass adds just a constructor and its own buildContent(). The container is held by
 * reference, so it must outlive these pages.
 */
#pragma once

#include <QWidget>

class ProviderContainer;
class QStackedWidget;
class QLabel;

// Shared frame of the three statements: watches the trial balance and rebuilds its content.
class StatementPage : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, Content };
    View view() const { return m_view; }
    QString errorText() const;
    // The text of the first label of that name in the content.
    QString labelText(const char* name) const;
    QStringList labelTexts(const char* name) const;

protected:
    StatementPage(ProviderContainer& container, const QString& title, const QString& errorPrefix, QWidget* parent);
    void start();
    // Pure virtual, so it cannot be called while the StatementPage constructor is still running;
    // the subclass has to exist first.
    virtual QWidget* buildContent() = 0;
    ProviderContainer& m_container;

private:
    void rebuild();
    QString m_errorPrefix;
    View m_view = View::Loading;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_content = nullptr;
};

class TrialBalanceScreen : public StatementPage {
    Q_OBJECT
public:
    explicit TrialBalanceScreen(ProviderContainer& container, QWidget* parent = nullptr);

protected:
    QWidget* buildContent() override;
};

class ProfitLossScreen : public StatementPage {
    Q_OBJECT
public:
    explicit ProfitLossScreen(ProviderContainer& container, QWidget* parent = nullptr);

protected:
    QWidget* buildContent() override;
};

class BalanceSheetScreen : public StatementPage {
    Q_OBJECT
public:
    explicit BalanceSheetScreen(ProviderContainer& container, QWidget* parent = nullptr);

protected:
    QWidget* buildContent() override;
};
