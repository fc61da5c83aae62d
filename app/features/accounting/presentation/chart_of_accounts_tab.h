/*
 * Declares the chart-of-accounts page and the dialog that adds an account to it. Both work through
 * one shared ProviderContainer held by reference: the dialog writes an account and invalidates the
 * provider, and the page redraws from it. The page's search text and chosen chip are its own and
 * survive a reload.
 */
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "core/network/repeat_key.h"
#include "features/accounting/models/accounting_models.h"

class ProviderContainer;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// A new account for the chart: code, name, type and an optional description.
class AddAccountDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddAccountDialog(ProviderContainer& container, QWidget* parent = nullptr);

    QCoro::Task<> _submit();

    QLineEdit* codeField() const { return m_code; }
    QLineEdit* nameField() const { return m_name; }
    QComboBox* typeField() const { return m_type; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QPushButton* submitButton() const { return m_submit; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString codeError() const;
    QString nameError() const;
    bool isBusy() const { return m_busy; }

private:
    void setBusy(bool busy);

    ProviderContainer& m_container;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_type = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLabel* m_codeError = nullptr;
    QLabel* m_nameError = nullptr;
    QPushButton* m_submit = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_busy = false;
    // Belongs to the dialog, not to one submit, so a second press can find the key used by the
    // first.
    RepeatKey m_key;
};

// The chart of accounts: search, a filter by type and the account cards.
class CoAScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, Empty, List };
    explicit CoAScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // The labels are also the filter's keys: rebuild() and shownChip() compare against the same
    // words, so a renamed label must change there too.
    static const QStringList kFilterLabels;
    static QColor _getTypeColor(const QString& type);

    void setSearch(const QString& text);
    void tapChip(const QString& label);
    // No search text and no chip, as when the tab is first shown.
    void resetFilters();
    QString selectedLabel() const { return m_selectedLabel; }
    // The chip drawn as selected.
    QString shownChip() const;
    View view() const { return m_view; }
    QList<QWidget*> cards() const;
    QString errorText() const;
    QLineEdit* searchField() const { return m_search; }
    QPushButton* addButton() const { return m_addButton; }

private:
    void rebuild();
    QWidget* buildCard(const accounting::Account& account, QWidget* parent);

    ProviderContainer& m_container;
    QString m_searchText;
    // Empty when nothing is chosen. Tapping "Semua" while another chip is selected stores that
    // word instead, and shownChip() gives "Semua" for both.
    QString m_selectedLabel;
    View m_view = View::Loading;
    // Set at the first answer and not cleared again; it limits the busy page to the first load.
    bool m_shown = false;
    QLineEdit* m_search = nullptr;
    QList<QPushButton*> m_chips;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_unreadableLabel = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QPushButton* m_addButton = nullptr;
};
