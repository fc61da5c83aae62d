#pragma once

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QString>
#include <QtTest>

// The texts owners type and paste into a rupiah field, as a QtTest data table: "text", the
// "amount" it must read as (-1: refused) and a word of the Indonesian reason for a refusal.
inline void addAmountInputRows()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("refusal");
    const auto row = [](const char* name, const char* text, double amount, const char* refusal) {
        QTest::newRow(QByteArray(name).append(", typed").constData()) << QString::fromUtf8(text) << amount << QString::fromUtf8(refusal);
        QTest::newRow(QByteArray(name).append(", pasted").constData()) << QString::fromUtf8(text) << amount << QString::fromUtf8(refusal);
    };
    row("grouped with sen", "1.500,50", 1500.5, "");
    row("rupiah with zero sen", "Rp 1.500.000,00", 1500000, "");
    row("english grouping", "1,000.50", 1000.5, "");
    row("decimal comma", "12,5", 12.5, "");
    row("plain", "250000", 250000, "");
    row("negative", "-5", -1, "negatif");
    row("exponent", "1e3", -1, "Bukan jumlah");
    row("twenty digits", "12345678901234567890", -1, "terlalu besar");
}

// Whether the current row is a paste (the rows come in typed/pasted pairs).
inline bool amountRowIsPasted()
{
    return QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String(", pasted"));
}

// Types `text` key by key, or pastes it from the clipboard, into the focused field.
inline void enterAmount(QLineEdit* field, const QString& text, bool paste)
{
    field->setFocus();
    field->selectAll();
    if (paste) {
        QApplication::clipboard()->setText(text);
        field->paste();
    } else {
        QTest::keyClicks(field, text);
    }
}
