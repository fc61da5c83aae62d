#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "features/promotion/models/promotion.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The cashier's promotion picker for a cart subtotal: the promotion picked from the list or
// accepted by its code, or nothing (closed, dismissed). A promotion that carries a code is
// applied only through its code.
class PromotionSelectionSheet {
public:
    static QCoro::Task<std::optional<promotion::Promotion>> show(ProviderContainer& container, QWidget* parent,
                                                                 double subtotal);
};

// The sheet's content: the code row and the promotions available for the subtotal.
class PromotionSelectionSheetView : public QWidget {
    Q_OBJECT
public:
    using Outcome = std::shared_ptr<std::optional<promotion::Promotion>>;

    PromotionSelectionSheetView(ProviderContainer& container, double subtotal, Outcome outcome,
                                QWidget* parent = nullptr);
    ~PromotionSelectionSheetView() override;

    double subtotal() const { return m_subtotal; }
    bool isBusy() const { return m_busy; }
    bool isLoading() const { return m_loading; }
    QString codeError() const;
    // The promotions listed, in order (empty until loaded).
    const QList<promotion::Promotion>& listed() const { return m_listed; }

    // Checks the typed code (exactly as typed) and closes with its promotion when the subtotal
    // meets its minimum.
    QCoro::Task<> _validateCode();

private:
    QCoro::Task<> loadList();
    void showList(const QList<promotion::Promotion>& promotions);
    void showMessage(const QString& text, const char* objectName);
    void pick(int index);
    void setBusy(bool busy);
    void setCodeError(const QString& text);
    void finish(std::optional<promotion::Promotion> promotion);

    ProviderContainer& m_container;
    std::shared_ptr<const bool> m_containerAlive;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    double m_subtotal = 0;
    Outcome m_outcome;
    bool m_busy = false;
    bool m_loading = false;
    QList<promotion::Promotion> m_listed;

    QLineEdit* m_code = nullptr;
    QLabel* m_codeError = nullptr;
    QStackedWidget* m_applyStack = nullptr;
    QPushButton* m_apply = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_list = nullptr;
};
