#pragma once

#include <QString>

class QWidget;

// A page that only says "working": an indeterminate bar in its centre, named for screen readers.
QWidget* makeBusyPage(const QString& accessibleName);
