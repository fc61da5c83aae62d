#pragma once

// Lowers the calling thread's scheduling priority (nice 10 on Linux; nothing elsewhere), for long
// background work that should give the cores to the interface and the database when they want them.
void lowerThisThreadsPriority();
