#pragma once

// The helpers every test file uses to wait for a coroutine and check a Result, in one place so
// that fixtures built into one program do not define them twice.

#include <QtTest>

#include <qcoro/qcorotask.h>

#include <utility>

// Evaluates the expression once (it is often an awaited call); on failure the message is its
// error text.
#define QVERIFY_OK(expression)                                                                      \
    do {                                                                                            \
        const auto& verifiedResult = (expression);                                                  \
        QVERIFY2(bool(verifiedResult), verifiedResult ? "" : qPrintable(verifiedResult.error()));   \
    } while (false)

template <class T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<>&& task)
{
    QCoro::waitFor(std::move(task));
}
