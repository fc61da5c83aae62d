#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

class QWidget;

// The update check: asks the back office for the newest Windows version and offers it.
class UpdateService {
public:
    // Runs the check; `manual` is true when the user asked for it (the settings hub).
    // `context` is the screen that shows the dialog; nothing is shown once it is gone.
    static QCoro::Task<> checkForUpdate(QWidget* context, bool manual = false);
};
