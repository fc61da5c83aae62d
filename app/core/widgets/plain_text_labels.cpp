/*
 * One event filter on the application object sees each widget's polish event and switches labels
 * still at Qt::AutoText to plain text. The startup hook installs it, and a property on the
 * application records that it is there.
 */
#include "core/widgets/plain_text_labels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace {

class PlainTextLabelFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Polish)
            return false;
        if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() == Qt::AutoText)
            label->setTextFormat(Qt::PlainText);
        // False lets the event travel on, so the label is still polished.
        return false;
    }
};

const char* const kInstalledProperty = "plainTextLabels";

void installOnStart()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        installPlainTextLabels(*app);
}

} // namespace

void installPlainTextLabels(QCoreApplication& app)
{
    if (app.property(kInstalledProperty).toBool())
        return;
    // Kept on the application object, so a repeated call adds no second filter.
    app.setProperty(kInstalledProperty, true);
    app.installEventFilter(new PlainTextLabelFilter(&app));
}

bool plainTextLabelsInstalled()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->property(kInstalledProperty).toBool();
}

// Before the first widget of any application that loads this library.
Q_COREAPP_STARTUP_FUNCTION(installOnStart)
