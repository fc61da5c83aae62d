/*
 * Turns a failed request into one sentence for the user, taken from the server's decoded answer or
 * from the local text table. Naming the operation goes through httpErrorText, which looks for the
 * server's words first; leading into a cause goes through reason, which tests for an unreachable
 * server first. The two orders differ only for an offline error that still carries a response.
 */
#include "core/network/http_error_text.h"

#include <QJsonObject>

#include "core/network/http_client.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable errorTexts({
    {"httpErrorOffline", "Cannot reach the server. Check your internet connection.",
     "Tidak dapat terhubung ke server. Periksa koneksi internet Anda."},
    {"httpErrorRefused", "The server refused the request.", "Permintaan ditolak oleh server."},
    {"httpErrorServer", "The server ran into a problem. Please try again later.",
     "Server sedang bermasalah. Silakan coba lagi nanti."},
    {"httpErrorCancelled", "The request was cancelled.", "Permintaan dibatalkan."},
    {"httpErrorTooLarge", "The server's answer is too large to read.", "Jawaban server terlalu besar untuk dibaca."},
    {"httpErrorUnexpected", "Something went wrong. Please try again.", "Terjadi kesalahan. Silakan coba lagi."},
});

QString text(const char* key)
{
    return AppLocalizations::forMessages().text(key);
}

// An empty lead gives the reason alone. A lead ending in a space is taken to hold its own
// punctuation: "Gagal: " is used as it is, while "Gagal" gets ": " added, so the colon is not
// doubled.
QString joined(const QString& lead, const QString& reason)
{
    if (lead.isEmpty())
        return reason;
    if (lead.endsWith(QLatin1Char(' ')))
        return lead + reason;
    return lead + QStringLiteral(": ") + reason;
}

} // namespace

namespace http_error_text {

QString offline()
{
    return text("httpErrorOffline");
}

QString serverMessage(const HttpError& error)
{
    // A body that was not JSON is kept as text in data, so it stops here and is not shown to the
    // user.
    if (!error.response || !error.response->data.isObject())
        return {};
    const QJsonObject body = error.response->data.toObject();
    for (const char* key : {"error", "message"}) {
        const QJsonValue value = body.value(QLatin1String(key));
        // Trimming serves the test only; the text is returned untrimmed. A blank or non-string
        // "error" falls through, so {"error": " ", "message": "Sold out"} gives "Sold out".
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return value.toString();
    }
    return {};
}

QString reason(const HttpError& error)
{
    if (error.isOffline())
        return offline();
    if (const QString message = serverMessage(error); !message.isEmpty())
        return message;
    switch (error.kind) {
    case HttpError::Kind::BadResponse:
        // 503 gives the server-trouble sentence and 404 the refused one.
        return error.statusCode() >= 500 ? text("httpErrorServer") : text("httpErrorRefused");
    case HttpError::Kind::Cancel: return text("httpErrorCancelled");
    case HttpError::Kind::AnswerTooLarge: return text("httpErrorTooLarge");
    default: return text("httpErrorUnexpected");
    }
}

} // namespace http_error_text

QString httpErrorText(const HttpError& error, const QString& fallback)
{
    if (const QString message = http_error_text::serverMessage(error); !message.isEmpty())
        return message;
    // Must come before the joins below, which need a lead.
    if (fallback.isEmpty())
        return http_error_text::reason(error);
    // An answer without words is said well enough by the operation's own text; no answer at all,
    // or one too large to read, is not the user's mistake, so say so.
    if (error.kind == HttpError::Kind::AnswerTooLarge)
        return joined(fallback, text("httpErrorTooLarge"));
    if (!error.isOffline())
        return fallback;
    return joined(fallback, http_error_text::offline());
}

QString prefixedHttpErrorText(const QString& prefix, const HttpError& error)
{
    return joined(prefix, http_error_text::reason(error));
}
