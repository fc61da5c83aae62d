#pragma once

#include <memory>

#include "core/providers/provider_container.h"

class HttpClient;
class AuthInterceptor;

// The one shared HTTP client: API base URL, JSON headers, 30 s time-outs, the authorisation
// interceptor and then the request log.
extern const Provider<std::shared_ptr<HttpClient>> dioProvider;
extern const Provider<std::shared_ptr<AuthInterceptor>> authInterceptorProvider;
