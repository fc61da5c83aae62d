/*
 * Opens confirm, typed, text-input and bottom-sheet dialogs over a shown window, drives them with
 * simulated clicks and keys, and checks the answer each one yields. Most tests take the same path:
 * a helper returns a task while its dialog is already open, the test finds the dialog as the
 * active modal widget or as a child of the window, acts on it, lets queued events run, and only
 * then reads the result. The backdrop and focus test uses plain dialogs and no task. Each test
 * builds its own window, so no widget is carried from one to the next.
 */
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/form_field.h"

namespace {

// Gives a coroutine waiting on queued events one chance to finish, then reports whether it did. It
// never blocks, so false is a useful answer too: the tests use it to show that a dialog is still
// waiting for the user.
template <class T>
bool settled(QCoro::Task<T>& task)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return task.isReady();
}

// Null when no modal widget is active or when the active one is not a QDialog. Bottom sheets are
// looked up with findChild on the window instead.
QDialog* modalDialog()
{
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

// A dialog with a value of its own, read on acceptance.
class QuantityDialog : public QDialog {
public:
    using QDialog::QDialog;
    // Not zero, so a default-made int cannot pass for a value read from the dialog.
    int quantity() const { return 3; }
};

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void confirmDialogAnswers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm") << "confirm" << false << true;
        QTest::newRow("confirm destructive") << "confirm" << true << true;
        QTest::newRow("cancel") << "cancel" << false << false;
        QTest::newRow("escape") << "escape" << false << false;
        // The two enter rows differ only in the destructive flag: the same key must answer false
        // when it is set and true when it is not.
        QTest::newRow("enter on destructive cancels") << "enter" << true << false;
        QTest::newRow("enter confirms") << "enter" << false << true;
    }
    void confirmDialogAnswers()
    {
        QFETCH(QString, action);
        QFETCH(bool, destructive);
        QFETCH(bool, expected);
        QWidget window;
        window.resize(800, 600);
        window.show();

        auto task = showConfirmDialog(&window, QStringLiteral("Hapus produk"), QStringLiteral("Produk akan dihapus."),
                                      QStringLiteral("Hapus"), QStringLiteral("Batal"), destructive);
        // No events are processed between the call and this lookup, so the dialog has to be open
        // by the time the helper returns its task. The QPointer turns null once the dialog is
        // deleted, which the last check relies on.
        QPointer<QDialog> dialog = modalDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Hapus produk"));
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->parentWidget(), &window);
        auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        QVERIFY(confirm && cancel);
        QCOMPARE(confirm->text(), QStringLiteral("Hapus"));
        QCOMPARE(cancel->text(), QStringLiteral("Batal"));
        // Still pending before any input, so the answer read later can only come from the action
        // below.
        QVERIFY(!settled(task));

        if (action == QLatin1String("confirm"))
            QTest::mouseClick(confirm, Qt::LeftButton);
        else if (action == QLatin1String("cancel"))
            QTest::mouseClick(cancel, Qt::LeftButton);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::keyClick(dialog, Qt::Key_Return);

        QVERIFY(settled(task));
        QCOMPARE(QCoro::waitFor(task), expected);
        // No event loop is running here, and processEvents() alone then leaves deleteLater()
        // requests waiting. Asking for them by type lets the next line check that the dialog does
        // not outlive its answer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog.isNull());
    }

    // However a dialog is opened, the page behind it is dimmed while it is open, and the keyboard
    // is back on the control that opened it afterwards (or on the page's field when that is gone).
    void dialogsDimThePageAndGiveTheFocusBack_data()
    {
        QTest::addColumn<bool>("openerRemoved");
        QTest::newRow("opener kept") << false;
        QTest::newRow("opener removed meanwhile") << true;
    }
    void dialogsDimThePageAndGiveTheFocusBack()
    {
        QFETCH(bool, openerRemoved);
        AppTheme::apply(*qApp);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        auto* opener = new QPushButton(QStringLiteral("Tambah"), &window);
        column->addWidget(field);
        column->addWidget(opener);
        window.resize(640, 480);
        window.show();
        window.activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks need the wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        opener->setFocus();
        QCOMPARE(QApplication::focusWidget(), opener);

        for (int round = 0; round < 2; ++round) {  // the second dialog gets the same treatment
            // A plain QDialog, opened without the helpers: the dimming and the returned focus must
            // not depend on them.
            auto* dialog = new QDialog(&window);
            dialog->open();
            QCoreApplication::processEvents();
            QWidget* scrim = window.findChild<QWidget*>(QStringLiteral("dialogBackdrop"));
            QVERIFY(scrim && scrim->isVisible());
            QCOMPARE(scrim->geometry(), window.rect());
            // Deleted while the second dialog is open. Round 0 still covers the ordinary return to
            // the opener, round 1 the fallback to the field.
            if (openerRemoved && round == 1)
                delete opener;
            dialog->accept();
            delete dialog;
            QCoreApplication::processEvents();
            QVERIFY(!window.findChild<QWidget*>(QStringLiteral("dialogBackdrop")));
            // Once the opener is deleted this picks the field without reading the dangling
            // pointer.
            QWidget* expected = openerRemoved && round == 1 ? static_cast<QWidget*>(field) : opener;
            // Asks the window, not the application, for its focus widget, which holds even if the
            // window is not active at that moment. The check is retried because the focus may come
            // back a little later.
            QTRY_COMPARE_WITH_TIMEOUT(window.focusWidget(), expected, 20000);
        }
    }

    void typedDialogResult()
    {
        QWidget window;
        window.show();
        // The lambda turns the accepted dialog into the result, so the task yields an optional of
        // the lambda's return type, here int.
        auto accepted = showDialog(new QuantityDialog(&window), [](QuantityDialog& d) { return d.quantity(); });
        QVERIFY(modalDialog());
        modalDialog()->accept();
        QVERIFY(settled(accepted));
        QCOMPARE(QCoro::waitFor(accepted), std::optional<int>(3));

        // The dialog would still report 3, but a rejected one must yield no value at all.
        auto rejected = showDialog(new QuantityDialog(&window), [](QuantityDialog& d) { return d.quantity(); });
        modalDialog()->reject();
        QVERIFY(settled(rejected));
        QVERIFY(!QCoro::waitFor(rejected).has_value());
    }

    // Destroying the window deletes its child dialog with neither accept() nor reject() called.
    // The task must still end, with no value, or whoever awaits it would wait forever.
    void dialogDestroyedWithItsWindowStillResolves()
    {
        auto window = std::make_unique<QWidget>();
        window->show();
        auto task = showDialog(new QuantityDialog(window.get()), [](QuantityDialog& d) { return d.quantity(); });
        QVERIFY(!settled(task));
        window.reset();
        QVERIFY(settled(task));
        QVERIFY(!QCoro::waitFor(task).has_value());
    }

    void textInputValidatesOnSubmit()
    {
        QWidget window;
        window.show();
        TextInputOptions options;
        options.label = QStringLiteral("Nama kategori");
        // A validator returns the message to show, or an empty string when the text is acceptable.
        options.validators.push_back(
            [](const QString& v) { return v.trimmed().isEmpty() ? QStringLiteral("Nama wajib diisi") : QString(); });
        auto task = showTextInputDialog(&window, QStringLiteral("Kategori baru"), options);
        QPointer<QDialog> dialog = modalDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Kategori baru"));
        auto* field = dialog->findChild<FormField*>();
        auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        QVERIFY(field && confirm);
        QCOMPARE(field->lineEdit()->accessibleName(), QStringLiteral("Nama kategori"));

        // Nothing has been typed yet, so the validator refuses: the dialog stays open with the
        // message under its field, and the same dialog then accepts "Minuman".
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(!settled(task));
        QVERIFY(dialog->isVisible());
        QCOMPARE(field->errorText(), QStringLiteral("Nama wajib diisi"));

        QTest::keyClicks(field->lineEdit(), QStringLiteral("Minuman"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(settled(task));
        QCOMPARE(QCoro::waitFor(task), std::optional<QString>(QStringLiteral("Minuman")));

        auto cancelled = showTextInputDialog(&window, QStringLiteral("Kategori baru"), {});
        QTest::mouseClick(modalDialog()->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QVERIFY(settled(cancelled));
        // Cancelling gives no value, which callers can tell apart from an empty text.
        QVERIFY(!QCoro::waitFor(cancelled).has_value());
    }

    void bottomSheetResult_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("expected");
        // Closing with a choice yields that value; dismissing the sheet yields an invalid
        // QVariant.
        QTest::newRow("choice") << "choice" << QVariant(QStringLiteral("cash"));
        QTest::newRow("escape") << "escape" << QVariant();
        QTest::newRow("scrim click") << "scrim" << QVariant();
    }
    void bottomSheetResult()
    {
        QFETCH(QString, action);
        QFETCH(QVariant, expected);
        QWidget window;
        window.resize(800, 600);
        auto* under = new QPushButton(QStringLiteral("Bayar"), &window);
        window.show();

        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* cash = new QPushButton(QStringLiteral("Tunai"), content);
        layout->addWidget(cash);
        // The sheet does not exist yet when this is connected, so it is looked up from the button
        // at the time of the click. The value given to closeWith() becomes the task's result.
        QObject::connect(cash, &QPushButton::clicked, cash,
                         [cash] { ModalBottomSheet::of(cash)->closeWith(QStringLiteral("cash")); });

        BottomSheetOptions options;
        options.title = QStringLiteral("Metode pembayaran");
        // Opened from a button, yet the sheet is a child of the whole window and covers all of it,
        // as the checks below show.
        auto task = showModalBottomSheet(under, content, options);
        auto* sheet = window.findChild<ModalBottomSheet*>();
        QVERIFY(sheet);
        QPointer<ModalBottomSheet> guard(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->geometry(), window.rect());
        QCOMPARE(sheet->panel()->accessibleName(), QStringLiteral("Metode pembayaran"));
        // Anchored at the bottom of the window.
        QCOMPARE(sheet->panel()->geometry().bottom(), window.rect().bottom());
        // Leaves part of the sheet uncovered above the panel; the scrim click at (5, 5) aims
        // there.
        QVERIFY(sheet->panel()->geometry().top() > 0);

        // A click on the panel itself does not close it.
        QTest::mouseClick(sheet->panel(), Qt::LeftButton, {}, QPoint(sheet->panel()->width() - 2, 2));
        QVERIFY(!settled(task));

        if (action == QLatin1String("choice"))
            QTest::mouseClick(cash, Qt::LeftButton);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(cash, Qt::Key_Escape);
        else
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));

        QVERIFY(settled(task));
        QCOMPARE(QCoro::waitFor(task), expected);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
    }

    // Whether Escape and the scrim close a sheet can change while it is open, whatever it was
    // built with.
    void bottomSheetDismissibleChangesWhileOpen_data()
    {
        QTest::addColumn<bool>("builtDismissible");
        QTest::addColumn<QString>("closeBy");
        // Each row ends with the opposite way of closing, so both are tried after the setting has
        // changed.
        QTest::newRow("built closable, escape") << true << "escape";
        QTest::newRow("built fixed, scrim") << false << "scrim";
    }
    void bottomSheetDismissibleChangesWhileOpen()
    {
        QFETCH(bool, builtDismissible);
        QFETCH(QString, closeBy);
        QWidget window;
        window.resize(800, 600);
        auto* under = new QPushButton(QStringLiteral("Simpan"), &window);
        window.show();
        auto* content = new QPushButton(QStringLiteral("Kirim"));
        BottomSheetOptions options;
        options.dismissible = builtDismissible;
        auto task = showModalBottomSheet(under, content, options);
        auto* sheet = window.findChild<ModalBottomSheet*>();
        QVERIFY(sheet);
        QCOMPARE(sheet->isDismissible(), builtDismissible);

        // A real change for the sheet built closable and a repeat for the one built fixed. Either
        // way neither Escape nor a scrim click may close it now.
        sheet->setDismissible(false);
        QTest::keyClick(content, Qt::Key_Escape);
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!settled(task));
        QVERIFY(sheet->isVisible());

        // For the sheet built fixed this is the first time it can be dismissed, so closing it
        // shows that the current setting counts, not the one in the options.
        sheet->setDismissible(true);
        QVERIFY(sheet->isDismissible());
        if (closeBy == QLatin1String("escape"))
            QTest::keyClick(content, Qt::Key_Escape);
        else
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(settled(task));
        QCOMPARE(QCoro::waitFor(task), QVariant());
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
