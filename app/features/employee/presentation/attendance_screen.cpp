/*
 * Lets the signed-in user check in or out with a photo, under a running clock. _checkStatus()
 * reads the user's attendance and sets m_status and m_open; _takePhoto() sets m_photo;
 * _submitAttendance() shrinks the photo, uploads it and sends the resulting URL with the action.
 * refresh() draws the widgets from those fields and m_busy, so it has to follow a change that
 * should be seen. Submitting needs a status check that has succeeded and a photo. After a wait the
 * coroutines test that the screen still exists before they touch it.
 */
#include "features/employee/presentation/attendance_screen.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/image_utils.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/employee/data/employee_repository.h"
#include "features/profile/presentation/image_picker.h"
#include "l10n/app_localizations.h"

namespace {

constexpr QRgb kCheckOutOrange = 0xFFF97316;

// The picked picture scaled to cover the frame, cropped, with rounded corners.
QPixmap coverPixmap(const QString& path, const QSize& size)
{
    QImage image(path);
    // An unreadable file or a frame without area gives a null pixmap, which leaves the label
    // blank.
    if (image.isNull() || size.isEmpty())
        return {};
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // An 800 x 400 picture for a 200 x 200 frame is scaled to 400 x 200, and the crop starts at x
    // = (400 - 200) / 2 = 100, so the middle is kept.
    const QRect crop((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(), size.height());
    QPixmap out(size);
    // A new pixmap has undefined contents, and the corners outside the clip path are not painted,
    // so they need this fill to be see-through.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 16, 16);
    painter.setClipPath(clip);
    painter.drawImage(QPoint(0, 0), scaled, crop);
    return out;
}

// Cuts its picture anew for each size, since a pixmap made for one size would not fit another. It
// keeps the path and not the image, so the file must stay in place while it is shown.
class AttendancePhotoFrame : public QLabel {
public:
    using QLabel::QLabel;
    QString path;
    void redraw()
    {
        // Without a photo the label holds the prompt text, and setting a pixmap, even a null one,
        // would wipe it at the next resize.
        if (path.isEmpty())
            return;
        setPixmap(coverPixmap(path, contentsRect().size()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        redraw();
    }
};

} // namespace

AttendanceScreen::AttendanceScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("AttendanceScreen"));
    setWindowTitle(QStringLiteral("Absensi Foto"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    auto* clockCard = new QFrame(this);
    clockCard->setObjectName(QStringLiteral("clockCard"));
    clockCard->setStyleSheet(QStringLiteral("#clockCard { background: #FFFFFF; border: 1px solid %1; border-radius: 12px; }")
                                 .arg(AppTheme::colorName(AppColors::border)));
    auto* clockColumn = new QVBoxLayout(clockCard);
    m_time = new QLabel(clockCard);
    m_time->setObjectName(QStringLiteral("clockTime"));
    m_time->setAlignment(Qt::AlignCenter);
    QFont big = m_time->font();
    big.setPixelSize(40);
    big.setBold(true);
    m_time->setFont(big);
    clockColumn->addWidget(m_time);
    m_date = new QLabel(clockCard);
    m_date->setObjectName(QStringLiteral("clockDate"));
    m_date->setAlignment(Qt::AlignCenter);
    m_date->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    clockColumn->addWidget(m_date);
    m_note = new QLabel(clockCard);
    m_note->setObjectName(QStringLiteral("checkedInNote"));
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setStyleSheet(QStringLiteral("color: #16A34A; font-weight: 600;"));
    clockColumn->addWidget(m_note);
    auto* statusRow = new QHBoxLayout();
    m_statusLine = new QLabel(clockCard);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_statusLine->setWordWrap(true);
    m_statusLine->setAlignment(Qt::AlignCenter);
    statusRow->addWidget(m_statusLine, 1);
    m_retryStatus = new QPushButton(QStringLiteral("Coba Lagi"), clockCard);
    m_retryStatus->setObjectName(QStringLiteral("retryStatusButton"));
    AppTheme::markTextButton(m_retryStatus);
    connect(m_retryStatus, &QPushButton::clicked, this, [this] { _checkStatus(); });
    statusRow->addWidget(m_retryStatus);
    clockColumn->addLayout(statusRow);
    column->addWidget(clockCard);

    auto* frame = new AttendancePhotoFrame(this);
    m_frame = frame;
    m_frame->setObjectName(QStringLiteral("photoFrame"));
    m_frame->setAlignment(Qt::AlignCenter);
    m_frame->setMinimumHeight(220);
    m_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_frame->setStyleSheet(QStringLiteral("#photoFrame { background: #F3F4F6; border-radius: 16px; color: %1; }")
                               .arg(AppTheme::colorName(AppColors::textSecondary)));
    column->addWidget(m_frame, 1);

    auto* buttons = new QHBoxLayout();
    m_openCamera = new QPushButton(appIcon(AppIcon::Camera, Qt::white, 20), QStringLiteral("Buka Kamera"), this);
    m_openCamera->setObjectName(QStringLiteral("openCameraButton"));
    m_openCamera->setMinimumHeight(44);
    connect(m_openCamera, &QPushButton::clicked, this, [this] { _takePhoto(); });
    buttons->addWidget(m_openCamera, 1);
    m_retake = new QPushButton(QStringLiteral("Ulangi"), this);
    m_retake->setObjectName(QStringLiteral("retakeButton"));
    m_retake->setMinimumHeight(44);
    AppTheme::markSecondaryButton(m_retake);
    connect(m_retake, &QPushButton::clicked, this, [this] { _takePhoto(); });
    buttons->addWidget(m_retake, 1);
    m_submit = new QPushButton(this);
    m_submit->setObjectName(QStringLiteral("submitAttendanceButton"));
    m_submit->setMinimumHeight(44);
    connect(m_submit, &QPushButton::clicked, this, [this] { _submitAttendance(); });
    buttons->addWidget(m_submit, 1);
    column->addLayout(buttons);

    // Fills the clock at once, so that it need not wait for the timer.
    tick();
    m_timer = appClock().periodic(1000, this, [this] { tick(); });
    refresh();
    // Not awaited: the screen can be used meanwhile, but submitting stays disabled until the
    // status is known.
    _checkStatus();
}

AttendanceScreen::~AttendanceScreen()
{
    // The timer's callback uses this screen, so it is stopped before the screen goes.
    if (m_timer)
        m_timer->cancel();
}

void AttendanceScreen::tick()
{
    const QDateTime now = appClock().now().toLocalTime();
    m_time->setText(now.toString(QStringLiteral("HH:mm:ss")));
    // Weekday and month names in English, whatever the app's language.
    m_date->setText(AppLocalizations::dateFormatterLocale().toString(now.date(), QStringLiteral("dddd, dd MMMM yyyy")));
}

void AttendanceScreen::refresh()
{
    m_note->setVisible(m_open.has_value());
    if (m_open)
        m_note->setText(QStringLiteral("Anda sudah Check-In pada ") + m_open->checkInTime.toString(QStringLiteral("HH:mm")));
    m_statusLine->setVisible(m_status != Status::Known);
    m_retryStatus->setVisible(m_status == Status::Failed);
    if (m_status == Status::Checking) {
        m_statusLine->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
        m_statusLine->setText(QStringLiteral("Memeriksa status absensi..."));
    } else if (m_status == Status::Failed) {
        m_statusLine->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
        m_statusLine->setText(QStringLiteral("Status absensi tidak dapat diperiksa: ") + m_statusError);
    }

    // The cast is unchecked; it holds because the constructor stores an AttendancePhotoFrame in
    // m_frame.
    auto* frame = static_cast<AttendancePhotoFrame*>(m_frame);
    // QLabel drops its picture when it gets text and its text when it gets a picture, so the
    // picture is set last here. The other branch clears the path too, or a later resize would
    // bring the old photo back over the prompt.
    if (m_photo) {
        frame->path = *m_photo;
        frame->setText(QString());
        frame->redraw();
    } else {
        frame->path.clear();
        frame->setPixmap(QPixmap());
        frame->setText(QStringLiteral("Ambil foto Anda untuk absensi"));
    }
    m_frame->setAccessibleName(m_photo ? QStringLiteral("Foto absensi") : QStringLiteral("Ambil foto Anda untuk absensi"));

    m_openCamera->setVisible(!m_photo);
    m_retake->setVisible(m_photo.has_value());
    m_submit->setVisible(m_photo.has_value());
    m_submit->setText(m_busy ? QStringLiteral("Mengirim...") : (isCheckIn() ? QStringLiteral("Check In") : QStringLiteral("Check Out")));
    m_submit->setAccessibleName(isCheckIn() ? QStringLiteral("Check In") : QStringLiteral("Check Out"));
    // Until the open attendance is known, either action could be the wrong one.
    m_submit->setEnabled(!m_busy && m_status == Status::Known);
    const QColor fill(isCheckIn() ? AppColors::primary : kCheckOutOrange);
    m_submit->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px; }"
                                           "QPushButton:disabled { background: %2; }")
                                .arg(fill.name(), fill.lighter(140).name()));
}

