#pragma once

#include <memory>

#include <QWidget>

class ProviderContainer;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class WebSocketService;

// The customer-facing display: a welcome page while the cashier's cart is empty, else the cart
// lines and the amounts the cart sent. It only shows; it has no controls.
class CfdScreen : public QWidget {
    Q_OBJECT
public:
    explicit CfdScreen(ProviderContainer& container, QWidget* parent = nullptr);

    bool showsWelcome() const;
    // The whole welcome line (the label may show it broken or cut).
    QString welcomeText() const;
    // The line rows and amount rows shown (tests).
    QList<QWidget*> lineRows() const;
    QString amountText(const QString& rowName) const;
    // "Tampilan pelanggan belum tersambung: …" with why, or empty while connected.
    QString notConnectedText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QString connectionIssue() const;
    void fitWelcome();
    QWidget* _buildTotalRow(const QString& name, const QString& label, double amount, bool emphasised);

    ProviderContainer& m_container;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_welcomeStore = nullptr;
    QLabel* m_notConnected = nullptr;
    std::shared_ptr<WebSocketService> m_socket;
    QString m_welcomeFull;
    bool m_wasOpen = false;
    QWidget* m_lines = nullptr;
    QVBoxLayout* m_linesLayout = nullptr;
    QWidget* m_totals = nullptr;
    QVBoxLayout* m_totalsLayout = nullptr;
};
