#pragma once

#include <QDialog>
#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

#include "features/purchasing/models/supplier.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// Searches the store's suppliers as the user types (one request per change; only the answer to
// the latest is shown) and closes with the one tapped.
class SupplierPicker : public QDialog {
    Q_OBJECT
public:
    enum class View { Loading, List, Empty, Error };

    explicit SupplierPicker(ProviderContainer& container, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QPushButton* retryButton() const { return m_retry; }
    View view() const { return m_view; }
    QString errorText() const;
    QList<QWidget*> cards() const { return m_cards; }
    std::optional<Supplier> chosen() const { return m_chosen; }
    // Answers that arrived, the dropped ones of replaced searches included.
    int answersReceived() const { return m_answers; }

    // Fetches with the current search text.
    QCoro::Task<void> fetch();
    void choose(int index);

Q_SIGNALS:
    void fetched();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showView(View view);

    ProviderContainer& m_container;
    QString m_search_text;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_retry = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QWidget* m_listPage = nullptr;
    QList<QWidget*> m_cards;
    QList<Supplier> m_suppliers;
    std::optional<Supplier> m_chosen;
    View m_view = View::Loading;
    int m_generation = 0;
    int m_answers = 0;
};

// Opens the picker over `parent`; the tapped supplier, or none when closed without a choice.
QCoro::Task<std::optional<Supplier>> showSupplierPicker(ProviderContainer& container, QWidget* parent);
