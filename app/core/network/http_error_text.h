#pragma once

#include <QString>

struct HttpError;

// What a user reads about a failed request, in the app's language. The internal form of an
// error (its kind, the transport's text, a bare status code) is never shown:
//  - no answer at all (refused, unreachable, timed out): "Cannot reach the server. …";
//  - the server's own words: the answer's "error" text, else its "message" text;
//  - otherwise a plain sentence about a refused or failed request.
namespace http_error_text {

// "Tidak dapat terhubung ke server. Periksa koneksi internet Anda." in the shown language.
QString offline();

// The server's "error" text, else its "message" text; empty when the answer holds neither.
QString serverMessage(const HttpError& error);
// The offline sentence, the server's message, else the plain sentence for the failure's kind.
QString reason(const HttpError& error);

} // namespace http_error_text

// For texts that name the operation ("Gagal masuk"): the server's message alone; without one,
// `fallback` followed by ": " and the offline sentence when the server was out of reach, else
// `fallback` alone. An empty fallback gives the reason.
QString httpErrorText(const HttpError& error, const QString& fallback);
// For texts that lead into the cause ("Offline update not supported: "): `prefix` then the reason.
QString prefixedHttpErrorText(const QString& prefix, const HttpError& error);
