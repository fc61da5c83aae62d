/*
 * Keeps its own copy of a store and toggles its status on the server, changing the copy only after
 * a successful answer or a read-back.
 */
#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include "features/auth/models/store.h"

class ProviderContainer;
class QFrame;
class QLabel;
class QProgressBar;
class QToolButton;
class TwoLineLabel;

// One store as the platform administrator sees it, with one button that suspends or activates it.
class StoreDetailsScreen : public QWidget {
    Q_OBJECT
public:
    StoreDetailsScreen(ProviderContainer& container, auth::Store store, QWidget* parent = nullptr);

    const auth::Store& store() const { return _store; }
    bool isBusy() const { return m_busy; }
    QToolButton* toggleButton() const { return m_toggle; }
    QLabel* typeChip() const { return m_typeChip; }
    QFrame* heroCard() const { return m_hero; }

    QCoro::Task<> _handleToggleStatus();

Q_SIGNALS:
    // Emitted once the card is idle again; a call ignored as busy, or a screen closed meanwhile,
    // emits nothing.
    void toggleFinished(bool ok);

private:
    void _buildHereCard();

    ProviderContainer& m_container;
    auth::Store _store;
    bool m_busy = false;
    QFrame* m_hero = nullptr;
    TwoLineLabel* m_name = nullptr;
    QLabel* m_idChip = nullptr;
    QLabel* m_typeChip = nullptr;
    QToolButton* m_toggle = nullptr;
    QProgressBar* m_progress = nullptr;
};
