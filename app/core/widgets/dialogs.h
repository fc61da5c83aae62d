#pragma once

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

class QFrame;

// Awaitable dialogs and sheets: nothing here runs a nested event loop. The awaiting coroutine
// resumes from the event loop after the dialog or sheet has finished.

// Opens `dialog` (window-modal over its parent; application-modal without one) and waits until
// it finishes. Resolves to its result code, QDialog::Rejected when it was destroyed first. The
// dialog is not deleted.
QCoro::Task<int> openDialog(QDialog* dialog);

// Opens, waits, deletes the dialog later; resolves to the result code.
QCoro::Task<int> showDialog(QDialog* dialog);

// As above; when accepted `read(dialog)` takes the value before the dialog goes.
// Resolves to nothing when the dialog was rejected, closed or destroyed.
template <class D, class Read>
auto showDialog(D* dialog, Read read) -> QCoro::Task<std::optional<std::invoke_result_t<Read&, D&>>>
{
    static_assert(std::is_base_of_v<QDialog, D>);
    QPointer<D> guard(dialog);
    const int code = co_await openDialog(dialog);
    std::optional<std::invoke_result_t<Read&, D&>> out;
    if (guard) {
        if (code == QDialog::Accepted)
            out = read(*guard);
        guard->deleteLater();
    }
    co_return out;
}

// A titled question with two buttons; true only for the confirm button. Escape, the cancel
// button and closing the window give false. A destructive confirm is red and not the default.
QCoro::Task<bool> showConfirmDialog(QWidget* parent, QString title, QString message, QString confirmText,
                                    QString cancelText, bool destructive = false);

// A calendar in a dialog titled `title`, open from `first` to `last` with `selected` marked; OK or
// a double click takes the day. Resolves to the day, nothing when cancelled.
QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* parent, QString title, QDate first, QDate last, QDate selected,
                                           QString calendarName = {});

struct TextInputOptions {
    QString label;
    QString text;
    QString placeholder;
    QString confirmText; // empty: "OK"
    QString cancelText;  // empty: the table's cancel text
    bool password = false;
    // Run when the user confirms; the dialog stays open while one complains.
    std::vector<std::function<QString(const QString&)>> validators;
};

// One text field; resolves to the text when confirmed, nothing when cancelled.
QCoro::Task<std::optional<QString>> showTextInputDialog(QWidget* parent, QString title, TextInputOptions options);

struct BottomSheetOptions {
    QString title;            // shown above the content and read by screen readers
    bool dismissible = true;  // Escape and a click on the scrim close it
    int maxWidth = 640;
};

// A panel anchored at the bottom of a window over a dimmed scrim.
class ModalBottomSheet : public QWidget {
    Q_OBJECT
public:
    ModalBottomSheet(QWidget* window, QWidget* content, const BottomSheetOptions& options);
    ~ModalBottomSheet() override;

    // The sheet around `widget` (null outside one).
    static ModalBottomSheet* of(const QWidget* widget);

    void open();
    // Closes with a result for the awaiting caller.
    void closeWith(QVariant result);
    // Closes without a result.
    void dismiss() { closeWith({}); }

    QWidget* content() const { return m_content; }
    QFrame* panel() const { return m_panel; }
    bool isFinished() const { return m_finished; }

    // Whether Escape and a click on the scrim close it; the content turns this off while it is
    // busy with something whose outcome it must still show. closeWith() and dismiss() still close.
    bool isDismissible() const { return m_options.dismissible; }
    void setDismissible(bool dismissible) { m_options.dismissible = dismissible; }

Q_SIGNALS:
    void finished(const QVariant& result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPanel();
    void focusContent();

    QPointer<QWidget> m_window;
    QFrame* m_panel = nullptr;
    QWidget* m_content = nullptr;
    QPointer<QWidget> m_previousFocus;
    BottomSheetOptions m_options;
    bool m_finished = false;
};

// Shows `content` in a bottom sheet over the window of `parent` and waits for it to close.
// Resolves to the value given to closeWith(), empty when dismissed. The sheet (and content) is
// deleted later.
QCoro::Task<QVariant> showModalBottomSheet(QWidget* parent, QWidget* content, BottomSheetOptions options = {});
