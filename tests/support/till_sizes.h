#pragma once

#include <QLabel>
#include <QSize>
#include <QtTest>

// The till screens a layout must fit, as one data row each under the column `column`.
inline void addTillSizeRows(const char* column = "size")
{
    QTest::addColumn<QSize>(column);
    QTest::newRow("800x600") << QSize(800, 600);
    QTest::newRow("1024x768") << QSize(1024, 768);
}

// A name cut with "…" on screen and whole in its tooltip and accessible name.
inline bool cutButWhole(const QLabel* label, const QString& whole)
{
    return label && label->text().endsWith(QChar(0x2026)) && label->toolTip() == whole && label->accessibleName() == whole;
}
