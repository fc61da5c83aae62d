/*
 * Creates the till's four actions with their keys and names a key in each tooltip. The constructor
 * makes them all through make, attachTo adds the same four objects to any widget given, and the
 * provider supplies the shared set.
 */
#include "features/cart/presentation/selling/selling_shortcuts.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

#include "features/cart/presentation/selling/selling_texts.h"

const Provider<std::shared_ptr<SellingShortcuts>> sellingShortcutsProvider(
    QStringLiteral("sellingShortcutsProvider"), [](Ref&) { return std::make_shared<SellingShortcuts>(); });

SellingShortcuts::SellingShortcuts(QObject* parent) : QObject(parent)
{
    m_search = make("sellSearch", "searchShortcut", {QKeySequence(Qt::Key_F3), QKeySequence::Find});
    m_pay = make("sellPay", "payShortcut", {QKeySequence(Qt::Key_F12)});
    m_hold = make("sellHold", "holdShortcut", {QKeySequence(Qt::Key_F8)});
    m_clearCart = make("sellClearCart", "clearCartShortcut", {QKeySequence(Qt::Key_F7)});
}

QAction* SellingShortcuts::make(const char* textKey, const char* objectName, QList<QKeySequence> keys)
{
    auto* action = new QAction(sellText(textKey), this);
    action->setObjectName(QLatin1String(objectName));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Comes last because tooltipFor reads the text and the shortcuts set above.
    action->setToolTip(tooltipFor(action));
    return action;
}

void SellingShortcuts::attachTo(QWidget* widget) const
{
    // addAction does not take ownership: the actions stay children of this object and are deleted
    // with it.
    widget->addAction(m_search);
    widget->addAction(m_pay);
    widget->addAction(m_hold);
    widget->addAction(m_clearCart);
}

QString SellingShortcuts::tooltipFor(const QAction* action)
{
    const QString text = action->text();
    // shortcut() is the first key of the list, so search shows F3 and not its second key.
    if (action->shortcut().isEmpty())
        return text;
    return text + QStringLiteral(" (") + action->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')');
}