// Sets Checking first, which disables submitting until the answer is in. With `announce` false a
// failure appears just in the status line, for a caller that has already shown a message of its
// own.
QCoro::Task<> AttendanceScreen::_checkStatus(bool announce)
{
    m_status = Status::Checking;
    refresh();
    QPointer<AttendanceScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);
    auto task = repository->getMyAttendance();
    const Result<RecordList<Attendance>> list = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    // The first listed record decides; when it is the one that does not read, whether this user
    // is checked in is not known, so neither action is offered until a retry reads it.
    QString error = list ? QString() : list.error();
    if (list && list->unreadable.firstIndex() == 0)
        error = QStringLiteral("catatan absensi terbaru tidak dapat dibaca (") + list->unreadable.first() + QLatin1Char(')');
    if (!error.isEmpty()) {
        m_status = Status::Failed;
        m_statusError = error;
        if (announce)
            showSnackBar(error, SnackBarKind::Error);
    } else {
        m_status = Status::Known;
        // The first listed record decides, whatever its day.
        m_open.reset();
        // A first record without a check-out time is the open attendance; an empty list or a
        // finished first record leaves m_open empty.
        if (!list->isEmpty() && !list->first().checkOutTime)
            m_open = list->first();
    }
    refresh();
    Q_EMIT statusChecked();
}

