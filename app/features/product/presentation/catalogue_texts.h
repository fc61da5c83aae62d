#pragma once

#include <QString>

class User;

// The catalogue screens' language table (keys start with "cat").
QString catText(const char* key);

// "Tenant" in food-court stores, "Branch" elsewhere; "Cabang"/"Branch" without a known store.
QString catBranchLabel(const User* user);
