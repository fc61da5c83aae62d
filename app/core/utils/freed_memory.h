#pragma once

// glibc keeps memory freed by large work (a whole catalogue read and written) for later use; a till
// never needs those hundreds of MB again. Gives them back to the system. Call it once the large
// work's data is gone.
void returnFreedMemory();

// Rows of one piece of work (products of a refresh, rows of a pull) from which that is worth it.
inline constexpr long long kLargeWork = 1000;
