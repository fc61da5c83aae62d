#pragma once

// The catalogue's amount fields use the app's one amount field.
#include "core/widgets/amount_input.h"
