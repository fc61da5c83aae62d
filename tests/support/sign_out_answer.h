#pragma once

// Answers the question every log-out control asks before the session ends.

#include <QApplication>
#include <QPushButton>
#include <QTest>

// Waits for the question and presses "Logout"; false when it never came.
inline bool confirmSignOut()
{
    QPushButton* confirm = nullptr;
    const bool asked = QTest::qWaitFor([&confirm] {
        QWidget* modal = QApplication::activeModalWidget();
        confirm = modal ? modal->findChild<QPushButton*>(QStringLiteral("logoutConfirm")) : nullptr;
        return confirm != nullptr;
    });
    if (asked)
        confirm->click();
    return asked;
}
