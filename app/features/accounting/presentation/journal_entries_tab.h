#pragma once

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/network/repeat_key.h"
#include "features/accounting/models/accounting_models.h"

class ProviderContainer;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// A button that shows the chosen account as "code - name" and opens a searchable list of the chart.
class AccountPicker : public QPushButton {
    Q_OBJECT
public:
    AccountPicker(const QString& placeholder, QWidget* parent = nullptr);
    void setAccounts(const QList<accounting::Account>& accounts);
    // Kept by id across a new list of accounts.
    std::optional<accounting::Account> selected() const { return m_selected; }
    void select(qint64 accountId);
    QCoro::Task<> choose();
    // The choice as a whole; text() is cut with "…" to the width the button gets.
    QString fullText() const { return m_fullText; }

Q_SIGNALS:
    void accountChosen(qint64 accountId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshText();
    void elide();
    QString m_placeholder;
    QString m_fullText;
    QList<accounting::Account> m_accounts;
    std::optional<accounting::Account> m_selected;
    bool m_choosing = false;
};

// The pop-up of an AccountPicker: a search field over the accounts.
class AccountChoiceDialog : public QDialog {
    Q_OBJECT
public:
    AccountChoiceDialog(const QList<accounting::Account>& accounts, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    std::optional<qint64> chosen() const { return m_chosen; }
    // The shown texts left after the search.
    QStringList shownTexts() const;

private:
    void filter(const QString& text);
    QLineEdit* m_search;
    QListWidget* m_list;
    std::optional<qint64> m_chosen;
};

// Every journal entry as an expandable card; "Entri Baru" opens the form.
class JournalScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, Empty, List };
    explicit JournalScreen(ProviderContainer& container, QWidget* parent = nullptr);
    View view() const { return m_view; }
    QList<QWidget*> cards() const;
    QString errorText() const;

private:
    void rebuild();
    QWidget* buildCard(const accounting::JournalEntry& entry, QWidget* parent);

    ProviderContainer& m_container;
    View m_view = View::Loading;
    bool m_shown = false;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_unreadableLabel = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};

// One line of a new entry, as the form holds it.
struct JournalFormLine {
    std::optional<qint64> accountId;
    qint64 debit = 0;
    qint64 credit = 0;
    QString description;
};

// The form of a new double-entry journal entry.
class AddJournalEntryScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddJournalEntryScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QCoro::Task<> _submit();
    bool _isBalanced() const;
    void addLine();
    void removeLine(int index);

    qint64 totalDebit() const;
    qint64 totalCredit() const;
    QDate entryDate() const { return m_date.date(); }
    void setEntryDate(QDate date);
    const QList<JournalFormLine>& lines() const { return m_lines; }
    // Row widgets of line i.
    AccountPicker* picker(int i) const;
    QLineEdit* debitField(int i) const;
    QLineEdit* creditField(int i) const;
    QToolButton* deleteButton(int i) const;
    QLineEdit* referenceField() const { return m_reference; }
    QLineEdit* descriptionField() const { return m_description; }
    QDateEdit* dateField() const { return m_dateEdit; }
    QToolButton* submitButton() const { return m_submit; }
    QString footerText() const;
    QString fieldError(QLineEdit* field) const;
    bool isBusy() const { return m_busy; }

    // The body's "date": the picked calendar day at 00:00 UTC, so it reads back as that day.
    static QString dateForServer(const QDateTime& entryDate);

private:
    void rebuildChart();
    void rebuildRows();
    void refreshFooter();
    void setBusy(bool busy);

    ProviderContainer& m_container;
    QDateTime m_date;
    QList<JournalFormLine> m_lines;
    QList<accounting::Account> m_accounts;
    bool m_busy = false;
    RepeatKey m_key;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_chartError = nullptr;
    QDateEdit* m_dateEdit = nullptr;
    QLineEdit* m_reference = nullptr;
    QLineEdit* m_description = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QList<QWidget*> m_rowWidgets;
    QLabel* m_totalDebit = nullptr;
    QLabel* m_totalCredit = nullptr;
    QLabel* m_balance = nullptr;
    QToolButton* m_submit = nullptr;
};
