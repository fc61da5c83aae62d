#pragma once

// The till's keyboard shortcuts as actions: the selling screen triggers search itself; pay, hold
// and clear cart are the cart panel's to carry out (it connects to `triggered`). Every widget the
// actions are added to (the selling screen, the cart page of narrow windows) answers their keys
// while the focus is inside it. Tooltips name the key.

#include <QObject>
#include <QString>

#include <memory>

#include "core/providers/provider_container.h"

class QAction;
class QKeySequence;
class QWidget;

class SellingShortcuts : public QObject {
    Q_OBJECT
public:
    explicit SellingShortcuts(QObject* parent = nullptr);

    QAction* search() const { return m_search; }      // F3, Ctrl+F
    QAction* pay() const { return m_pay; }            // F12
    QAction* hold() const { return m_hold; }          // F8
    QAction* clearCart() const { return m_clearCart; } // F7

    // Adds the four actions to `widget`, answering while the focus is inside it.
    void attachTo(QWidget* widget) const;

    // "Pay (F12)": a control's text with the first key of its shortcut, for tooltips.
    static QString tooltipFor(const QAction* action);

private:
    QAction* make(const char* textKey, const char* objectName, QList<QKeySequence> keys);

    QAction* m_search = nullptr;
    QAction* m_pay = nullptr;
    QAction* m_hold = nullptr;
    QAction* m_clearCart = nullptr;
};

// The one set of till shortcuts of the app.
extern const Provider<std::shared_ptr<SellingShortcuts>> sellingShortcutsProvider;
