/*
 * Verifies that installing the Indonesian translations changes the texts Qt itself supplies. It
 * compares a dialog's buttons before and after the install, then looks up edit-menu texts
 * directly.
 */
#include <QtTest>

#include <QDialogButtonBox>
#include <QPushButton>

#include "core/platform/qt_translations.h"

class TestQtTranslations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Standard buttons and the text fields' edit menu speak Indonesian, once installed, however
    // often start-up installs them.
    void standardTextsFollowTheLanguage()
    {
        // Fixes the starting point: "Cancel" here shows that the later "Batal" comes from the
        // install and not from the system's language.
        QDialogButtonBox before(QDialogButtonBox::Cancel);
        QCOMPARE(before.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

        const QStringList installed = installQtTranslations(*qApp, QStringLiteral("id"));
        QVERIFY2(!installed.isEmpty(), "nothing installed for Indonesian");
        // The returned list names what this call added, so a repeated install gives an empty one.
        QVERIFY(installQtTranslations(*qApp, QStringLiteral("id")).isEmpty());

        // A new box is built because it takes its button texts when the buttons are created.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Batal"));
        QCOMPARE(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("Simpan"));
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("&Salin"));
        // A text nobody translated stays as Qt wrote it.
        QCOMPARE(QCoreApplication::translate("QLineEdit", "Insert Unicode control character"),
                 QStringLiteral("Insert Unicode control character"));
    }
};

// Button boxes are widgets and need a full application object, so the guiless main would not do
// here.
QTEST_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
