#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/payment/models/payment_method.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace auth {
class Store;
}

// The gateway banner's face for a store (none: no store).
struct GatewayBannerFace {
    enum class Tone { Live, Pending, Inactive };
    Tone tone = Tone::Inactive;
    QString title;
    QString subtitle;
    std::optional<QString> status; // the status chip, shown whenever the store has a gateway account
};
GatewayBannerFace gatewayBannerFace(const std::optional<auth::Store>& store);

// The add and edit dialog of a payment method. Save runs `save`; a refusal is shown in the dialog,
// which stays open so that the user can correct or try again.
class PaymentMethodDialog : public QDialog {
    Q_OBJECT
public:
    // The error text, or none when the method was saved.
    // `asker` is the window a question about the save is asked over.
    using Save = std::function<QCoro::Task<std::optional<QString>>(QString name, QString type, bool enabled, QWidget* asker)>;

    PaymentMethodDialog(std::optional<PaymentMethod> method, Save save, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QCheckBox* enabledSwitch() const { return m_enabled; }
    QPushButton* saveButton() const { return m_save; }
    QAbstractButton* typeTile(const QString& type) const;
    const QString& selectedType() const { return m_type; }
    QString errorText() const;

private:
    QCoro::Task<> onSave();
    void selectType(const QString& type);
    void refreshSwitch();

    Save m_save_fn;
    QString m_type;
    bool m_saving = false;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_enabled = nullptr;
    QList<QAbstractButton*> m_tiles;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
};

// The store's payment methods (owners and managers): a filter by type, add, edit and delete
// (deletes asked first), with the banner of the store's gateway account, which leads the owner to
// the gateway activation screen. Failures are shown, with a way to try again.
class PaymentMethodListScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { NotAllowed, Loading, Error, Empty, List };

    explicit PaymentMethodListScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~PaymentMethodListScreen() override;

    View view() const;
    const std::optional<QList<PaymentMethod>>& methods() const { return m_methods; }
    QList<PaymentMethod> shownMethods() const;
    const QString& filter() const { return m_filter; }
    void setFilter(const QString& filter);
    QString emptyTitle() const;
    QFrame* banner() const { return m_banner; }

    // Loads the list; quiet keeps what is shown while it runs (pull, after a change).
    QCoro::Task<> _loadMethods(bool quiet);
    // Opens the add dialog (none) or the edit dialog; the list is loaded again after it.
    QCoro::Task<> _showMethodDialog(std::optional<PaymentMethod> method);
    // Asks first, then deletes; the list is loaded again after it.
    QCoro::Task<> _deleteMethod(PaymentMethod method);
    void openGatewayScreen();

private:
    bool mayManage() const;
    void rebuild();
    void rebuildBanner();
    void rebuildCards();

    ProviderContainer& m_container;
    std::optional<QList<PaymentMethod>> m_methods;
    bool m_loading = true;
    // Only the newest load's answer is shown: an older one answered late holds an older list.
    int m_loadGeneration = 0;
    QString m_loadError;
    QString m_filter = QStringLiteral("all");

    QFrame* m_banner = nullptr;
    QLabel* m_bannerIcon = nullptr;
    QLabel* m_bannerTitle = nullptr;
    QLabel* m_bannerSubtitle = nullptr;
    QLabel* m_bannerStatus = nullptr;
    QLabel* m_bannerArrow = nullptr;
    QButtonGroup* m_chips = nullptr;
    QWidget* m_chipRow = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_unreadable = nullptr;  // the methods the last load could not read
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyLine = nullptr;
    QPushButton* m_emptyAdd = nullptr;
    QWidget* m_cardsHost = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QPushButton* m_addButton = nullptr;
};