QCoro::Task<> AttendanceScreen::_takePhoto()
{
    QPointer<AttendanceScreen> self(this);
    // The picker is copied into the coroutine, so it lasts through the wait for its own task.
    const ImagePicker picker = m_container.read(imagePickerProvider);
    if (!picker)
        co_return;
    auto picking = picker(this);
    const std::optional<QString> picked = co_await std::move(picking);
    // A cancelled choice keeps the photo taken before.
    if (!self || !picked)
        co_return;
    m_photo = *picked;
    refresh();
}

QCoro::Task<> AttendanceScreen::_submitAttendance()
{
    // The button's enabled state says the same, but this also covers a direct call, so a second
    // submission cannot start while one is waiting.
    if (m_busy || m_status != Status::Known)
        co_return;
    if (!m_photo) {
        showSnackBar(QStringLiteral("Silakan ambil foto terlebih dahulu"));
        co_return;
    }
    m_busy = true;
    refresh();
    // The photo and the action are fixed before the first wait: a retake stays possible while this
    // runs, and a change of m_photo must not affect the upload or the clean-up.
    const QString photo = *m_photo;
    const bool checkIn = isCheckIn();
    QPointer<AttendanceScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);

    // The picker's limits: 1,024 pixels on the longer side, quality 70.
    auto shrinking = ImageUtils::compressImage(photo, 1024, 70);
    const Result<QString> shrunk = co_await std::move(shrinking);
    if (!self || !*alive)
        co_return;
    QString failure;
    if (!shrunk) {
        failure = shrunk.error();
    } else {
        auto uploading = repository->uploadAttendancePhoto(*shrunk);
        const Result<QString> url = co_await std::move(uploading);
        // Done before the tests that may leave, so the shrunk file is also removed after a failed
        // upload or when the screen has gone.
        ImageUtils::removeCompressed(photo, *shrunk);
        if (!self || !*alive)
            co_return;
        if (!url) {
            failure = url.error();
        } else {
            auto submitting = repository->submitAttendance(checkIn, *url);
            const VoidResult done = co_await std::move(submitting);
            if (!self || !*alive)
                co_return;
            if (done) {
                m_busy = false;
                showSnackBar(QStringLiteral("Absensi berhasil dicatat"), SnackBarKind::Success);
                Q_EMIT submitted();
                // Leaving comes last, so that nothing here uses the screen once it is popped.
                if (Navigator* nav = Navigator::of(this))
                    nav->pop();
                co_return;
            }
            failure = done.error();
            // The back office may have acted before its answer was lost, or refused because it
            // already had: the next press follows what it holds now.
            showSnackBar(failure, SnackBarKind::Error);
            // Cleared before the check so that its redraw no longer shows "Mengirim..."; the
            // Checking state keeps the button disabled meanwhile.
            m_busy = false;
            auto checking = _checkStatus(false);
            co_await std::move(checking);
            // A photo taken for one action is not sent with the other.
            if (self && m_status == Status::Known && isCheckIn() != checkIn && m_photo == photo) {
                m_photo.reset();
                refresh();
            }
            co_return;
        }
    }
    // Reached when shrinking or uploading failed. No attendance was sent, so the status is not
    // checked again, and the photo is kept for another press.
    showSnackBar(failure, SnackBarKind::Error);
    m_busy = false;
    refresh();
}
