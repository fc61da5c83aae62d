#pragma once

// One call to the back office read into a value: send, turn a failure into the text the screens
// show, read the answer. A repository describes each endpoint in one call of requestAs and keeps
// only its own rules (which texts, which member of the answer).

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/network/http_client.h"
#include "core/utils/result.h"

// The text a failed exchange shows (no answer, or an answer whose status is not 2xx).
using HttpErrorText = std::function<QString(const HttpError&)>;

// Reads a 2xx answer into T; an Err names what was wrong with the answer.
template <class T>
using AnswerReader = std::function<Result<T>(const HttpResponse&)>;

// For calls whose answer carries nothing the caller needs.
inline VoidResult ignoreAnswer(const HttpResponse&)
{
    return {};
}

// `request` holding an Err means the call must not leave (no session, no token): that text comes
// back and nothing is sent.
template <class T>
QCoro::Task<Result<T>> requestAs(std::shared_ptr<HttpClient> client, Result<RequestOptions> request,
                                 HttpErrorText errorText, AnswerReader<T> read)
{
    if (!request)
        co_return Err(request.error());
    auto task = client->request(std::move(*request));
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(errorText(answer.error()));
    Result<T> value = read(*answer);
    co_return value;
}
