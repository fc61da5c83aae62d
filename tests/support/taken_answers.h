#pragma once

// The answers of a back office that took a write (2xx) but sent back nothing the app can read as
// the record: no body, a body without its keys (`message` is all it holds), plain text. Each is a
// row of a test's "answer" column.

#include <QJsonObject>
#include <QtTest>

#include "support/stand_in_server.h"

inline void addTakenWithoutTheRecordRows(const QJsonObject& message)
{
    QTest::addColumn<StandInAnswer>("answer");
    QTest::newRow("201 no body") << StandInAnswer{201};
    QTest::newRow("200 without the keys") << StandInAnswer{200, message};
    QTest::newRow("200 text") << StandInAnswer::raw(200, "OK");
}
