#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QtTest>

#include "features/store/presentation/store_settings_screen.h"

namespace {

// Formats one edit with an empty old value; a negative caret stands for the end of the text. Only
// the resulting text is returned, so caret checks call the formatter themselves.
QString format(const QString& text, int caret = -1)
{
    const TextEditingValue value{text, caret < 0 ? int(text.size()) : caret, caret < 0 ? int(text.size()) : caret};
    return NpwpInputFormatter().formatEditUpdate(TextEditingValue{}, value).text;
}

} // namespace

class TestNpwpInputFormatter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layouts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("fifteen zeros") << "000000000000000" << "00.000.000.0-000.000";
        QTest::newRow("sixteen zeros") << "0000000000000000" << "0000.0000.0000.0000";
        QTest::newRow("seventeen digits keep sixteen") << "12345678901234567" << "1234.5678.9012.3456";
        QTest::newRow("pasted with its separators") << "01.234.567.8-901.234" << "01.234.567.8-901.234";
        QTest::newRow("pasted new layout") << "0123.4567.8901.2345" << "0123.4567.8901.2345";
        // The nine digits 012345678 fill the groups 2, 3, 3 and 1, with no separator after the
        // last one.
        QTest::newRow("letters and blanks dropped") << "NPWP 01 234 567x8" << "01.234.567.8";
        QTest::newRow("long paste with text") << "npwp: 1234-5678-9012-3456-78" << "1234.5678.9012.3456";
        QTest::newRow("non-ASCII digits dropped") << "12٣4" << "12.4";
    }
    void layouts()
    {
        QFETCH(QString, input);
        QFETCH(QString, shown);
        // The caret goes in at position 2, even for the empty text, and must come out at the end.
        const TextEditingValue out =
            NpwpInputFormatter().formatEditUpdate(TextEditingValue{}, TextEditingValue::collapsed(input, 2));
        QCOMPARE(out.text, shown);
        QCOMPARE(out.selectionBase, int(shown.size()));
        QCOMPARE(out.selectionExtent, int(shown.size()));
    }

    // Typed one digit at a time: every step as the cashier sees it, never ending in a separator.
    void typedDigitByDigit()
    {
        const QStringList expected = {"1",
                                      "12",
                                      "12.3",
                                      "12.34",
                                      "12.345",
                                      "12.345.6",
                                      "12.345.67",
                                      "12.345.678",
                                      "12.345.678.9",
                                      "12.345.678.9-0",
                                      "12.345.678.9-01",
                                      "12.345.678.9-012",
                                      "12.345.678.9-012.3",
                                      "12.345.678.9-012.34",
                                      "12.345.678.9-012.345",
                                      "1234.5678.9012.3456"};
        const QString digits = QStringLiteral("1234567890123456");
        QString text;
        for (int i = 0; i < digits.size(); ++i) {
            // Each digit is added to the text already formatted, so the formatter has to strip its
            // own separators before grouping again. The sixteenth digit regroups the whole text.
            text = format(text + digits.at(i));
            QCOMPARE(text, expected.at(i));
        }
        // Deleting the last digit of a 16-digit number goes back to the old layout.
        text.chop(1);
        QCOMPARE(format(text), QStringLiteral("12.345.678.9-012.345"));
    }

    void deletingASeparatorGivesTheSameText()
    {
        // "12.345.678.9-012.345" with the "-" deleted, caret where it was.
        QCOMPARE(format("12.345.678.9012.345", 12), QStringLiteral("12.345.678.9-012.345"));
        // An edit in the middle still leaves the caret at the end.
        const TextEditingValue out = NpwpInputFormatter().formatEditUpdate(
            TextEditingValue{}, TextEditingValue::collapsed("12.3X45.678", 4));
        QCOMPARE(out.text, QStringLiteral("12.345.678"));
        QCOMPARE(out.selectionExtent, 10);
    }

    // The formatter on a real field: typing, a 17th key, backspace over a separator, a paste.
    void onALineEdit()
    {
        QLineEdit field;
        NpwpInputFormatter().attach(&field);
        QTest::keyClicks(&field, "123456789012345");
        QCOMPARE(field.text(), QStringLiteral("12.345.678.9-012.345"));
        // The 6 is the sixteenth digit and switches the layout; the 7 is one too many and is
        // dropped.
        QTest::keyClicks(&field, "67");
        QCOMPARE(field.text(), QStringLiteral("1234.5678.9012.3456"));
        QCOMPARE(field.cursorPosition(), int(field.text().size()));
        QTest::keyClick(&field, Qt::Key_Backspace);
        QCOMPARE(field.text(), QStringLiteral("12.345.678.9-012.345"));
        // Backspace here removes only the "-". The fifteen digits are unchanged, so the same text
        // comes back, but the caret moves from 13 to the end.
        field.setCursorPosition(13); // just after the "-"
        QTest::keyClick(&field, Qt::Key_Backspace);
        QCOMPARE(field.text(), QStringLiteral("12.345.678.9-012.345"));
        QCOMPARE(field.cursorPosition(), int(field.text().size()));
        QGuiApplication::clipboard()->setText(QStringLiteral("9876 5432 1098 7654"));
        field.selectAll();
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field.text(), QStringLiteral("9876.5432.1098.7654"));
        // Text set by code is left as it is; only user edits are reformatted.
        field.setText(QStringLiteral("as stored, untouched"));
        QCOMPARE(field.text(), QStringLiteral("as stored, untouched"));
    }
};

// QLineEdit and the clipboard need a full application object, which QTEST_MAIN creates.
QTEST_MAIN(TestNpwpInputFormatter)
#include "tst_npwp_input_formatter.moc"
